// Real fields against std::from_chars over many generated decimal texts:
// whatever way a field writes a number (blanks, implied decimals, E/D/bare
// exponents, many digits), the value must be the correctly rounded one, for
// doubles and for floats, on the fast path and the slow path alike.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <type_traits>

#include "records/records.h"

namespace korb::rec {
namespace {

// One generated number: the field text and the same number in the plain
// form from_chars reads.
struct Sample {
  std::string field;
  std::string plain;
  int decimals = 0;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Sample next() {
    Sample s;
    std::string digits = randomDigits();
    bool neg = coin();
    // Where the point goes: written in the field, or implied by d.
    int n = static_cast<int>(digits.size());
    int pointAt = pick(0, n);  // digits before the point
    bool writePoint = coin();
    s.decimals = writePoint ? pick(0, 9) : n - pointAt;
    std::string withPoint = digits;
    withPoint.insert(static_cast<std::size_t>(pointAt), 1, '.');
    int ex = 0;
    std::string exponent = randomExponent(ex);

    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on string
    // concatenation and on assigning a chosen literal.
    if (neg) s.plain += '-';
    s.plain.append(withPoint).append("e").append(std::to_string(ex));
    std::string text;
    if (neg)
      text += '-';
    else if (pick(0, 4) == 0)
      text += '+';
    text.append(writePoint ? withPoint : digits).append(exponent);
    s.field = sprinkleBlanks(text);
    return s;
  }

 private:
  bool coin() { return pick(0, 1) == 1; }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  // Mostly short (the fast path), sometimes long (beyond 19 or 53 bits).
  std::string randomDigits() {
    int len = pick(0, 3) == 0 ? pick(1, 30) : pick(1, 9);
    std::string d;
    if (pick(0, 5) == 0) d.append(static_cast<std::size_t>(pick(1, 4)), '0');  // leading zeros
    for (int i = 0; i < len; ++i) d += static_cast<char>('0' + pick(0, 9));
    return d;
  }

  std::string randomExponent(int& ex) {
    int kind = pick(0, 5);
    if (kind == 0) return "";
    ex = pick(0, 3) == 0 ? pick(-330, 330) : pick(-25, 25);
    std::string digits = std::to_string(std::abs(ex));
    std::string sign = ex < 0 ? "-" : "+";
    switch (kind) {
      case 1:
        return "E" + sign + digits;
      case 2:
        return "d" + sign + digits;
      case 3:
        return (ex < 0 ? "e-" : "e") + digits;
      default:
        return sign + digits;  // bare sign
    }
  }

  // Blanks before, after and inside: a fixed-column field ignores them.
  std::string sprinkleBlanks(const std::string& s) {
    std::string r(static_cast<std::size_t>(pick(0, 3)), ' ');
    for (char c : s) {
      r += c;
      if (pick(0, 15) == 0) r += ' ';
    }
    r.append(static_cast<std::size_t>(pick(0, 3)), ' ');
    return r;
  }

  std::mt19937 rng_;
};

template <typename T>
T reference(const std::string& plain) {
  T v{};
  auto [p, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Overflow or underflow: from_chars leaves v alone; the engine gives
    // infinity or zero. Decide by the exponent's sign in the plain text.
    long e = std::stol(plain.substr(plain.find('e') + 1));
    v = e > 0 ? std::numeric_limits<T>::infinity() : T(0);
    if (plain[0] == '-') v = -v;
  }
  return v;
}

template <typename T>
bool sameBits(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RealFieldProperty, DoublesMatchFromChars) {
  Generator gen(20240611);
  int checked = 0;
  for (int i = 0; i < 300000; ++i) {
    Sample s = gen.next();
    double want = reference<double>(s.plain);
    double got = parseReal(s.field, s.decimals);
    if (!sameBits(got, want)) {
      ADD_FAILURE() << "field [" << s.field << "] d=" << s.decimals << " plain " << s.plain
                    << ": got " << got << " want " << want;
      if (++checked > 10) break;
    }
  }
}

TEST(RealFieldProperty, FloatsMatchFromChars) {
  Generator gen(77);
  int checked = 0;
  for (int i = 0; i < 300000; ++i) {
    Sample s = gen.next();
    float want = reference<float>(s.plain);
    float got = parseReal4(s.field, s.decimals);
    if (!sameBits(got, want)) {
      ADD_FAILURE() << "field [" << s.field << "] d=" << s.decimals << " plain " << s.plain
                    << ": got " << got << " want " << want;
      if (++checked > 10) break;
    }
  }
}

// Decimal texts just below, at and just above the midpoint between two
// neighbouring floats (doubles): the answer is known without any parser,
// and a value rounded twice (decimal to double to float), or digits lost on
// the way, lands on the wrong side. Random texts almost never come this close.
template <typename T, typename Wide>
void checkMidpoints(unsigned seed, double lowExp, double highExp) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> mag(lowExp, highExp);
  for (int i = 0; i < 20000; ++i) {
    T lo = static_cast<T>(std::pow(10.0, mag(rng)));  // below 2^24 (2^53): midpoints are fractions
    T hi = std::nextafter(lo, std::numeric_limits<T>::infinity());
    Wide mid = (static_cast<Wide>(lo) + static_cast<Wide>(hi)) / 2;  // exact in the wider type
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::scientific, 400);
    std::string text(buf, r.ptr);
    std::size_t e = text.find('e');
    std::string mant = text.substr(0, e), ex = text.substr(e);
    mant.erase(mant.find_last_not_of('0') + 1);
    ASSERT_EQ(mant.back(), '5') << text;  // a binary fraction ends in 5
    std::string below = mant.substr(0, mant.size() - 1) + "49999" + ex;
    std::string above = mant + "0001" + ex;
    T even =
        (std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(lo) & 1)
            ? hi
            : lo;
    T (*parse)(std::string_view, int) = nullptr;
    if constexpr (sizeof(T) == 4)
      parse = parseReal4;
    else
      parse = parseReal;
    ASSERT_EQ(parse(below, 0), lo) << below;
    ASSERT_EQ(parse(above, 0), hi) << above;
    ASSERT_EQ(parse(mant + ex, 0), even) << mant + ex;  // a tie goes to the even neighbour
  }
}

