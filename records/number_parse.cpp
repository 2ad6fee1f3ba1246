// Reading numbers out of fixed-column fields.
//
// History files hold millions of F10.x fields, so the common case must cost
// a few nanoseconds: one pass over the field accumulates the digits into a
// 64-bit mantissa, and when mantissa and power of ten are both exact in
// floating point a single multiply or divide gives the correctly rounded
// result (Clinger's fast path). Anything else (many digits, large
// exponents) is handed to std::from_chars on a cleaned copy of the field,
// which is correctly rounded as well, so both paths agree to the last bit.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace detail {
namespace {

constexpr int kMaxDigits = 19;  // decimal digits that always fit a uint64_t

// What one pass over a real field finds. value = mant * 10^exp10 exactly
// unless `inexact` (digits beyond kMaxDigits were dropped).
struct Decimal {
  std::uint64_t mant = 0;
  int exp10 = 0;
  int digits = 0;  // all mantissa digits seen, leading zeros included
  int kept = 0;    // significant digits in mant
  bool neg = false;
  bool inexact = false;
  bool special = false;  // Inf or NaN, already in `specialValue`
  double specialValue = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

const char* skipBlanks(const char* p, const char* e) {
  while (p < e && *p == ' ') ++p;
  return p;
}

// "inf", "infinity", "nan" in any case, trailing blanks allowed.
bool scanSpecial(const char* p, const char* e, Decimal& d) {
  std::string word;
  for (; p < e && *p != ' '; ++p) word += lower(*p);
  if (skipBlanks(p, e) != e) return false;
  if (word == "inf" || word == "infinity") {
    d.specialValue = std::numeric_limits<double>::infinity();
  } else if (word == "nan") {
    d.specialValue = std::numeric_limits<double>::quiet_NaN();
  } else {
    return false;
  }
  if (d.neg) d.specialValue = -d.specialValue;
  d.special = true;
  return true;
}

// The exponent after the mantissa: E/e/D/d with an optional sign, or a bare
// sign; then at least one digit. Blanks are ignored throughout.
bool scanExponent(const char* p, const char* e, int& ex) {
  char c = lower(*p);
  if (c == 'e' || c == 'd') p = skipBlanks(p + 1, e);
  bool neg = false;
  if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
  else if (c != 'e' && c != 'd') return false;
  int value = 0, n = 0;
  for (; p < e; ++p) {
    if (*p == ' ') continue;
    if (!isDigit(*p)) return false;
    value = std::min(value * 10 + (*p - '0'), 99999);  // far beyond any double
    ++n;
  }
  ex = neg ? -value : value;
  return n > 0;
}

// One pass over the field. Returns false when it is not a number.
bool scanReal(std::string_view field, int decimals, Decimal& d) {
  const char* p = skipBlanks(field.data(), field.data() + field.size());
  const char* e = field.data() + field.size();
  if (p == e) return true;  // all blank: zero
  if (*p == '+' || *p == '-') d.neg = *p++ == '-';
  p = skipBlanks(p, e);
  if (p < e && (lower(*p) == 'i' || lower(*p) == 'n')) return scanSpecial(p, e, d);

  bool point = false;
  int& kept = d.kept;
  int frac = 0, dropped = 0;
  for (; p < e; ++p) {
    char c = *p;
    if (isDigit(c)) {
      ++d.digits;
      if (d.mant == 0 && c == '0') {
        frac += point;  // a leading zero: not significant, but it shifts the point
      } else if (kept < kMaxDigits) {
        d.mant = d.mant * 10 + static_cast<unsigned>(c - '0');
        ++kept;
        frac += point;
      } else {
        d.inexact = true;
        dropped += !point;  // a dropped integer digit still counts for magnitude
      }
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (c != ' ') {
      break;
    }
  }
  if (d.digits == 0) return false;
  int ex = 0;
  if (p < e && !scanExponent(p, e, ex)) return false;
  d.exp10 = ex + dropped - (point ? frac : decimals);
  return true;
}

// The field as from_chars wants it: sign, all mantissa digits, and an
// exponent that puts the point back where the field (or d) had it.
std::string cleanCopy(std::string_view field, int decimals, bool neg) {
  std::string s;
  s.reserve(field.size() + 16);
  if (neg) s += '-';
  bool point = false;
  int frac = 0;
  std::size_t i = 0;
  for (; i < field.size(); ++i) {
    char c = field[i];
    if (isDigit(c)) {
      s += c;
      frac += point;
    } else if (c == '.') {
      point = true;
    } else if (c == '+' || c == '-') {
      if (s.size() > static_cast<std::size_t>(neg)) break;  // after digits: a bare exponent
    } else if (c != ' ') {
      break;  // E or D
    }
  }
  int ex = 0;
  if (i < field.size()) scanExponent(field.data() + i, field.data() + field.size(), ex);
  s += 'e';
  s += std::to_string(ex - (point ? frac : decimals));
  return s;
}

template <typename T>
T slowPath(std::string_view field, int decimals, const Decimal& d) {
  std::string s = cleanCopy(field, decimals, d.neg);
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the magnitude tells which.
    bool huge = d.exp10 + d.kept > 0;
    v = huge ? std::numeric_limits<T>::infinity() : T(0);
    if (d.neg) v = -v;
  }
  (void)end;
  return v;
}

constexpr std::array<double, 23> kPow10 = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::array<float, 11> kPow10f = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                           1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// -|v| for neg, without a branch: signs of consecutive fields are as good
// as random, and a mispredicted branch costs as much as the whole parse.
template <typename T>
inline T withSign(T v, bool neg) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
  return std::bit_cast<T>(std::bit_cast<Bits>(v) | (static_cast<Bits>(neg) << (sizeof(T) * 8 - 1)));
}

// Digits [p, e) appended to m; returns where they stop.
inline const char* digitsInto(const char* p, const char* e, std::uint64_t& m) {
  for (; p < e; ++p) {
    unsigned digit = static_cast<unsigned>(*p - '0');
    if (digit > 9) break;
    m = m * 10 + digit;
  }
  return p;
}

// The shape nearly every field of a history or snapshot file has:
// [blanks][sign]digits[.digits][blanks], at most 19 digits. One tight pass;
// false sends the field to the general scanner (blanks inside, exponents,
// long mantissas, anything odd), which also judges errors.
inline bool scanPlain(std::string_view field, int decimals, Decimal& d) {
  const char* p = field.data();
  const char* e = p + field.size();
  while (p < e && *p == ' ') ++p;
  if (p < e && (*p == '-' || *p == '+')) d.neg = *p++ == '-';
  const char* start = p;
  p = digitsInto(p, e, d.mant);
  int frac = -1;
  if (p < e && *p == '.') {
    const char* f = ++p;
    p = digitsInto(p, e, d.mant);
    frac = static_cast<int>(p - f);
  }
  int digits = static_cast<int>(p - start) - (frac >= 0);
  while (p < e && *p == ' ') ++p;
  if (p != e || digits == 0 || digits > kMaxDigits) return false;
  d.exp10 = frac >= 0 ? -frac : -decimals;
  d.digits = d.kept = digits;
  return true;
}

// ---- eight characters at a time
//
// Fields written by a Fortran program with Fw.d have their point exactly
// at column w-d: "  -123.456". For such fields of 8 to 16 columns (F8.x up
// to F17.8 - the snapshot, deck and history layouts) the integer part and
// the fraction are each loaded as one 64-bit word and checked and converted
// with a handful of bit operations, without a branch per character: the
// branchy scan mispredicts on every field whose length or sign differs from
// the one before, which costs more than the arithmetic.
// Byte i of a word is character i of the text (little-endian loads).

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
inline std::uint64_t fullBytes(std::uint64_t m) { return (m >> 7) * 0xFF; }

// Eight digit values (0..9, byte 0 the most significant) to their number.
inline std::uint64_t eightDigits(std::uint64_t v) {
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return v & 0xFFFFFFFFull;
}

// The integer part [blanks][sign][blanks]digits of n <= 8 characters, and
// the d <= 8 fraction digits after the point at column n+1. false for any
// other shape (blanks among the digits, exponents, ...): the scanners decide.
inline bool scanFixedWords(std::string_view f, int d, Decimal& out) {
  const std::size_t w = f.size();
  if (d < 1 || d > 8 || w < 8 || w > 16) return false;
  const std::size_t n = w - static_cast<std::size_t>(d) - 1;
  if (n < 1 || n > 8 || f[n] != '.') return false;

  // Fraction: the last d bytes of the word that ends the field.
  std::uint64_t frac = load8(f.data() + w - 8);
  std::uint64_t fracKeep = kHigh << (8 * (8 - d));  // 0x80 in the top d bytes
  if ((digitBytes(frac) & fracKeep) != fracKeep) return false;
  std::uint64_t fracValue = eightDigits((frac ^ (kOnes * '0')) & fullBytes(fracKeep));

  // Integer part: the first n bytes of the word that starts the field.
  std::uint64_t head = load8(f.data());
  std::uint64_t keep = n == 8 ? kHigh : kHigh & ((1ull << (8 * n)) - 1);
  std::uint64_t digit = digitBytes(head) & keep;
  std::uint64_t blank = bytesEqual(head, ' ') & keep;
  std::uint64_t minus = bytesEqual(head, '-') & keep;
  std::uint64_t sign = minus | (bytesEqual(head, '+') & keep);
  std::uint64_t firstDigit = digit & (~digit + 1);
  // & rather than &&: one predictable branch instead of three.
  bool ok = ((digit | blank | sign) == keep)  // nothing else
            & ((sign & (sign - 1)) == 0)      // at most one sign
            & ((firstDigit == 0) | (((blank | sign) & ~(firstDigit - 1)) == 0));  // none after a digit
  if (!ok) return false;
  std::uint64_t intDigits = ((head ^ (kOnes * '0')) & fullBytes(digit)) << (8 * (8 - n));
  out.mant = eightDigits(intDigits) * static_cast<std::uint64_t>(kPow10[static_cast<std::size_t>(d)]) +
             fracValue;
  out.exp10 = -d;
  out.neg = minus != 0;
  out.digits = out.kept = static_cast<int>(n) + d;  // an upper bound: leading blanks count
  return true;
}

}  // namespace

