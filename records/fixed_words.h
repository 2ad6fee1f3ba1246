// The fast way through a fixed-point field, eight characters at a time.
// Inline, so that read() can run it for a whole row of fields without a
// call per field. Internal to records/.
//
// Fields written by a Fortran program with Fw.d have their point exactly at
// column w-d: "  -123.456". For such fields of 8 to 16 columns (F8.x up to
// F17.8: the snapshot, deck and history layouts) the integer part and the
// fraction are each loaded as one 64-bit word, checked and converted with a
// handful of bit operations and no branch per character: a branchy scan
// mispredicts on every field whose length or sign differs from the one
// before, and that costs more than the arithmetic. Any other shape (blanks
// among the digits, exponents, a short record) is left to the scanners in
// number_parse.cpp, which also judge errors.
//
// Byte i of a word is character i of the text (little-endian loads).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "the word-wise parse assumes little-endian");

namespace korb::rec::detail {

inline constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr std::array<float, 11> kPow10f = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                  1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
inline constexpr std::array<std::uint64_t, 9> kPow10i = {1,      10,      100,      1000,     10000,
                                                         100000, 1000000, 10000000, 100000000};

// -|v| for neg, without a branch: signs of consecutive fields are as good
// as random, and a mispredicted branch costs as much as the whole parse.
template <typename T>
inline T withSign(T v, bool neg) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  return std::bit_cast<T>(std::bit_cast<Bits>(v) | (static_cast<Bits>(neg) << (sizeof(T) * 8 - 1)));
}

namespace words {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

inline std::uint64_t load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// 0x80 in every byte of x that is zero (exact: no carries between bytes).
inline std::uint64_t zeroBytes(std::uint64_t x) {
  return ~(((x & ~kHigh) + ~kHigh) | x | ~kHigh);
}

inline std::uint64_t bytesEqual(std::uint64_t w, char c) {
  return zeroBytes(w ^ (kOnes * static_cast<unsigned char>(c)));
}

// 0x80 in every byte that is '0'..'9'.
inline std::uint64_t digitBytes(std::uint64_t w) {
  std::uint64_t x = w ^ (kOnes * '0');  // digits become 0..9
  return ~(((x & ~kHigh) + kOnes * (128 - 10)) | x) & kHigh;
}

// 0x80 per byte to 0xFF per byte.
inline std::uint64_t fullBytes(std::uint64_t m) {
  return (m >> 7) * 0xFF;
}

// Eight digit values (0..9, byte 0 the most significant) to their number.
inline std::uint64_t eightDigits(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return v & 0xFFFFFFFFull;
}

}  // namespace words

// The field as integer part [blanks][sign][blanks]digits of n <= 8
// characters, a point, and d <= 8 fraction digits: mant = the digits as one
// integer (value = mant / 10^d), neg = a minus was seen. false for any
// other shape.
inline bool scanFixedWords(std::string_view f, int d, std::uint64_t& mant, bool& neg) {
  using namespace words;
  const std::size_t w = f.size();
  if (d < 1 || d > 8 || w < 8 || w > 16) return false;
  const std::size_t n = w - static_cast<std::size_t>(d) - 1;
  if (n < 1 || n > 8 || f[n] != '.') return false;

  // Fraction: the last d bytes of the word that ends the field.
  std::uint64_t frac = load8(f.data() + w - 8);
  std::uint64_t fracKeep = kHigh << (8 * (8 - d));  // 0x80 in the top d bytes
  std::uint64_t fracValue = eightDigits((frac ^ (kOnes * '0')) & fullBytes(fracKeep));

  // Integer part: the first n bytes of the word that starts the field.
  std::uint64_t head = load8(f.data());
  std::uint64_t keep = n == 8 ? kHigh : kHigh & ((1ull << (8 * n)) - 1);
  std::uint64_t digit = digitBytes(head) & keep;
  std::uint64_t blank = bytesEqual(head, ' ') & keep;
  std::uint64_t minus = bytesEqual(head, '-') & keep;
  std::uint64_t sign = minus | (bytesEqual(head, '+') & keep);
  std::uint64_t firstDigit = digit & (~digit + 1);
  // & rather than &&: one predictable branch instead of four.
  bool ok =
      ((digitBytes(frac) & fracKeep) == fracKeep)  // the fraction is all digits
      & ((digit | blank | sign) == keep)           // the integer part has nothing else
      & ((sign & (sign - 1)) == 0)                 // at most one sign
      & ((firstDigit == 0) | (((blank | sign) & ~(firstDigit - 1)) == 0));  // none after a digit
  if (!ok) return false;
  std::uint64_t intDigits = ((head ^ (kOnes * '0')) & fullBytes(digit)) << (8 * (8 - n));
  mant = eightDigits(intDigits) * kPow10i[static_cast<std::size_t>(d)] + fracValue;
  neg = minus != 0;
  return true;
}

// The value of such a field, correctly rounded: mant < 10^16 < 2^53 and
// 10^d are exact doubles, so one division rounds correctly. For a float the
// same holds while mant <= 2^24; beyond, the scanners take over.
inline bool fixedWordsReal(std::string_view f, int d, double& v) {
  std::uint64_t mant;
  bool neg;
  if (!scanFixedWords(f, d, mant, neg)) return false;
  // mant < 2^63: the signed conversion is one instruction, the unsigned one is not.
  v = withSign(
      static_cast<double>(static_cast<std::int64_t>(mant)) / kPow10[static_cast<std::size_t>(d)],
      neg);
  return true;
}

inline bool fixedWordsReal(std::string_view f, int d, float& v) {
  std::uint64_t mant;
  bool neg;
  if (!scanFixedWords(f, d, mant, neg) || mant > (std::uint64_t{1} << 24)) return false;
  v = withSign(
      static_cast<float>(static_cast<std::int64_t>(mant)) / kPow10f[static_cast<std::size_t>(d)],
      neg);
  return true;
}

}  // namespace korb::rec::detail
