// Reading numbers out of fixed-column fields.
//
// History files hold millions of F10.x fields, so the common case must cost
// a few nanoseconds. A real field goes through the first of these that
// takes it:
//  1. fixed_words.h: the point exactly where Fw.d output puts it, eight
//     characters at a time without branches;
//  2. scanPlain: [blanks][sign]digits[.digits][blanks] in one tight pass;
//  3. scanReal: everything the input rules allow (blanks anywhere, E/D/bare
//     sign exponents, Inf/NaN), and the verdict on what is not a number.
// Steps 1-3 accumulate the digits into a 64-bit mantissa; when mantissa and
// power of ten are both exact in floating point, one multiply or divide
// gives the correctly rounded result (Clinger's fast path). Anything else
// (many digits, large exponents) is handed to std::from_chars on a cleaned
// copy of the field, which is correctly rounded as well, so all paths agree
// to the last bit.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "records/fixed_words.h"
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

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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
  if (p < e && (*p == '+' || *p == '-'))
    neg = *p++ == '-';
  else if (c != 'e' && c != 'd')
    return false;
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
  if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc::result_out_of_range) {
    // Overflow or underflow: the magnitude tells which.
    bool huge = d.exp10 + d.kept > 0;
    v = withSign(huge ? std::numeric_limits<T>::infinity() : T(0), d.neg);
  }
  return v;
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

// Where the fast path is exact: mantissas up to 2^53 (2^24) and powers of
// ten up to 10^22 (10^10) are exact doubles (floats); 10^22 = 2^22 * 5^22
// with 5^22 < 2^53, and 5^10 < 2^24.
template <typename T>
struct Exact;
template <>
struct Exact<double> {
  static constexpr std::uint64_t maxMant = std::uint64_t{1} << 53;
  static constexpr int maxExp = 22;
  static double pow10(int e) { return kPow10[static_cast<std::size_t>(e)]; }
};
template <>
struct Exact<float> {
  static constexpr std::uint64_t maxMant = std::uint64_t{1} << 24;
  static constexpr int maxExp = 10;
  static float pow10(int e) { return kPow10f[static_cast<std::size_t>(e)]; }
};

template <typename T>
Parse toRealOf(std::string_view field, int decimals, T& v) {
  if (fixedWordsReal(field, decimals, v)) return Parse::Ok;
  Decimal d;
  if (!scanPlain(field, decimals, d)) {
    d = Decimal();
    if (!scanReal(field, decimals, d)) return Parse::NotNumber;
  }
  using X = Exact<T>;
  if (d.special) {
    v = static_cast<T>(d.specialValue);
  } else if (d.mant == 0) {
    v = withSign(T(0), d.neg);
  } else if (!d.inexact && d.mant <= X::maxMant && d.exp10 >= -X::maxExp && d.exp10 <= X::maxExp) {
    // Both operands exact: one IEEE operation rounds correctly. Rounding
    // in T itself, never through double first for a float.
    T m = static_cast<T>(static_cast<std::int64_t>(d.mant));
    v = withSign(d.exp10 < 0 ? m / X::pow10(-d.exp10) : m * X::pow10(d.exp10), d.neg);
  } else {
    v = slowPath<T>(field, decimals, d);
  }
  return Parse::Ok;
}

}  // namespace

Parse toReal(std::string_view field, int decimals, double& v) {
  return toRealOf(field, decimals, v);
}

Parse toReal4(std::string_view field, int decimals, float& v) {
  return toRealOf(field, decimals, v);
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
  r += shownText(s);
  r += '"';
  return r;
}

}  // namespace detail

std::string shownText(std::string_view text, std::size_t most) {
  const std::string_view head = text.substr(0, most);
  std::string r;
  r.reserve(head.size() + 16);
  for (const char ch : head) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7f) {
      r += ch;
      continue;
    }
    switch (c) {
      case '\t':
        r += "\\t";
        break;
      case '\r':
        r += "\\r";
        break;
      case '\n':
        r += "\\n";
        break;
      case 0:
        r += "\\0";
        break;
      default: {
        static const char hex[] = "0123456789abcdef";
        r += "\\x";
        r += hex[c >> 4];
        r += hex[c & 15];
      }
    }
  }
  if (text.size() > most) r += "... (" + std::to_string(text.size() - most) + " more characters)";
  return r;
}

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
