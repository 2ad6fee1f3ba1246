// One Fw.d field cut out of a fixed-column line, read at the speed a
// history file of hundreds of megabytes needs (tens of millions of fields).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "records/records.h"

namespace korb::md {

namespace detail {

inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr std::uint64_t kPow10i[] = {1,         10,         100,         1000,        10000,
                                            100000,    1000000,    10000000,    100000000};

// Eight characters as one word, the first character in the low byte.
static_assert(std::endian::native == std::endian::little, "the field reader assumes little-endian words");
inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

// High bit of each byte set where the byte equals c (exact per byte: no
// carry crosses a byte).
inline std::uint64_t bytesEqual(std::uint64_t x, unsigned char c) {
  const std::uint64_t z = x ^ (kOnes * c);
  return ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
}

// High bit of each byte set where the byte is a digit '0'..'9'.
inline std::uint64_t bytesDigit(std::uint64_t x) {
  const std::uint64_t y = x ^ (kOnes * '0');  // digits become 0..9
  return ~(((y & ~kHigh) + kOnes * (0x80 - 10)) | y) & kHigh;
}

// The value of eight digit bytes 0..9, the first (low) byte the most
// significant.
inline std::uint64_t eightDigits(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  return (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

// Mask of the last n bytes of a word (n = 0..8).
inline std::uint64_t lastBytes(int n) { return n == 0 ? 0 : ~0ULL << (8 * (8 - n)); }

}  // namespace detail

// Fw.d as the MD programs write it: the point in column w - d, the d digits
// after it, and before it blanks, an optional sign and digits. Such a field
// is read here in a few word operations, with no branch on the text; false
// for any other field (and for w above 16 or w - d - 1 or d above 8). Needs 8 readable
// bytes before p (the field's text is cut from a buffer with room there).
// The result equals rec::parseReal's to the last bit: the digits form an
// integer below 2^53 and 10^d is exact, so one division rounds correctly.
inline bool writtenReal(const char* p, int w, int d, double& out) {
  using namespace detail;
  const int point = w - d - 1;
  if (w > 16 || point < 0 || point > 8 || d > 8 || p[point] != '.') return false;

  // Before the point: bytes outside the field count as leading blanks.
  const std::uint64_t keepI = lastBytes(point);
  const std::uint64_t xi = (load8(p + point - 8) & keepI) | (kOnes * ' ' & ~keepI);
  const std::uint64_t blank = bytesEqual(xi, ' ');
  const std::uint64_t minus = bytesEqual(xi, '-');
  const std::uint64_t sign = minus | bytesEqual(xi, '+');
  const std::uint64_t digit = bytesDigit(xi);
  // Leading blanks: every byte below the first non-blank, and no other.
  const int lead = std::countr_zero(~blank & kHigh) >> 3;  // 8 when all blank
  const std::uint64_t below = lead == 8 ? kHigh : ((1ULL << (8 * lead)) - 1) & kHigh;
  const std::uint64_t at = lead == 8 ? 0 : 0x80ULL << (8 * lead);
  bool ok = (blank | sign | digit) == kHigh && blank == below && (sign & ~at) == 0;

  // After the point: d digits; bytes outside the field count as zeros.
  const std::uint64_t keepF = lastBytes(d);
  const std::uint64_t xf = (load8(p + w - 8) & keepF) | (kOnes * '0' & ~keepF);
  ok &= bytesDigit(xf) == kHigh;
  ok &= d > 0 || digit != 0;  // "  -." is no number
  if (!ok) return false;

  const std::uint64_t ip = eightDigits((xi ^ (kOnes * '0')) & ((digit >> 7) * 0xFF));
  const std::uint64_t fp = eightDigits(xf ^ (kOnes * '0'));
  const double v = static_cast<double>(ip * kPow10i[d] + fp) / kPow10[d];
  out = minus ? -v : v;
  return true;
}

// The value of `field` read as Fw.d with the given decimals, exactly as
// rec::parseReal reads it: the fields the MD programs write take the short
// path above; anything else (blanks between digits, exponents, Inf or NaN,
// text) goes to rec::parseReal, which throws rec::Error when the field is
// not a number.
inline double fixedReal(std::string_view field, int decimals) {
  if (field.size() <= 16) {
    char buf[8 + 16];
    std::memset(buf, ' ', 8);
    std::memcpy(buf + 8, field.data(), field.size());
    double v;
    if (writtenReal(buf + 8, static_cast<int>(field.size()), decimals, v)) return v;
  }
  return rec::parseReal(field, decimals);
}

}  // namespace korb::md
