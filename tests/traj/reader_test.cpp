/*
 * Checks what the trajectory readers share: the text of their errors, the limit on species, the
 * parsing of options, the turning of cells, the guess of a format and the parse of numbers.
 * Refusals are mostly tested from a table of texts and expected messages: the call stands in a try
 * block, and the ADD_FAILURE after it is reached only when nothing was thrown. Files are written
 * into a scratch folder first and then opened by path. The number tests compare the parsers that
 * work inside a buffer with a plain reference, over chosen and random fields.
 */
#include "traj/reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "traj/options.h"
#include "traj/text_fields.h"
#include "traj_test_util.h"

namespace korb::traj {
namespace {

using namespace korb::traj::testing;
using lattice::Orientation;
using lattice::orientLattice;

// A frame or line of 0 means that the place is not known: it drops out of the message, while the
// error's own fields still hold the 0.
TEST(ReadError, MessageNamesFileFrameLineAndReason) {
  struct Case {
    long long frame, line;
    const char* message;
  } cases[] = {
      {3, 17, "run.lammpstrj: frame 3, line 17: bad"},
      {3, 0, "run.lammpstrj: frame 3: bad"},
      {0, 17, "run.lammpstrj: line 17: bad"},
      {0, 0, "run.lammpstrj: bad"},
  };
  for (const auto& c : cases) {
    const ReadError e("run.lammpstrj", c.frame, c.line, "bad");
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.reason, "bad");
    EXPECT_EQ(e.frame, c.frame);
    EXPECT_EQ(e.line, c.line);
  }
}

// The most species a trajectory may have, the same in every reader: an
// XYZ frame and a LAMMPS dump with exactly Kinds::kMost are read whole,
// one more is refused with the frame's place (XYZ: the line that names it).
TEST(Kinds, TheLimitIsTheSameForEveryReader) {
  const auto dir = scratch();
  // One pass at the limit and one just past it, so a limit that is off by one fails on one side or
  // the other.
  for (const std::size_t n : {Kinds::kMost, Kinds::kMost + 1}) {
    std::string xyz = std::to_string(n) + "\nLattice=\"50 0 0 0 50 0 0 0 50\"\n";
    std::string dump = "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n" + std::to_string(n) +
                       "\nITEM: BOX BOUNDS pp pp pp\n0 50\n0 50\n0 50\n"
                       "ITEM: ATOMS id type x y z\n";
    // Each atom gets a species of its own, so the atom count n is also the species count, and only
    // the last atom can go past the limit.
    for (std::size_t i = 0; i < n; ++i) {
      const std::string name = "X" + std::to_string(i);
      xyz += name + " 1.0 2.0 3.0\n";
      dump += std::to_string(i + 1) + " " + std::to_string(i + 1) + " 1.0 2.0 3.0\n";
    }
    const std::string files[] = {writeText(dir, "many.xyz", xyz),
                                 writeText(dir, "many.lammpstrj", dump)};
    for (int k = 0; k < 2; ++k) {
      auto r = openTrajectory(files[k], Format::Auto, {});
      Frame f;
      // At the limit both files must be read whole; the try block below is for the pass with one
      // species more.
      if (n == Kinds::kMost) {
        ASSERT_TRUE(r->next(f)) << files[k];
        EXPECT_EQ(r->kinds().names.size(), Kinds::kMost) << files[k];
        continue;
      }
      try {
        r->next(f);
        ADD_FAILURE() << files[k] << ": " << n << " species taken";
      } catch (const ReadError& e) {
        EXPECT_EQ(e.reason, Kinds::tooMany()) << files[k];
        EXPECT_EQ(e.frame, 1) << e.what();
        if (k == 0) {
          EXPECT_EQ(e.line, static_cast<long long>(n) + 2) << e.what();
        }
      }
    }
  }
}

TEST(Options, TypeNames) {
  EXPECT_EQ(parseTypeNames("1=K,2=Cl"), (std::map<long long, std::string>{{1, "K"}, {2, "Cl"}}));
  EXPECT_EQ(parseTypeNames(" 3 = O "), (std::map<long long, std::string>{{3, "O"}}));
  // The message quotes only the item at fault: '2' out of "1=K,2". An empty text counts as one
  // empty item and is refused, not taken as an empty map.
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"1=K,2", "--types: '2' is not TYPE=NAME (a type number, '=', a name without blanks)"},
      {"K=1", "--types: 'K=1' is not TYPE=NAME (a type number, '=', a name without blanks)"},
      {"1=", "--types: '1=' is not TYPE=NAME (a type number, '=', a name without blanks)"},
      {"1=K K", "--types: '1=K K' is not TYPE=NAME (a type number, '=', a name without blanks)"},
      {"0=K", "--types: type 0 is not a type number (1, 2, ...)"},
      {"1=K,1=Cl", "--types: type 1 is named twice"},
      {"", "--types: '' is not TYPE=NAME (a type number, '=', a name without blanks)"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      parseTypeNames(b.text);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(Options, BoxLengthsAndAngles) {
  // The cells are compared exactly, so three lengths alone must give true zeros off the diagonal.
  // A cosine of 90 degrees worked out in radians leaves about 6e-17, which would fail here.
  const Cell cubic = parseBox("10,11,12");
  EXPECT_EQ(cubic.h[0], (Vec{10, 0, 0}));
  EXPECT_EQ(cubic.h[1], (Vec{0, 11, 0}));
  EXPECT_EQ(cubic.h[2], (Vec{0, 0, 12}));

  const Cell c = parseBox("5, 6, 7, 80, 100, 115");
  const auto& h = c.h;
  EXPECT_NEAR(length(h[0]), 5, 1e-12);
  EXPECT_NEAR(length(h[1]), 6, 1e-12);
  EXPECT_NEAR(length(h[2]), 7, 1e-12);
  // The angle between edges i and j in degrees, from their dot product. Alpha lies between b and c
  // (rows 1 and 2), beta between a and c, gamma between a and b, which is why 80, 100 and 115 are
  // looked up in that order below.
  auto angle = [&](int i, int j) {
    return std::acos(dot(h[i], h[j]) / (length(h[i]) * length(h[j]))) * 180 / std::numbers::pi;
  };
  EXPECT_NEAR(angle(1, 2), 80, 1e-10);
  EXPECT_NEAR(angle(0, 2), 100, 1e-10);
  EXPECT_NEAR(angle(0, 1), 115, 1e-10);
  // The determinant carries a sign, so a left-handed cell that reports a positive volume would
  // fail here.
  EXPECT_NEAR(c.volume(), det({h[0], h[1], h[2]}), 1e-9);

  // Angles can each be in range and still not fit together: in the last case c is 30 degrees from
  // both a and b, so a and b can be at most 60 degrees apart, not 120. The nan case needs a range
  // check that fails for it, since every ordered comparison with nan is false.
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"10,10", "--box takes a,b,c or a,b,c,alpha,beta,gamma (Å, degrees), not 2 numbers"},
      {"10,10,10,90", "--box takes a,b,c or a,b,c,alpha,beta,gamma (Å, degrees), not 4 numbers"},
      {"10,x,10", "--box: 'x' is not a number"},
      {"10,,10", "--box: '' is not a number"},
      {"10,0,10", "--box: the cell lengths must be positive"},
      {"10,10,-1", "--box: the cell lengths must be positive"},
      {"10,10,10,90,90,180", "--box: the cell angles must lie between 0 and 180 degrees"},
      {"10,10,10,nan,90,90", "--box: the cell angles must lie between 0 and 180 degrees"},
      {"10,10,10,inf,90,90", "--box: the cell angles must lie between 0 and 180 degrees"},
      {"10,10,10,30,30,120", "--box: the cell angles span no volume"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    try {
      parseBox(b.text);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
}

TEST(Options, FormatNames) {
  // Each format's name must lead back to the same format. A name that is not known gives an empty
  // optional, not an exception.
  for (Format f : {Format::Auto, Format::LammpsDump, Format::Xyz, Format::Snapshot})
    EXPECT_EQ(formatFromName(formatName(f)), f);
  EXPECT_EQ(formatFromName("pdb"), std::nullopt);
}

TEST(Cells, LatticesInAnyOrientationKeepTheirShape) {
  // The determinants are of both signs: the second lattice has -60, the third +60 although two of
  // its edges point backwards. In the last one no edge lies along an axis.
  const std::array<std::array<Vec, 3>, 4> lattices = {{
      {Vec{4, 1, 0.5}, Vec{-1, 5, 0.3}, Vec{0.2, -0.4, 6}},
      {Vec{0, 0, 3}, Vec{0, 4, 0}, Vec{5, 0, 0}},  // left-handed: a reflection keeps distances
      {Vec{-3, 0, 0}, Vec{0, -4, 0}, Vec{0, 0, 5}},
      {Vec{1, 1, 0}, Vec{0, 1, 1}, Vec{1, 0, 1}},
  }};
  for (const auto& m : lattices) {
    const Orientation o = orientLattice(m);
    const auto& h = o.cell.h;
    // The convention: the first edge along x, the second in the xy plane, and a positive diagonal.
    // The zeros are compared exactly, not to a tolerance.
    EXPECT_EQ(h[0][1], 0.0);
    EXPECT_EQ(h[0][2], 0.0);
    EXPECT_EQ(h[1][2], 0.0);
    EXPECT_GT(h[0][0], 0);
    EXPECT_GT(h[1][1], 0);
    EXPECT_GT(h[2][2], 0);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Equal dot products for all pairs of edges mean equal lengths and equal angles, whichever
        // way the lattice was turned.
        EXPECT_NEAR(dot(h[i], h[j]), dot(m[i], m[j]), 1e-12);
        // The map is orthogonal, and takes each lattice vector to the cell's.
        EXPECT_NEAR(dot(o.rotation[i], o.rotation[j]), i == j ? 1.0 : 0.0, 1e-12);
        // The rows of the rotation are the new axes in the old coordinates, so component j of the
        // turned edge i is the dot product of row j with m[i].
        EXPECT_NEAR(dot(o.rotation[j], m[i]), h[i][j], 1e-12);
      }
    }
    // The absolute value is needed for the left-handed lattice, whose determinant is -60 while its
    // cell has volume 60.
    EXPECT_NEAR(o.cell.volume(), std::fabs(det(m)), 1e-12);
  }
  // This lattice already follows the convention, so the map must be reported as the identity.
  EXPECT_TRUE(orientLattice({Vec{3, 0, 0}, Vec{1, 4, 0}, Vec{1, 1, 5}}).identity);
  // The third edge is the sum of the other two, so the three lie in one plane and span no volume.
  EXPECT_THROW(orientLattice({Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{1, 1, 0}}), std::invalid_argument);
}

TEST(Detect, FormatFromTheContent) {
  const auto dir = scratch();
  // Blank lines before the first item and blanks around an atom count do not hide the format, and
  // a dump may open with its units instead of a timestep.
  struct Case {
    const char* text;
    Format format;
  } cases[] = {
      {"ITEM: TIMESTEP\n0\n", Format::LammpsDump},
      {"\n\nITEM: UNITS\nmetal\n", Format::LammpsDump},
      {"  12  \ncomment\n", Format::Xyz},
      {"Title of a run                                                  1    0\n"
       "      8  2     10000\n",
       Format::Snapshot},
  };
  // The counter runs on through both loops, so no two files share a name: f0 to f3, then bad4 to
  // bad6.
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detectFormat(writeText(dir, std::string("f").append(std::to_string(k++)), c.text)),
              c.format);
  }
  // A file of nothing but blanks and line ends is reported as empty, the same as one of zero
  // bytes.
  struct Bad {
    const char* text;
    const char* reason;
  } bad[] = {
      {"", "the file is empty"},
      {"\n  \n\n", "the file is empty"},
      {"HETATM 1 N\nATOM 2\n",
       "unknown format: the file starts neither with 'ITEM: TIMESTEP' (a LAMMPS dump) nor with an "
       "atom count alone on its first line (XYZ), nor like one of our snapshots (a title, then "
       "the atom and species counts); name the format with --format"},
  };
  for (const auto& b : bad) {
    const std::string path = writeText(dir, "bad" + std::to_string(k++), b.text);
    try {
      detectFormat(path);
      ADD_FAILURE() << "detected " << b.text;
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason, b.reason);
      EXPECT_EQ(e.file, path);
    }
  }
  try {
    detectFormat((dir / "missing.lammpstrj").string());
    ADD_FAILURE() << "opened a missing file";
  } catch (const ReadError& e) {
    // The end of the reason is the system's own text for the failed open.
    EXPECT_EQ(e.reason, "cannot open the file: No such file or directory");
  }
}

}  // namespace
}  // namespace korb::traj

