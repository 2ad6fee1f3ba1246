// Writing fixed-column records: field formatting (widths, rounding, the
// optional zero, overflow), literals, layout reuse and where output stops.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "records/records.h"

namespace korb::rec {
namespace {

struct RealCase {
  double value;
  const char* layout;
  const char* expected;
};

TEST(WriteReal, FixedPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  const RealCase cases[] = {
      {0.5, "(F7.3)", "  0.500"},
      {0.5, "(F4.3)", ".500"},  // the zero goes when there is no room for it
      {-0.5, "(F5.3)", "-.500"},
      {-0.5, "(F6.3)", "-0.500"},
      {-0.5, "(F4.3)", "****"},  // "-.500" needs 5
      {12.345, "(F10.3)", "    12.345"},
      {-12.345, "(F7.3)", "-12.345"},
      {-12.345, "(F6.3)", "******"},
      {999.9996, "(F8.3)", "1000.000"},  // rounding carries into a new digit
      {999.9996, "(F7.3)", "*******"},
      {0.0005, "(F7.3)", "  0.001"},  // 0.0005 is a little above 5e-4 in binary
      {0.00049999, "(F7.3)", "  0.000"},
      {2.675, "(F5.2)", " 2.67"},   // 2.675 is a little below in binary
      {-0.001, "(F5.2)", "-0.00"},  // negative, rounded to zero: keeps its sign
      {-0.0, "(F5.2)", " 0.00"},    // negative zero itself: no sign
      {0.0, "(F3.2)", ".00"},
      {3.7, "(F5.0)", "   4."},  // the point is written without decimals
      {0.3, "(F2.0)", "0."},
      {0.3, "(F1.0)", "*"},
      {1e20, "(F10.1)", "**********"},
      {1e20, "(F25.1)", "  100000000000000000000.0"},
      {1000.0, "(F7.3)", "*******"},  // 1000.000 needs 8
      {0.123456789, "(F12.9)", " 0.123456789"},
      {1e-300, "(F6.3)", " 0.000"},
      {inf, "(F10.3)", "  Infinity"},
      {-inf, "(F9.3)", "-Infinity"},
      {inf, "(F7.3)", "    Inf"},
      {-inf, "(F5.1)", " -Inf"},
      {std::nan(""), "(F5.1)", "  NaN"},
      {inf, "(F2.1)", "**"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " of " + std::to_string(c.value));
    EXPECT_EQ(format(Layout(c.layout), {c.value}), c.expected);
  }
}

TEST(WriteReal, ExponentForm) {
  const RealCase cases[] = {
      {1e-15, "(E10.3)", " 0.100E-14"},
      {1e-15, "(E9.3)", "0.100E-14"},
      {1e-15, "(E8.3)", ".100E-14"},
      {-1e-15, "(E10.3)", "-0.100E-14"},
      {-1e-15, "(E9.3)", "-.100E-14"},
      {-1e-15, "(E8.3)", "********"},
      {0.0, "(E10.3)", " 0.000E+00"},
      {1e-101, "(E10.3)", " 0.100-100"},  // three exponent digits replace the E
      {1e200, "(E10.3)", " 0.100+201"},
      {9.9996, "(E10.3)", " 0.100E+02"},  // rounding moves the exponent
      {123.456, "(E12.4)", "  0.1235E+03"},
      {123.456, "(D12.4)", "  0.1235D+03"},
      {-0.000123456, "(E13.6)", "-0.123456E-03"},
      {1.0, "(E10.0)", "**********"},  // no digits to show
      {5e-324, "(E11.3)", "  0.494-323"},
      {1.0, "(E13.6)", " 0.100000E+01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " of " + std::to_string(c.value));
    EXPECT_EQ(format(Layout(c.layout), {c.value}), c.expected);
  }
}

TEST(WriteFields, IntegersAndTexts) {
  EXPECT_EQ(format(Layout("(I5)"), {42}), "   42");
  EXPECT_EQ(format(Layout("(I3)"), {-42}), "-42");
  EXPECT_EQ(format(Layout("(I2)"), {-42}), "**");
  EXPECT_EQ(format(Layout("(I1)"), {0}), "0");
  EXPECT_EQ(format(Layout("(I5)"), {123456}), "*****");
  EXPECT_EQ(format(Layout("(I12)"), {-9000000000L}), " -9000000000");
  EXPECT_EQ(format(Layout("(A4)"), {"Si"}), "  Si");       // right-justified
  EXPECT_EQ(format(Layout("(A4)"), {"Silicon"}), "Sili");  // the first w characters
  EXPECT_EQ(format(Layout("(A)"), {"as it is  "}), "as it is  ");
  EXPECT_EQ(format(Layout("(A3)"), {""}), "   ");
  EXPECT_EQ(fmtI(7, 3), "  7");
  EXPECT_EQ(fmtF(0.5, 4, 3), ".500");
  EXPECT_EQ(fmtE(1e-15, 10, 3), " 0.100E-14");
}

TEST(Write, RecordsOfTheTablesFiles) {
  // A data row of the PCF table: F6.3 radius, then groups of 1X, F7.3.
  std::vector<double> g = {0.0, 1.2346, 1234.5};
  EXPECT_EQ(format(Layout("(F6.3,3(1X,F7.3))"), {0.01, std::span<const double>(g)}),
            " 0.010   0.000   1.235 *******");
  // The time stamp: I4, ".", I2, ".", I2, "/", I2, ":", I2, ":", I2.
  EXPECT_EQ(format(Layout("(I4,'.',I2,'.',I2,'/',I2,':',I2,':',I2)"), {2024, 3, 7, 9, 5, 0}),
            "2024. 3. 7/ 9: 5: 0");
  // A history record: F10.1, 8(1X, E13.6), with three of eight values.
  EXPECT_EQ(format(Layout("(F10.1,8(1X,E13.6))"), {2.0, 300.0, -1.5e-3, 0.0}),
            "       2.0  0.300000E+03 -0.150000E-02  0.000000E+00");
}

TEST(Write, PositionBlanksAloneDoNotLengthenARecord) {
  // nX is transmitted only when a value or a text follows it in the record.
  struct Case {
    const char* layout;
    std::vector<std::string> labels;
    const char* want;
  };
  const Case cases[] = {
      {"(' Time  ',8(7X,A7))", {}, " Time  "},
      {"(' Time  ',8(7X,A7))", {"  Temp."}, " Time           Temp."},
      {"(' Time  ',8(7X,A7))", {"  Temp.", "Temp_  "}, " Time           Temp.       Temp_  "},
      {"(A2,3X)", {"ab"}, "ab"},
      {"(A2,3X,'|')", {"ab"}, "ab   |"},
      {"(A1,2X/2X,A1)", {"a", "b"}, "a\n  b"},
      {"(2(A1,4X))", {"a", "b", "c"}, "a    b\nc"},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.labels.size();
    EXPECT_EQ(format(Layout(c.layout), {std::span<const std::string>(c.labels.data(), n)}), c.want)
        << c.layout << " with " << n << " texts";
  }
}

TEST(Write, StopsAtTheFirstItemWithoutAValue) {
  // Texts, blanks and "/" before it are written; nothing after it.
  EXPECT_EQ(format(Layout("('a=',I3,' b=',I3,' end')"), {1}), "a=  1 b=");
  EXPECT_EQ(format(Layout("(I3,2X,'x',/,'y',I3)"), {1}), "  1  x\ny");
  EXPECT_EQ(format(Layout("(I3,'x')"), {}), "");
  EXPECT_EQ(format(Layout("('hello',2X,'world')"), {}), "hello  world");
  EXPECT_EQ(format(Layout("()"), {}), "");
  // All values used at the end of the layout: no reuse, no extra record.
  EXPECT_EQ(format(Layout("(2I3)"), {1, 2}), "  1  2");
}

TEST(Write, ReuseStartsANewRecordAtTheFirstItem) {
  std::vector<int> v = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(format(Layout("(3I3)"), {std::span<const int>(v)}), "  1  2  3\n  4  5  6\n  7");
  EXPECT_EQ(format(Layout("('>',2I2)"), {1, 2, 3}), "> 1 2\n> 3");
}

TEST(Write, SlashesAndNestedGroups) {
  EXPECT_EQ(format(Layout("(I3/I3)"), {1, 2}), "  1\n  2");
  EXPECT_EQ(format(Layout("(I1,2/I1)"), {1, 2}), "1\n\n2");
  EXPECT_EQ(format(Layout("(2(I1,2(1X,A1)))"), {1, "a", "b", 2, "c", "d"}), "1 a b2 c d");
  EXPECT_EQ(format(Layout("10(2X,A4)"), {"Si", "O"}), "    Si     O");
}

TEST(Write, ArraysOfEveryKind) {
  std::vector<int> i = {1, 2};
  std::vector<double> d = {0.5};
  std::vector<float> f = {0.25f};
  std::vector<std::string> t = {"ab", "c"};
  std::vector<double> none;
  EXPECT_EQ(
      format(Layout("(2I2,2F5.2,2A3)"),
             {std::span<const int>(i), std::span<const double>(none), std::span<const double>(d),
              std::span<const float>(f), std::span<const std::string>(t)}),
      " 1 2 0.50 0.25 ab  c");
}

TEST(Write, IntegersMayGoToRealItems) {
  EXPECT_EQ(format(Layout("(F5.1)"), {3}), "  3.0");
  EXPECT_EQ(format(Layout("(E10.3)"), {3L}), " 0.300E+01");
}

TEST(Write, AppendsRecordsEndedByNewline) {
  std::string out = "head\n";
  write(out, Layout("(I2)"), {1, 2});
  EXPECT_EQ(out, "head\n 1\n 2\n");
  write(out, Layout("(I2)"), {});
  EXPECT_EQ(out, "head\n 1\n 2\n\n");  // a write without values still makes its record
}

TEST(WriteErrors, ValuesThatDoNotFitTheItem) {
  try {
    format(Layout("(I5)"), {1.5});
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "layout (I5): I5 cannot write a real");
  }
  EXPECT_THROW(format(Layout("(F5.1)"), {"x"}), Error);
  EXPECT_THROW(format(Layout("(A5)"), {5}), Error);
  EXPECT_THROW(format(Layout("('no data',2X)"), {5}), Error);
}

// A field written as asterisks is found by its place among the layout's
// data items, whatever skips and texts stand before it.
TEST(Write, OverflowedFieldIsFoundByItsPlace) {
  const Layout history("(F10.1,8(1X,E13.6))");
  EXPECT_EQ(overflowedField(history, format(history, {123.5, 1.0, 2.0})), -1);
  EXPECT_EQ(overflowedField(history, format(history, {1e8, 1.0, 2.0})), 0);
  const Layout row("('r',A3,F6.3,2(1X,F7.3),I2)");
  EXPECT_EQ(overflowedField(row, format(row, {"abc", 1.0, 2.0, 1000.0, 5})), 3);
  EXPECT_EQ(overflowedField(row, format(row, {"***", 1.0, 2.0, 3.0, 100})), 4);
  EXPECT_EQ(overflowedField(row, format(row, {"***", 1.0, 2.0, 3.0, 10})), -1);  // a text of stars
  // Fields beyond a short record are not looked at.
  EXPECT_EQ(overflowedField(row, "rabc 1.000"), -1);
}

// Texts from files in messages: their start only, control characters as
// escapes, so that nothing in a data file can cut a message short or
// drive the terminal.
TEST(Messages, ShownTextIsShortAndPrintable) {
  EXPECT_EQ(shownText("  1.0  Na"), "  1.0  Na");
  EXPECT_EQ(shownText(std::string("a\0b", 3)), "a\\0b");
  EXPECT_EQ(shownText("\x1b[2J\t\r\n\x7f"), "\\x1b[2J\\t\\r\\n\\x7f");
  EXPECT_EQ(shownText(std::string(200, 'x')), std::string(80, 'x') + "... (120 more characters)");
  EXPECT_EQ(shownText(std::string(80, 'x')), std::string(80, 'x'));
  EXPECT_EQ(shownText("abcdef", 3), "abc... (3 more characters)");
  EXPECT_EQ(shownText("Åsa"), "Åsa");  // UTF-8 stays as written
}

}  // namespace
}  // namespace korb::rec
