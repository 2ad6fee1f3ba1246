// The one-pass line reader of the history files against the records
// engine's field reader: for any text, a line taken as plain must give
// exactly rec::parseReal's values, and a line that is not plain is read
// by rec::parseReal itself. Lines as the MD programs write them must be
// plain, or the fast way would never be taken.

#include "md/history_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace korb::md::hist {
namespace {

const char* const kLayouts[] = {"(F10.3,7F10.5)", "(F10.6,F10.4,3F10.6,3F10.6)", "(10F9.3)",
                                "(F8.2,7F8.4)",   "(F9.5,F9.3,3F9.5,3F9.5)",     "(10F8.3)"};

// rec::parseReal of every field; false when some field is not a number.
bool engineValues(const Line& line, const LineShape& shape, double* v) {
  try {
    for (int k = 0; k < shape.n; ++k)
      v[k] = rec::parseReal(std::string_view(line.cols() + shape.f[k].col, shape.f[k].width),
                            shape.f[k].decimals);
    return true;
  } catch (const rec::Error&) {
    return false;
  }
}

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every way of classifying the columns gives the same line.
void expectSameClasses(const Line& line, const std::string& text, const LineShape& shape) {
  for (Classify how : {Classify::Widest, Classify::Wide, Classify::Sse2, Classify::Plain}) {
    if (how == Classify::Wide && !__builtin_cpu_supports("avx2")) continue;
    if (how == Classify::Widest &&
        !(__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")))
      continue;
    Line other;
    prepare(other, text, shape, how);
    const bool same =
        other.blank == line.blank && other.sign == line.sign && other.minus == line.minus &&
        other.digit == line.digit && other.point == line.point && other.plain == line.plain &&
        std::memcmp(other.cols(), line.cols(), shape.width) == 0 &&
        std::memcmp(other.digits.data(), line.digits.data(), kSlack + shape.width) == 0;
    EXPECT_TRUE(same) << "classes differ (way " << static_cast<int>(how) << "): \"" << text << "\"";
  }
}

// Checks one line both ways; returns whether it was plain.
bool check(const std::string& text, const LineShape& shape) {
  Line line;
  prepare(line, text, shape);
  expectSameClasses(line, text, shape);
  double want[10];
  const bool numbers = engineValues(line, shape, want);
  if (line.plain) {
    EXPECT_TRUE(numbers) << "plain but not all numbers: \"" << text << "\"";
    if (!numbers) return true;
  }
  for (int k = 0; k < shape.n; ++k) {
    if (numbers) {
      const double got = fieldValue(line, shape, k);
      EXPECT_TRUE(sameBits(got, want[k]))
          << "\"" << text << "\" field " << k + 1 << ": " << got << " vs " << want[k];
    }
  }
  if (!numbers) {
    double v[10];
    EXPECT_THROW(readFields(line, shape, v), rec::Error) << "\"" << text << "\"";
  }
  return line.plain;
}

TEST(HistoryLine, WrittenLinesArePlainAndExact) {
  std::mt19937_64 rng(42);
  for (const char* text : kLayouts) {
    const rec::Layout layout(text);
    const LineShape shape = shapeOf(layout);
    ASSERT_TRUE(shape.fast) << text;
    for (int n = 0; n < 3000; ++n) {
      double v[10];
      for (int k = 0; k < shape.n; ++k) {
        // Magnitudes across the field's range, both signs, and zeros.
        const int digits = shape.f[k].width - shape.f[k].decimals - 2;
        const double scale = std::pow(10.0, static_cast<double>(rng() % (digits + 1)));
        v[k] = (rng() % 7 == 0) ? 0.0
                                : (static_cast<double>(rng() % 2000001) / 1000000.0 - 1.0) * scale;
      }
      std::string line =
          rec::format(layout, {std::span<const double>(v, static_cast<std::size_t>(shape.n))});
      if (line.find('*') != std::string::npos) continue;  // did not fit: not a written number
      EXPECT_TRUE(check(line, shape)) << "not plain: \"" << line << "\"";
    }
  }
}

TEST(HistoryLine, AnyTextAgreesWithTheEngine) {
  // Lines made of the characters that matter, so that nearly-written
  // fields, inner blanks, stray signs and points, exponents and text all
  // occur; also lines cut short.
  const std::string alphabet = "   0123456789.-+ED*x ";
  std::mt19937_64 rng(7);
  int plain = 0, total = 0;
  for (const char* text : kLayouts) {
    const LineShape shape = shapeOf(rec::Layout(text));
    const std::string base =
        rec::format(rec::Layout(text), {1.5, -2.25, 3.0, 0.5, -0.125, 7.0, 8.5, 9.75, 1.0, 2.0});
    for (int n = 0; n < 20000; ++n) {
      std::string line = base;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) line[rng() % line.size()] = alphabet[rng() % alphabet.size()];
      if (rng() % 10 == 0) line.resize(rng() % line.size());
      plain += check(line, shape);
      ++total;
    }
  }
  // Both ways are exercised.
  EXPECT_GT(plain, total / 10);
  EXPECT_LT(plain, total);
}

TEST(HistoryLine, ShapesOfTheLayouts) {
  const LineShape s = shapeOf(rec::Layout("(F10.3,7F10.5)"));
  EXPECT_EQ(s.n, 8);
  EXPECT_EQ(s.width, 80u);
  EXPECT_EQ(s.f[1].col, 10);
  EXPECT_EQ(s.f[1].decimals, 5);
  EXPECT_EQ(s.points & 1, Mask{0});
  EXPECT_NE(s.points & (Mask{1} << 6), Mask{0});   // "  1234.567": point in column 7
  EXPECT_NE(s.points & (Mask{1} << 14), Mask{0});  // "   1.23456": point in column 15
  // Fields too long for the one-pass read leave the line to the engine.
  EXPECT_FALSE(shapeOf(rec::Layout("(F20.10)")).fast);
  EXPECT_FALSE(shapeOf(rec::Layout("(F8.0)")).fast);
  EXPECT_THROW(shapeOf(rec::Layout("(I5)")), std::logic_error);
  EXPECT_THROW(shapeOf(rec::Layout("(10F10.3)")), std::logic_error);  // wider than a line buffer
}

}  // namespace
}  // namespace korb::md::hist