Parse toReal(std::string_view field, int decimals, double& v) {
  Decimal d;
  if (!scanFixedWords(field, decimals, d) && !scanPlain(field, decimals, d)) {
    d = Decimal();
    if (!scanReal(field, decimals, d)) return Parse::NotNumber;
  }
  if (d.special) {
    v = d.specialValue;
  } else if (d.mant == 0) {
    v = withSign(0.0, d.neg);
  } else if (!d.inexact && d.mant <= (std::uint64_t{1} << 53) && d.exp10 >= -22 && d.exp10 <= 22) {
    // Both operands exact: one IEEE operation rounds correctly.
    double m = static_cast<double>(d.mant);
    v = withSign(d.exp10 < 0 ? m / kPow10[-d.exp10] : m * kPow10[d.exp10], d.neg);
  } else {
    v = slowPath<double>(field, decimals, d);
  }
  return Parse::Ok;
}

Parse toReal4(std::string_view field, int decimals, float& v) {
  Decimal d;
  if (!scanFixedWords(field, decimals, d) && !scanPlain(field, decimals, d)) {
    d = Decimal();
    if (!scanReal(field, decimals, d)) return Parse::NotNumber;
  }
  if (d.special) {
    v = static_cast<float>(d.specialValue);
  } else if (d.mant == 0) {
    v = withSign(0.0f, d.neg);
  } else if (!d.inexact && d.mant <= (std::uint64_t{1} << 24) && d.exp10 >= -10 && d.exp10 <= 10) {
    // The same argument in single precision: 10^10 = 2^10 * 5^10 and
    // 5^10 < 2^24, so the power is exact as a float too.
    float m = static_cast<float>(d.mant);
    v = withSign(d.exp10 < 0 ? m / kPow10f[-d.exp10] : m * kPow10f[d.exp10], d.neg);
  } else {
    v = slowPath<float>(field, decimals, d);
  }
  return Parse::Ok;
}

