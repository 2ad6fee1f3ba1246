// Writing numbers into fixed-column fields.
//
// std::to_chars does the decimal rounding: it is exact (rounds the binary
// value correctly) and, unlike printf, ignores the locale, which the Qt front
// end sets from the user's environment and which could otherwise turn the
// decimal point into a comma.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace detail {
namespace {

void stars(std::string& out, int w) {
  out.append(static_cast<std::size_t>(std::max(w, 0)), '*');
}

// Right-justify [sign]body in w columns, or stars when it does not fit.
void justify(std::string& out, bool neg, std::string_view body, int w) {
  std::size_t need = body.size() + (neg ? 1 : 0);
  if (need > static_cast<std::size_t>(std::max(w, 0))) return stars(out, w);
  out.append(static_cast<std::size_t>(w) - need, ' ');
  if (neg) out += '-';
  out += body;
}

void putNonFinite(std::string& out, double v, int w) {
  bool neg = !std::isnan(v) && v < 0;
  std::string_view body = std::isnan(v) ? "NaN" : (w >= 8 + neg ? "Infinity" : "Inf");
  justify(out, neg, body, w);
}

// A buffer for to_chars large enough for any double in fixed notation with
// d decimals: 309 integer digits, the point, d decimals.
class DigitBuffer {
 public:
  explicit DigitBuffer(int d) {
    std::size_t need = 320 + static_cast<std::size_t>(std::max(d, 0));
    if (need > sizeof(local_)) {
      heap_ = std::make_unique<char[]>(need);
      data_ = heap_.get();
    }
    size_ = std::max(need, sizeof(local_));
  }
  char* begin() { return data_; }
  char* end() { return data_ + size_; }

 private:
  char local_[512];
  std::unique_ptr<char[]> heap_;
  char* data_ = local_;
  std::size_t size_ = 0;
};

}  // namespace

void putI(std::string& out, long v, int w) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  justify(out, false, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), w);
}

void putF(std::string& out, double v, int w, int d) {
  if (!std::isfinite(v)) return putNonFinite(out, v, w);
  d = std::max(d, 0);
  DigitBuffer buf(d);
  auto r = std::to_chars(buf.begin(), buf.end(), std::fabs(v), std::chars_format::fixed, d);
  std::string_view body(buf.begin(), static_cast<std::size_t>(r.ptr - buf.begin()));
  bool neg = v < 0;  // also when it rounds to zero: "-0.00" says it was negative
  if (d <= 0) {
    *r.ptr = '.';  // Fortran writes the point even without decimals; "0." keeps its 0
    body = std::string_view(buf.begin(), body.size() + 1);
  } else if (body.size() + neg > static_cast<std::size_t>(w) && body.starts_with("0.")) {
    body.remove_prefix(1);  // the optional zero goes first when room is short
  }
  justify(out, neg, body, w);
}

void putE(std::string& out, double v, int w, int d, char letter) {
  if (!std::isfinite(v)) return putNonFinite(out, v, w);
  if (d <= 0) return stars(out, w);  // 0.E+xx would show no digit at all
  DigitBuffer buf(d);
  std::string digits;
  int ex = 0;
  double a = std::fabs(v);
  if (a == 0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    // d.ddde-15 with d significant digits, then moved to 0.dddd form.
    auto r = std::to_chars(buf.begin(), buf.end(), a, std::chars_format::scientific, d - 1);
    std::string_view s(buf.begin(), static_cast<std::size_t>(r.ptr - buf.begin()));
    std::size_t epos = s.find('e');
    digits += s[0];
    if (d > 1) digits.append(s.substr(2, epos - 2));
    std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), ex);
    ex += 1;
  }
  std::string body = "0." + digits;
  int mag = std::abs(ex);
  if (mag <= 99) body += letter;  // a three-digit exponent takes the letter's place
  body += ex < 0 ? '-' : '+';
  if (mag <= 99)
    body += static_cast<char>('0' + mag / 10);
  else
    body += std::to_string(mag / 10);
  body += static_cast<char>('0' + mag % 10);
  bool neg = v < 0;
  std::string_view view = body;
  if (view.size() + neg > static_cast<std::size_t>(w)) view.remove_prefix(1);
  justify(out, neg, view, w);
}

void putA(std::string& out, std::string_view s, int w) {
  if (w <= 0) {
    out += s;
  } else if (s.size() >= static_cast<std::size_t>(w)) {
    out += s.substr(0, static_cast<std::size_t>(w));
  } else {
    out.append(static_cast<std::size_t>(w) - s.size(), ' ');
    out += s;
  }
}

namespace {

// Shortest round-trip digits of |v| and the exponent x with |v| = d.ddd * 10^x.
void shortestDigits(double v, bool real4, std::string& digits, int& x) {
  char buf[64];
  auto r = real4
               ? std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(v)),
                               std::chars_format::scientific)
               : std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t epos = s.find('e');
  digits.assign(1, s[0]);
  if (epos > 1) digits.append(s.substr(2, epos - 2));
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), x);
}

// Fixed-point text of d.ddd * 10^x for -1 <= x < 15, with at least one
// digit on each side of the point.
std::string fixedForm(const std::string& digits, int x) {
  if (x < 0) return "0." + digits;
  std::string s = digits;
  std::size_t intLen = static_cast<std::size_t>(x) + 1;
  if (s.size() < intLen) s.append(intLen - s.size(), '0');
  std::string frac = s.substr(intLen);
  return s.substr(0, intLen) + "." + (frac.empty() ? "0" : frac);
}

std::string expoForm(const std::string& digits, int x) {
  std::string s = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0");
  s += 'E';
  s += x < 0 ? '-' : '+';
  int mag = std::abs(x);
  if (mag < 10) s += '0';
  s += std::to_string(mag);
  return s;
}

}  // namespace

void putFreeReal(std::string& out, double v, bool real4) {
  int w = real4 ? 15 : 24;
  std::string body;
  if (!std::isfinite(v)) {
    body = std::isnan(v) ? "NaN" : "Infinity";
  } else if (v == 0) {
    body = "0.0";
  } else {
    std::string digits;
    int x = 0;
    shortestDigits(v, real4, digits, x);
    body = (x >= -1 && x < 15) ? fixedForm(digits, x) : expoForm(digits, x);
  }
  bool neg = std::signbit(v) && !std::isnan(v) && v != 0;
  int need = static_cast<int>(body.size()) + neg + 1;  // at least one blank before
  justify(out, neg, body, std::max(w, need));
}

}  // namespace detail

std::string fmtI(long v, int w) {
  std::string s;
  detail::putI(s, v, w);
  return s;
}

std::string fmtF(double v, int w, int d) {
  std::string s;
  detail::putF(s, v, w, d);
  return s;
}

std::string fmtE(double v, int w, int d) {
  std::string s;
  detail::putE(s, v, w, d);
  return s;
}

}  // namespace korb::rec