namespace korb::traj {
namespace {

// The readers' number parse (the fast road when it takes the whole field,
// std::from_chars otherwise) against from_chars alone. `after` stands for the
// bytes that follow the field in the buffer: the padded parse reads them but
// must not use them.
template <bool Padded>
std::optional<double> readField(const std::string& field, const std::string& after) {
  // Digits fill the padding, so a parser that runs past the field picks up extra sevens and gives
  // a wrong value instead of passing by luck.
  const std::string buffer = field + after + std::string(kPadding, '7');
  const char* p = buffer.data();
  const char* e = p + field.size();
  double v = 0;
  if (!numberField<Padded>(p, e, v)) return std::nullopt;
  // A field that is taken must be used up to its last byte; for a refused one the position is not
  // checked here.
  EXPECT_EQ(p, e) << field;
  return v;
}

// What the field should give: from_chars takes no leading '+', so one is removed first. The whole
// field must be used, which refuses "1x" and "1e", and a value out of range such as 1e400 is
// refused too.
std::optional<double> reference(const std::string& field) {
  double v = 0;
  std::string_view f = field;
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const auto r = std::from_chars(f.data(), f.data() + f.size(), v);
  if (r.ec != std::errc() || r.ptr != f.data() + f.size() || f.empty()) return std::nullopt;
  return v;
}

// Holds both forms of the parse against the reference: first that they take or refuse the same
// fields, then that the values match. A failed ASSERT leaves only this helper, so the caller goes
// on with its next field.
void expectSameParse(const std::string& field) {
  const auto want = reference(field);
  for (const char* after : {"", " 1234567", "\n98765432", "12345678"}) {
    const auto plain = readField<false>(field, after);
    const auto padded = readField<true>(field, after);
    ASSERT_EQ(plain.has_value(), want.has_value()) << "'" << field << "'";
    ASSERT_EQ(padded.has_value(), want.has_value()) << "'" << field << "' then '" << after << "'";
    // A nan has many bit patterns, so it is enough that all three took the field. Other values are
    // compared as bits, which also tells -0 from 0.
    if (!want || std::isnan(*want)) continue;
    // Bit for bit: the fast road must round exactly as from_chars does.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*plain), std::bit_cast<std::uint64_t>(*want)) << field;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*padded), std::bit_cast<std::uint64_t>(*want)) << field;
  }
}

TEST(Numbers, FastParseAgreesWithFromCharsBitForBit) {
  // Fields at the edges of a double: 9007199254740993 is 2^53 + 1 and has to be rounded, 1e22 is
  // the last power of ten held exactly, and the two long exponents give the smallest and the
  // largest finite values. The rest are long digit strings, signs without digits and broken
  // exponents.
  for (const char* f : {"0",
                        "-0",
                        "0.0",
                        "+3.5",
                        "1e5",
                        "1E-5",
                        "-2.5e+3",
                        ".5",
                        "5.",
                        "-.25",
                        "12345678",
                        "123456789",
                        "1234567890123456789",
                        "12345678901234567890",
                        "9007199254740993",
                        "0.1",
                        "0.30000000000000004",
                        "1e22",
                        "1e23",
                        "1e-22",
                        "1e-23",
                        "4.9406564584124654e-324",
                        "1.7976931348623157e308",
                        "1e400",
                        "nan",
                        "inf",
                        "-inf",
                        "",
                        "-",
                        "+",
                        "e5",
                        "1e",
                        "1e+",
                        "1.2.3",
                        "--1",
                        "1x",
                        "0x10",
                        "1d5",
                        "00000000000000000001.5",
                        "3.14159265358979323846"})
    expectSameParse(f);

  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30), precision(1, 17), decimals(0, 12);
  // The longest text comes from the fixed form: below 1e45 or just at it, so at most 46 digits,
  // with a sign, a point and 12 decimals 60 characters, which fits with the closing zero.
  char text[64];
  for (int k = 0; k < 20000; ++k) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    // Each round writes its value in three ways, general, fixed and with an exponent, so the 20000
    // rounds give 60000 fields.
    std::snprintf(text, sizeof text, "%.*g", precision(rng), v);
    expectSameParse(text);
    std::snprintf(text, sizeof text, "%.*f", decimals(rng), v / std::pow(10.0, exponent(rng) / 2));
    expectSameParse(text);
    std::snprintf(text, sizeof text, "%.*e", precision(rng), v);
    expectSameParse(text);
  }
}

TEST(Numbers, FastIntegers) {
  for (const char* f : {"0", "7", "-12", "+5", "123456789012345678", "1234567890123456789", "", "-",
                        "1.0", "12a"}) {
    // A blank and more digits follow the field, so reading on past its end would change the value.
    const std::string buffer = std::string(f) + " 99999999" + std::string(kPadding, '9');
    const char* p = buffer.data();
    const char* e = p + std::strlen(f);
    std::int64_t v = 0, want = 0;
    const bool ok = parseInteger(f, want);
    ASSERT_EQ(integerField<true>(p, e, v), ok) << f;
    // The position must be at the field's end for refused fields too, unlike in readField above.
    EXPECT_EQ(p, e) << f;
    if (ok) {
      EXPECT_EQ(v, want) << f;
    }
  }
}

}  // namespace
}  // namespace korb::traj
