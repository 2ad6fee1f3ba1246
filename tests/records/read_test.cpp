// Reading fixed-column records: every descriptor, the input rules the MD
// files rely on, layout reuse, and the messages for records that do not fit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "records/records.h"
#include "tests/records/lines.h"

namespace korb::rec {
namespace {

using test::Lines;

struct RealCase {
  const char* layout;
  const char* record;
  double expected;
};

// Bit-for-bit equality, so that -0.0 and 0.0 differ.
void expectSame(double got, double want) {
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
}

TEST(ReadReal, FixedColumnRules) {
  const double inf = std::numeric_limits<double>::infinity();
  const RealCase cases[] = {
      {"(F10.3)", "     12345", 12.345},  // no point: three implied decimals
      {"(F10.3)", "        -5", -0.005},
      {"(F10.3)", "   12.5   ", 12.5},   // a point overrides the implied decimals
      {"(F10.3)", "          ", 0.0},    // all blank
      {"(F10.3)", "  1 2 3 4 ", 1.234},  // blanks inside are ignored
      {"(F10.3)", " -  12.5  ", -12.5},
      {"(F10.3)", "  +.5     ", 0.5},
      {"(F10.3)", "  5.      ", 5.0},
      {"(F10.3)", "  -1.5E-3 ", -0.0015},
      {"(F10.3)", "  -1.5e-3 ", -0.0015},
      {"(F10.3)", "  -1.5D+03", -1500.0},
      {"(F10.3)", "  -1.5d03 ", -1500.0},
      {"(F10.3)", "   1.5-03 ", 0.0015},  // bare sign exponent
      {"(F10.3)", "   1.5+3  ", 1500.0},
      {"(F10.3)", "   1.5 - 3", 0.0015},
      {"(F10.3)", "   1.5E 3 ", 1500.0},
      {"(F10.3)", "      15e2", 1.5},  // implied decimals apply before the exponent
      {"(F10.0)", "      123.", 123.0},
      {"(F10.0)", "       123", 123.0},
      {"(E10.3)", " 0.100E-14", 1e-15},
      {"(E10.3)", "  0.100-99", 1e-100},
      {"(E10.3)", "    12345 ", 12.345},
      {"(D10.3)", "  .25d0   ", 0.25},
      {"(E13.6)", " 0.123457E+03", 123.457},
      {"(I5)", "   42", 42.0},  // an I field into a real
      {"(F5.2)", "123", 1.23},  // short record: "123  "
      {"(F5.2)", "", 0.0},      // empty record: all blank
      {"(F10.3)", "     1e400", inf},
      {"(F10.3)", "    -1e400", -inf},
      {"(F10.3)", "    1e-400", 0.0},
      {"(F10.3)", "  Infinity", inf},
      {"(F10.3)", "      -inf", -inf},
      {"(F30.0)", "1234567890123456789012345.678", 1234567890123456789012345.678},
      {"(F30.0)", "0.000000000000000000012345678", 1.2345678e-20},
      {"(2X,F8.3)", "xx  12.345", 12.345},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    double v = -99;
    read(c.record, Layout(c.layout), {in(v)});
    expectSame(v, c.expected);
  }
}

TEST(ReadReal, SignOfZeroAndNaN) {
  double v = 1;
  read("    -0.000", Layout("(F10.3)"), {in(v)});
  EXPECT_TRUE(v == 0 && std::signbit(v));
  read("   NaN    ", Layout("(F10.3)"), {in(v)});
  EXPECT_TRUE(std::isnan(v));
}

TEST(ReadReal, FloatTargetsAreRoundedOnce) {
  // Just below the midpoint between two floats: going through double would
  // land exactly on the midpoint and then round up to the even neighbour.
  float f = 0;
  read("1.0000001788139343261718749", Layout("(F27.0)"), {in(f)});
  EXPECT_EQ(f, 1.0f + 0x1p-23f);
  EXPECT_NE(static_cast<float>(1.0000001788139343261718749), f);  // the double route differs

  float g[3];
  read("   12345     0.1  -1.5-3", Layout("(3F8.3)"), {in(g, 3)});
  EXPECT_EQ(g[0], 12.345f);
  EXPECT_EQ(g[1], 0.1f);
  EXPECT_EQ(g[2], -0.0015f);
  EXPECT_EQ(parseReal4("3.4e39", 0), std::numeric_limits<float>::infinity());
}

struct IntCase {
  const char* layout;
  const char* record;
  int expected;
};

TEST(ReadInt, FixedColumnRules) {
  const IntCase cases[] = {
      {"(I5)", "   42", 42},
      {"(I5)", "  -42", -42},
      {"(I5)", "  +42", 42},
      {"(I5)", "     ", 0},
      {"(I5)", " 4 2 ", 42},
      {"(I5)", "12", 12},  // "12   "
      {"(I5)", "", 0},
      {"(3X,I2)", "99912", 12},
      {"(I11)", "-2147483648", std::numeric_limits<int>::min()},
      {"(I10)", "2147483647", std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    int v = -99;
    read(c.record, Layout(c.layout), {in(v)});
    EXPECT_EQ(v, c.expected);
  }
}

struct TextCase {
  const char* layout;
  const char* record;
  std::size_t declared;  // the target's length before the read
  const char* expected;
};

TEST(ReadText, DeclaredWidthRules) {
  const TextCase cases[] = {
      {"(A4)", "  Si", 4, "  Si"},
      {"(A10)", "BIN   THERM", 4, "THER"},     // w > len: the rightmost len columns
      {"(A2)", "Si", 4, "Si  "},               // w < len: blank-padded
      {"(A)", "abcdef", 4, "abcd"},            // A alone: len columns
      {"(A4)", "ab", 0, "ab  "},               // no declared width: the padded field
      {"(A)", "the rest  ", 0, "the rest  "},  // no width at all: the rest of the record
      {"(A10)", "ab", 10, "ab        "},       // short record padded
      {"(A10)", "abcdefgh", 4, "gh  "},        // rightmost 4 of "abcdefgh  "
      {"(A6)", "abc\r", 6, "abc   "},          // CR is not part of the record
      {"(2X,A4)", "  O   ", 4, "O   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    std::string s(c.declared, '?');
    read(c.record, Layout(c.layout), {in(s)});
    EXPECT_EQ(s, c.expected);
  }
}

TEST(Read, MixedRecordOfTheSnapshotHeader) {
  // "E10.3, A10, 6F10.6": time step, thermostat keyword, cell.
  double dtime = 0, cell[6] = {};
  std::string tkey(10, ' ');
  read(" 0.200E-14THERMOSTAT 12.345678 12.345678  9.876543  0.000000  0.000000  0.500000",
       Layout("E10.3,A10,6F10.6"), {in(dtime), in(tkey), in(cell, 6)});
  EXPECT_DOUBLE_EQ(dtime, 2e-15);
  EXPECT_EQ(tkey, "THERMOSTAT");
  EXPECT_DOUBLE_EQ(cell[0], 12.345678);
  EXPECT_DOUBLE_EQ(cell[2], 9.876543);
  EXPECT_DOUBLE_EQ(cell[5], 0.5);
}

TEST(Read, ElementCard) {
  // "I1,A1,A2,F6.0,6F10.0"
  int l = 0;
  std::string mark(1, ' '), sym(2, ' ');
  double count = 0, z[6];
  std::string card = std::string("1-Si") + "  500." + "       4.0" + "     28.09" + "       1.2";
  read(card, Layout("(I1,A1,A2,F6.0,6F10.0)"), {in(l), in(mark), in(sym), in(count), in(z, 6)});
  EXPECT_EQ(l, 1);
  EXPECT_EQ(mark, "-");
  EXPECT_EQ(sym, "Si");
  EXPECT_EQ(count, 500.0);
  EXPECT_EQ(z[0], 4.0);
  EXPECT_EQ(z[1], 28.09);
  EXPECT_EQ(z[2], 1.2);
  EXPECT_EQ(z[3], 0.0);  // past the end of the card: blank
}

TEST(Read, StopsWhenTheTargetsAreFilled) {
  // "10(2X,A4)" read into three element names only.
  std::string e[3] = {"????", "????", "????"};
  Lines more({"never read"});
  read("  Si    O     Na    Ca  ", Layout("10(2X,A4)"), {in(e, 3)}, &more);
  EXPECT_EQ(e[0], "Si  ");
  EXPECT_EQ(e[1], "O   ");
  EXPECT_EQ(e[2], "Na  ");
  EXPECT_EQ(more.taken(), 0u);
}

TEST(Read, LayoutReuseContinuesOnTheNextRecords) {
  // The histogram file: NPCOL integers of one box spread over records of (10I8).
  int h[25];
  std::string r1, r2, r3;
  for (int i = 1; i <= 10; ++i) r1 += fmtI(i, 8);
  for (int i = 11; i <= 20; ++i) r2 += fmtI(i, 8);
  for (int i = 21; i <= 25; ++i) r3 += fmtI(i, 8);
  Lines more({r2, r3, "next box"});
  read(r1, Layout("(10I8)"), {in(h, 25)}, &more);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(h[i], i + 1);
  EXPECT_EQ(more.taken(), 2u);  // "next box" is left for the next read
}

TEST(Read, ReuseStartsAgainAtTheFirstItem) {
  int a[4];
  std::string t[2];
  Lines more({" 3 4 cd"});
  read(" 1 2 ab", Layout("(2I2,1X,A2)"), {in(a, 2), in(t[0]), in(a + 2, 2), in(t[1])}, &more);
  EXPECT_EQ(a[2], 3);
  EXPECT_EQ(a[3], 4);
  EXPECT_EQ(t[0], "ab");
  EXPECT_EQ(t[1], "cd");
}

TEST(Read, SlashTakesTheNextRecord) {
  int a = 0, b = 0, c = 0;
  Lines more({"   22", "skipped", "   33", "left"});
  read("   11", Layout("(I5/I5,2/I5)"), {in(a), in(b), in(c)}, &more);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(b, 22);
  EXPECT_EQ(c, 33);
  EXPECT_EQ(more.taken(), 3u);

  // A "/" after the last value still takes its record.
  Lines more2({"skipped", "left"});
  read("   11", Layout("(I5/)"), {in(a)}, &more2);
  EXPECT_EQ(more2.taken(), 1u);
}

TEST(Read, NestedGroups) {
  int n[2];
  std::string c[4] = {" ", " ", " ", " "};
  read("1 a b2 c d", Layout("(2(I1,2(1X,A1)))"), {in(n[0]), in(c, 2), in(n[1]), in(c + 2, 2)});
  EXPECT_EQ(n[0], 1);
  EXPECT_EQ(n[1], 2);
  EXPECT_EQ(c[0] + c[1] + c[2] + c[3], "abcd");
}

TEST(Read, DefectRecords) {
  // "3(I10,I5,I4,1X,I6)": four integers per entry, three entries per record.
  int d[4 * 4];
  Lines more({"         4    5   6      7"});
  read("         1    2   3      4        10   20  30     40       100  200 300    400",
       Layout("3(I10,I5,I4,1X,I6)"), {in(d, 16)}, &more);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[3], 4);
  EXPECT_EQ(d[7], 40);
  EXPECT_EQ(d[11], 400);
  EXPECT_EQ(d[12], 4);
  EXPECT_EQ(d[15], 7);
}

TEST(Read, CRLFRecordsFromASource) {
  int a = 0, b = 0;
  Lines src({"   12\r", "   34\r"});
  read(src, Layout("(I5/I5)"), {in(a), in(b)});
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
}

TEST(Read, LiteralsAndSkipsMoveTheColumn) {
  int v = 0;
  read("a= 12", Layout("('a=',I3)"), {in(v)});
  EXPECT_EQ(v, 12);
}

TEST(Read, EmptyArraysAreSkipped) {
  int none[1] = {7}, a = 0;
  read("   42", Layout("(I5)"), {in(none, 0), in(a)});
  EXPECT_EQ(a, 42);
  EXPECT_EQ(none[0], 7);
}

struct ErrorCase {
  const char* layout;
  const char* record;
  const char* message;
};

TEST(ReadErrors, NameColumnsTextAndItem) {
  const ErrorCase cases[] = {
      {"(I5)", "  1.5", "columns 1-5: \"  1.5\" is not a number (I5)"},
      {"(F10.3)", "  1.2.3   ", "columns 1-10: \"  1.2.3   \" is not a number (F10.3)"},
      {"(2F5.1)", "  1.0  abc", "columns 6-10: \"  abc\" is not a number (F5.1)"},
      {"(2X,E10.3)", "    1.5E   ", "columns 3-12: \"  1.5E   \" is not a number (E10.3)"},
      {"(D8.2)", "   1,5  ", "columns 1-8: \"   1,5  \" is not a number (D8.2)"},
      {"(F5.1)", "    -", "columns 1-5: \"    -\" is not a number (F5.1)"},
      {"(F5.1)", "  .  ", "is not a number"},
      {"(F5.1)", "1.5-+", "is not a number"},
      {"(I5)", "    +", "is not a number"},
      {"(I12)", " 99999999999",
       "columns 1-12: \" 99999999999\" is out of range for an integer (I12)"},
      {"(F8.1)", "   1.5\t ", "is not a number"},  // a tab is not a blank in fixed columns
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    double d[2];
    int i = 0;
    bool isInt = c.layout[1] == 'I';
    try {
      if (isInt)
        read(c.record, Layout(c.layout), {in(i)});
      else
        read(c.record, Layout(c.layout), {in(d, 2)});
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ReadErrors, NameTheFileAndRecord) {
  double v[3];
  Lines src({"     1.000     2.000     3.000", "     1.000  1.2.3        3.000"}, "atoms.dat");
  read(src, Layout("(3F10.3)"), {in(v, 3)});
  try {
    read(src, Layout("(3F10.3)"), {in(v, 3)});
    ADD_FAILURE() << "accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "atoms.dat, record 2, columns 11-20: \"  1.2.3   \" is not a number (F10.3)");
  }
}

TEST(ReadErrors, EndOfFile) {
  int h[4];
  Lines src({"    1    2    3"}, "h.dat");
  try {
    read(src, Layout("(3I5)"), {in(h, 4)});
    ADD_FAILURE() << "accepted";
  } catch (const EndOfFile& e) {
    EXPECT_STREQ(e.what(), "h.dat, record 1: end of file, layout (3I5) needs another record");
  }
  EXPECT_EQ(h[2], 3);  // what was read stays read

  EXPECT_THROW(read(src, Layout("(I5)"), {in(h[0])}), EndOfFile);      // no record left at all
  EXPECT_THROW(read("    1", Layout("(I5)"), {in(h, 2)}), EndOfFile);  // no source for more
}

TEST(ReadErrors, TargetsThatDoNotFitTheItem) {
  int i;
  double d;
  std::string s;
  EXPECT_THROW(read("1.5", Layout("(F10.3)"), {in(i)}), Error);
  EXPECT_THROW(read("abc", Layout("(A3)"), {in(d)}), Error);
  EXPECT_THROW(read("123", Layout("(I3)"), {in(s)}), Error);
  try {
    read("1.5", Layout("(F10.3)"), {in(i)});
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "layout (F10.3): F10.3 cannot read into an integer");
  }
  // A layout without data items cannot take values.
  EXPECT_THROW(read("   ", Layout("(3X)"), {in(i)}), Error);
}

TEST(SingleFields, ParseFunctions) {
  EXPECT_EQ(parseInt("  -17 "), -17);
  EXPECT_EQ(parseReal("   12345", 3), 12.345);
  EXPECT_EQ(parseReal("1.5-3", 0), 0.0015);
  EXPECT_EQ(parseReal4("  0.1", 0), 0.1f);
  try {
    parseReal(" 1x", 0);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "\" 1x\" is not a number");
  }
  EXPECT_THROW(parseInt("3000000000"), Error);
  EXPECT_THROW(parseReal4("--1", 0), Error);
}

}  // namespace
}  // namespace korb::rec