Parse toInt(std::string_view field, int& v) {
  const char* p = skipBlanks(field.data(), field.data() + field.size());
  const char* e = field.data() + field.size();
  bool neg = false, sign = false;
  if (p < e && (*p == '+' || *p == '-')) {
    sign = true;
    neg = *p++ == '-';
  }
  std::int64_t value = 0;
  int n = 0;
  for (; p < e; ++p) {
    if (*p == ' ') continue;
    if (!isDigit(*p)) return Parse::NotNumber;
    value = std::min<std::int64_t>(value * 10 + (*p - '0'), std::int64_t{1} << 40);
    ++n;
  }
  if (n == 0 && sign) return Parse::NotNumber;  // all blank is zero, a lone sign is not
  if (neg) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
    return Parse::OutOfRange;
  v = static_cast<int>(value);
  return Parse::Ok;
}

std::string quoted(std::string_view s) {
  std::string r = "\"";
  r += s;
  r += '"';
  return r;
}

}  // namespace detail

namespace {

[[noreturn]] void fieldError(std::string_view field, detail::Parse why) {
  throw Error(detail::quoted(field) + (why == detail::Parse::OutOfRange
                                           ? " is out of range for an integer"
                                           : " is not a number"));
}

}  // namespace

int parseInt(std::string_view field) {
  int v = 0;
  if (auto r = detail::toInt(field, v); r != detail::Parse::Ok) fieldError(field, r);
  return v;
}

double parseReal(std::string_view field, int decimals) {
  double v = 0;
  if (auto r = detail::toReal(field, decimals, v); r != detail::Parse::Ok) fieldError(field, r);
  return v;
}

float parseReal4(std::string_view field, int decimals) {
  float v = 0;
  if (auto r = detail::toReal4(field, decimals, v); r != detail::Parse::Ok) fieldError(field, r);
  return v;
}

}  // namespace korb::rec
