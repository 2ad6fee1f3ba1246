// Small pieces of text handling the trajectory readers share: fields split
// at blanks, numbers parsed in place, offending text quoted in messages.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korb::traj {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated field of `rest` (which is advanced past it);
// empty when no field is left.
inline std::string_view nextField(std::string_view& rest) {
  std::size_t i = 0;
  const std::size_t n = rest.size();
  while (i < n && isBlank(rest[i])) ++i;
  std::size_t j = i;
  while (j < n && !isBlank(rest[j])) ++j;
  std::string_view f = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return f;
}

// The whole field as a number; false when it is not one (or has anything
// after the number). A leading '+' is taken, as C's own readers take it.
inline bool parseDouble(std::string_view f, double& v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const char* end = f.data() + f.size();
  const auto r = std::from_chars(f.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !f.empty();
}

inline bool parseInteger(std::string_view f, std::int64_t& v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const char* end = f.data() + f.size();
  const auto r = std::from_chars(f.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !f.empty();
}

// Readers whose lines lie in a buffer with at least kPadding readable bytes
// after every line (LineSource's) may parse with Padded = true: the digits
// are then taken up to eight at a time by word arithmetic, without a branch
// per digit. Bytes past the line's end are read but never used.
inline constexpr std::size_t kPadding = 16;

inline constexpr bool kWordDigits = std::endian::native == std::endian::little;

// The number of leading decimal digits of the eight bytes in c (first byte
// lowest). Bytes after the first non-digit do not matter.
inline int leadingDigits(std::uint64_t c) {
  const std::uint64_t nonDigit =
      ((c + 0x4646464646464646ULL) | (c - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
  return nonDigit ? std::countr_zero(nonDigit) >> 3 : 8;
}

// The value of the first n (1..8) bytes of c, all digits.
inline std::uint64_t digitsValue(std::uint64_t c, int n) {
  // Digit values, the n wanted in the high bytes and zeros below them.
  std::uint64_t t = (c - 0x3030303030303030ULL) << (8 * (8 - n));
  t = t * 10 + (t >> 8);
  return (((t & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
          (((t >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
         32;
}

inline constexpr std::uint64_t kPow10Int[9] = {1,      10,      100,      1000,     10000,
                                               100000, 1000000, 10000000, 100000000};

// Digits at q (up to e) into m (m = 10 m + digit for each), counted in digits.
template <bool Padded>
inline void decimalDigits(const char*& q, const char* e, std::uint64_t& m, int& digits) {
  if constexpr (Padded && kWordDigits) {
    for (;;) {
      std::uint64_t c;
      std::memcpy(&c, q, 8);
      int n = leadingDigits(c);
      if (n > e - q) n = static_cast<int>(e - q);
      if (n == 0) return;
      m = m * kPow10Int[n] + digitsValue(c, n);
      q += n;
      digits += n;
      if (n < 8) return;
    }
  } else {
    while (q < e && static_cast<unsigned>(*q - '0') < 10) {
      m = m * 10 + static_cast<unsigned>(*q - '0');
      ++q;
      ++digits;
    }
  }
}

// A whole number at the start of [p, e) of at most 18 digits, p advanced
// past it; false (p unchanged) otherwise.
template <bool Padded = false>
inline bool fastInteger(const char*& p, const char* e, std::int64_t& v) {
  const char* q = p;
  const bool negative = q < e && *q == '-';
  if (q < e && (*q == '-' || *q == '+')) ++q;
  std::uint64_t m = 0;
  int digits = 0;
  decimalDigits<Padded>(q, e, m, digits);
  if (digits == 0 || digits > 18) return false;
  v = negative ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  p = q;
  return true;
}

// A number at the start of [p, e) written as plain decimal ([-]digits[.digits]
// [e[-]digits], as MD programs write them), stored in v, p advanced past it.
// Takes the fast road only where it is exact: at most 19 digits whose value
// is below 2^53, times or divided by a power of ten up to 10^22 (both exact
// in double, so the one rounding of the product is the correct rounding of
// the decimal). False, with p unchanged, for anything else; the caller
// then uses std::from_chars, which is correct for every input but slower.
template <bool Padded = false>
inline bool fastDecimal(const char*& p, const char* e, double& v) {
  static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* q = p;
  const bool negative = q < e && *q == '-';
  if (q < e && (*q == '-' || *q == '+')) ++q;
  std::uint64_t m = 0;
  int digits = 0, exp10 = 0;
  decimalDigits<Padded>(q, e, m, digits);
  if (q < e && *q == '.') {
    ++q;
    const int before = digits;
    decimalDigits<Padded>(q, e, m, digits);
    exp10 = before - digits;
  }
  if (digits == 0 || digits > 19) return false;
  if (q < e && (*q == 'e' || *q == 'E')) {
    ++q;
    const bool negExp = q < e && *q == '-';
    if (q < e && (*q == '-' || *q == '+')) ++q;
    int x = 0, xd = 0;
    while (q < e && static_cast<unsigned>(*q - '0') < 10 && xd < 4) {
      x = x * 10 + (*q - '0');
      ++q;
      ++xd;
    }
    if (xd == 0 || (q < e && static_cast<unsigned>(*q - '0') < 10)) return false;
    exp10 += negExp ? -x : x;
  }
  if (m > (std::uint64_t{1} << 53) || exp10 < -22 || exp10 > 22) return false;
  double d = static_cast<double>(m);
  d = exp10 < 0 ? d / kPow10[-exp10] : d * kPow10[exp10];
  v = negative ? -d : d;
  p = q;
  return true;
}

// The blank-separated field that starts at p as a number, p moved past the
// field: the fast road when it reads the whole field, std::from_chars
// otherwise. False when the field is not a number.
template <bool Padded>
inline bool numberField(const char*& p, const char* e, double& v) {
  const char* s = p;
  if (fastDecimal<Padded>(p, e, v) && (p == e || (p < e && (*p == ' ' || *p == '\t')))) return true;
  p = s;
  while (p < e && *p != ' ' && *p != '\t') ++p;
  return parseDouble(std::string_view(s, static_cast<std::size_t>(p - s)), v);
}

template <bool Padded>
inline bool integerField(const char*& p, const char* e, std::int64_t& v) {
  const char* s = p;
  if (fastInteger<Padded>(p, e, v) && (p == e || (p < e && (*p == ' ' || *p == '\t')))) return true;
  p = s;
  while (p < e && *p != ' ' && *p != '\t') ++p;
  return parseInteger(std::string_view(s, static_cast<std::size_t>(p - s)), v);
}

// `text` in single quotes for a message, cut to a readable length, control
// bytes escaped (\x1b, \0, ...).
std::string quoted(std::string_view text);
// The same without the quotes.
std::string escaped(std::string_view text);

// A number for a message, shortest form that reads back the same.
std::string shown(double v);

}  // namespace korb::traj
