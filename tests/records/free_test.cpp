// Free format: values separated by blanks or commas on input, default
// widths on output.

#include <gtest/gtest.h>

#include <limits>
#include <span>
#include <vector>

#include "records/records.h"
#include "tests/records/lines.h"

namespace korb::rec {
namespace {

using test::Lines;

struct IntsCase {
  const char* record;
  std::vector<int> expected;  // 0 means "left as it was" (targets start at 0)
};

TEST(ReadFree, SeparatorsRepeatsAndNulls) {
  const IntsCase cases[] = {
      {"1 2 3", {1, 2, 3}},      {"  1,2 ,  3  ", {1, 2, 3}}, {"1\t2\t3", {1, 2, 3}},
      {"3*7", {7, 7, 7}},        {"1,,3", {1, 0, 3}},     // an empty value leaves its target
      {",2,3", {0, 2, 3}},       {"2*,3", {0, 0, 3}},     // r* without a value: r empty values
      {"2* 3", {0, 0, 3}},       {"1 / 9 9", {1, 0, 0}},  // "/" ends the read
      {"1 2 3 4 5", {1, 2, 3}},                           // the rest of the record is ignored
      {"-1 +2 003", {-1, 2, 3}}, {"1 2 3\r", {1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    int v[3] = {0, 0, 0};
    readFree(c.record, {in(v, 3)});
    EXPECT_EQ(std::vector<int>(v, v + 3), c.expected);
  }
}

TEST(ReadFree, RealsAndTexts) {
  double r[4];
  readFree("1.5 -2e3, .5 1.5-3", {in(r, 4)});
  EXPECT_EQ(r[0], 1.5);
  EXPECT_EQ(r[1], -2000.0);
  EXPECT_EQ(r[2], 0.5);
  EXPECT_EQ(r[3], 0.0015);

  float f = 0;
  readFree("0.1", {in(f)});
  EXPECT_EQ(f, 0.1f);

  std::string a, b, c(4, '?'), d(2, '?');
  readFree("'it''s a' \"x,y\" Si Silicon", {in(a), in(b), in(c), in(d)});
  EXPECT_EQ(a, "it's a");
  EXPECT_EQ(b, "x,y");
  EXPECT_EQ(c, "Si  ");  // left-justified in the declared length
  EXPECT_EQ(d, "Si");

  std::string t[2];
  readFree("2*'ab'", {in(t, 2)});
  EXPECT_EQ(t[0], "ab");
  EXPECT_EQ(t[1], "ab");
}

TEST(ReadFree, ContinuesOnTheNextRecords) {
  int n = 0;
  double cell[3];
  Lines more({"", "  10.0,", "20.0 30.0  40.0", "left"});
  readFree("  5", {in(n), in(cell, 3)}, &more);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(cell[0], 10.0);
  EXPECT_EQ(cell[2], 30.0);
  EXPECT_EQ(more.taken(), 3u);
}

TEST(ReadFree, NothingToReadTakesNoRecord) {
  Lines more({"x"});
  readFree("", {}, &more);
  EXPECT_EQ(more.taken(), 0u);
}

TEST(ReadFreeErrors, Messages) {
  int i = 0;
  double d = 0;
  try {
    Lines more({"  1  x2"}, "typed");
    int v[2];
    readFree("", {in(v, 2)}, &more);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "typed, record 1, columns 6-7: \"x2\" is not a number (free format)");
  }
  EXPECT_THROW(readFree("1.5", {in(i)}), Error);
  EXPECT_THROW(readFree("'12'", {in(i)}), Error);
  EXPECT_THROW(readFree("'open", {in(d)}), Error);
  EXPECT_THROW(readFree("0*5", {in(i)}), Error);
  EXPECT_THROW(readFree("99999999999*5", {in(i)}), Error);
  EXPECT_THROW(readFree("99999999999", {in(i)}), Error);
  try {
    Lines more({"2"}, "deck");
    int v[3];
    readFree("1", {in(v, 3)}, &more);
    ADD_FAILURE();
  } catch (const EndOfFile& e) {
    EXPECT_STREQ(e.what(), "deck, record 1: end of file, a free-format read needs more values");
  }
  EXPECT_THROW(readFree("   ", {in(i)}), EndOfFile);
}

TEST(WriteFree, DefaultWidths) {
  EXPECT_EQ(writeFree({" thin out per ", 2, " step"}), "  thin out per            2 step");
  EXPECT_EQ(writeFree({1, -2}), "            1          -2");
  EXPECT_EQ(writeFree({}), " ");
  EXPECT_EQ(writeFree({std::numeric_limits<long>::min()}), "  -9223372036854775808");
  // Reals: the fewest digits that read back, fixed form for 0.1 <= |v| < 1e15.
  const std::pair<double, const char*> reals[] = {
      {1.5, "1.5"},
      {2.0, "2.0"},
      {0.1, "0.1"},
      {0.125, "0.125"},
      {-1234.5, "-1234.5"},
      {0.0, "0.0"},
      {1e-5, "1.0E-05"},
      {1.5e20, "1.5E+20"},
      {-2.5e-300, "-2.5E-300"},
      {0.09, "9.0E-02"},
      {1e15, "1.0E+15"},
      {123456789012345.0, "123456789012345.0"},
      {1.0 / 3, "0.3333333333333333"},
  };
  for (const auto& [v, text] : reals) {
    std::string want = std::string(24 - std::string(text).size(), ' ') + text;
    EXPECT_EQ(writeFree({v}), " " + want);
    EXPECT_EQ(std::stod(writeFree({v})), v);  // reads back exactly
  }
  // Floats with float digits, in 15 columns.
  EXPECT_EQ(writeFree({0.1f}), "             0.1");
  std::vector<float> f = {1.0f / 3};
  EXPECT_EQ(writeFree({std::span<const float>(f)}), "      0.33333334");
  // A number that fills its width still gets a blank in front.
  EXPECT_EQ(writeFree({-1.2345678901234568e-300}), "  -1.2345678901234568E-300");
}

TEST(WriteFree, ArraysAndTexts) {
  std::vector<int> v = {1, 2};
  std::vector<std::string> t = {"a", "b"};
  EXPECT_EQ(writeFree({std::span<const int>(v), std::span<const std::string>(t)}),
            "            1           2ab");
}

}  // namespace
}  // namespace korb::rec