TEST(RealFieldProperty, FloatsNearMidpointsRoundOnce) {
  checkMidpoints<float, double>(11, -37, 6.9);
}
TEST(RealFieldProperty, DoublesNearMidpoints) {
  checkMidpoints<double, long double>(12, -100, 15);
}

// A plain restatement of the input rules, slow and obviously right: drop
// every blank, match the grammar, put the implied point in. The result is
// the number in the form from_chars reads, or nothing for a non-number.
std::optional<std::string> referenceText(std::string_view field, int d) {
  std::string s;
  for (char c : field)
    if (c != ' ') s += c;
  if (s.empty()) return "0e0";
  static const std::regex grammar(R"(([+-]?)(\d*)(\.?)(\d*)(?:[EeDd]([+-]?\d+)|([+-]\d+))?)");
  std::smatch m;
  if (!std::regex_match(s, m, grammar)) return std::nullopt;
  if (m[2].length() + m[4].length() == 0) return std::nullopt;  // no digit
  long exp = m[5].matched ? std::stol(m[5]) : m[6].matched ? std::stol(m[6]) : 0;
  exp -= m[3].length() ? m[4].length() : d;
  std::string sign = m[1].str() == "-" ? "-" : "";  // from_chars takes no '+'
  return sign + m[2].str() + m[4].str() + "e" + std::to_string(exp);
}

// Fixed fields of 8 to 16 columns, the shapes the word-at-a-time path takes
// and their near misses: Fortran output, then a character or two changed.
TEST(RealFieldProperty, FixedFieldsMatchAReferenceReader) {
  std::mt19937 rng(3);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string alphabet = "    +-.0123456789xE";
  int accepted = 0, rejected = 0;
  for (int i = 0; i < 200000; ++i) {
    int w = pick(8, 16), d = pick(0, 9);
    double v = std::pow(10.0, pick(-3, w - d - 2)) * pick(-99999, 99999) / 1000.0;
    std::string f = fmtF(v, w, d);
    for (int k = pick(0, 2); k > 0; --k)
      f[static_cast<std::size_t>(pick(0, w - 1))] =
          alphabet[static_cast<std::size_t>(pick(0, static_cast<int>(alphabet.size()) - 1))];
    if (pick(0, 9) == 0) f.resize(static_cast<std::size_t>(pick(0, w)));  // a short record
    SCOPED_TRACE("[" + f + "] d=" + std::to_string(d));
    std::optional<std::string> plain = referenceText(f, d);
    if (plain) {
      ASSERT_TRUE(sameBits(parseReal(f, d), reference<double>(*plain))) << *plain;
      ASSERT_TRUE(sameBits(parseReal4(f, d), reference<float>(*plain))) << *plain;
      ++accepted;
    } else {
      ASSERT_THROW(parseReal(f, d), Error);
      ASSERT_THROW(parseReal4(f, d), Error);
      ++rejected;
    }
  }
  EXPECT_GT(accepted, 100000);  // both kinds occur in numbers
  EXPECT_GT(rejected, 10000);
}

// Values written by F and E read back to the same text's value.
TEST(RealFieldProperty, WrittenFieldsReadBack) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> mag(-12, 12);
  for (int i = 0; i < 50000; ++i) {
    double v = std::pow(10.0, mag(rng)) * (rng() % 2 ? -1 : 1);
    std::string e = fmtE(v, 24, 15);
    ASSERT_EQ(e.find('*'), std::string::npos) << v;
    double back = parseReal(e, 15);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    double rounded = 0;
    std::from_chars(buf, r.ptr, rounded);
    EXPECT_EQ(back, rounded) << e;
  }
}

}  // namespace
}  // namespace korb::rec
