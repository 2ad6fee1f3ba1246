/*
 * Checks the XTC decoder against the .gro texts its fixtures were made from, and then against
 * damaged frames. Two calls are tested side by side: frameSize finds where a frame ends without
 * giving coordinates, and decode unpacks it. Files are walked frame by frame with the size that
 * frameSize reports. The damage tests copy a good frame, change words or bytes at fixed offsets
 * and expect a refusal with a reason, or for flipped packed bytes at least a result of the right
 * size.
 */
#include "traj/xtc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korb::traj::xtc {
namespace {

using Bytes = std::vector<unsigned char>;

std::string dataFile(const std::string& name) {
  return std::string(KORB_TEST_DATA) + "/xtc/" + name;
}

Bytes bytesOf(const std::string& name) {
  std::ifstream in(dataFile(name), std::ios::binary);
  // This does not stop the test: a file that cannot be opened gives no bytes and so no frames, and
  // the callers that take a frame with at() then get an exception.
  EXPECT_TRUE(in) << name;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A frame of the .gro files the fixtures were compressed from.
struct GroFrame {
  double time = 0;
  long step = 0;
  // Three values per atom, one atom after the other.
  std::vector<double> xyz;
  double box[3][3] = {};
};

// Reads frame after frame until no title line is left: the title with time and step, the atom
// count, one line for each atom, then the box.
std::vector<GroFrame> readGro(const std::string& name) {
  std::ifstream in(dataFile(name));
  EXPECT_TRUE(in) << name;
  std::vector<GroFrame> frames;
  std::string line;
  while (std::getline(in, line)) {
    GroFrame f;
    const auto t = line.find("t=");
    EXPECT_EQ(std::sscanf(line.c_str() + t, "t= %lf step= %ld", &f.time, &f.step), 2) << line;
    std::getline(in, line);
    const int atoms = std::stoi(line);
    for (int i = 0; i < atoms; ++i) {
      std::getline(in, line);
      // The numbers are cut out by column, since neighbouring fields may touch. The first 20
      // characters name the atom, and x, y and z follow in 8 each, from columns 20, 28 and 36.
      for (int k = 0; k < 3; ++k) f.xyz.push_back(std::stod(line.substr(20 + 8 * k, 8)));
    }
    std::getline(in, line);
    // A rectangular box has only three numbers on its line, so the other six must start as zero.
    double b[9] = {};
    std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3],
                &b[4], &b[5], &b[6], &b[7], &b[8]);
    // .gro order: v1x v2y v3z v1y v1z v2x v2z v3x v3y.
    const double rows[3][3] = {{b[0], b[3], b[4]}, {b[5], b[1], b[6]}, {b[7], b[8], b[2]}};
    std::memcpy(f.box, rows, sizeof rows);
    frames.push_back(std::move(f));
  }
  return frames;
}

// Writes v with its highest byte first, the byte order of XTC words: 2023, which is 0x7e7, becomes
// 00 00 07 e7. The four bytes must already be there.
void putWord(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (24 - 8 * k));
}

// The frames of a file, each as a buffer of its own size, so that the
// address sanitizer sees any read past a frame.
std::vector<Bytes> framesOf(const Bytes& file) {
  std::vector<Bytes> frames;
  for (std::size_t at = 0; at < file.size();) {
    Header h;
    const Result r = frameSize(file.data() + at, file.size() - at, h);
    if (!r.ok) {
      ADD_FAILURE() << r.reason;
      // Without a size the start of the next frame is not known, so the walk ends here with the
      // frames found so far.
      break;
    }
    frames.emplace_back(file.begin() + at, file.begin() + at + r.bytes);
    at += r.bytes;
  }
  return frames;
}

// The name leads to both files of a pair, name.xtc and name.gro. The precision is the number of
// steps per nm.
struct Fixture {
  const char* name;
  float precision;  // 0: plain floats
};

// GoogleTest finds this by its name and the argument's type; without it the parameter would be
// printed as raw bytes.
void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.name;
}

class XtcFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(XtcFixture, GivesBackTheSourceToHalfAStepFrameByFrame) {
  const Fixture& fx = GetParam();
  const Bytes file = bytesOf(std::string(fx.name) + ".xtc");
  const auto gro = readGro(std::string(fx.name) + ".gro");
  std::size_t at = 0;
  std::size_t frame = 0;
  std::vector<float> xyz, inFile;
  while (at < file.size()) {
    // Keeps the index below in range if the .xtc file holds more frames than its source.
    ASSERT_LT(frame, gro.size());
    const GroFrame& want = gro[frame];
    Header sized;
    const Result size = frameSize(file.data() + at, file.size() - at, sized);
    ASSERT_TRUE(size.ok) << size.reason;
    ASSERT_LE(size.bytes, file.size() - at);

    // Alone in a buffer that ends with it, and inside the file: the same bits.
    const Bytes alone(file.begin() + at, file.begin() + at + size.bytes);
    Header h;
    // Starts at a value no fixture has, so decode must write it, also for plain floats, where 0 is
    // expected.
    float precision = -1;
    const Result r = decode(alone.data(), alone.size(), h, xyz, &precision);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.bytes, size.bytes);
    Header h2;
    ASSERT_TRUE(decode(file.data() + at, file.size() - at, h2, inFile, nullptr).ok);
    EXPECT_EQ(inFile, xyz);

    EXPECT_EQ(precision, fx.precision);
    // frameSize and decode each fill a header of their own, and both must match the source.
    for (const Header* got : {&h, &sized}) {
      ASSERT_EQ(std::size_t(got->atoms), want.xyz.size() / 3);
      EXPECT_EQ(got->step, want.step);
      EXPECT_NEAR(got->time, want.time, 1e-6 * (1 + want.time));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(got->box[i][j], want.box[i][j], 1e-6 * (1 + std::abs(want.box[i][j])));
    }
    ASSERT_EQ(xyz.size(), want.xyz.size());
    // Rounding to the grid moves a value by half a step at most: 0.0005 nm at 1000 steps per nm,
    // 0.005 at 100. Plain floats have no grid, so only the float rounding allowed for below
    // remains.
    const double step = fx.precision > 0 ? 0.5 / fx.precision : 0;
    for (std::size_t k = 0; k < xyz.size(); ++k) {
      const double x = want.xyz[k];
      ASSERT_NEAR(xyz[k], x, step + std::abs(x) * 0x1p-22) << "frame " << frame << " value " << k;
    }
    at += size.bytes;
    ++frame;
  }
  // Both sources must run out together: no bytes left over and no source frame left unread.
  EXPECT_EQ(at, file.size());
  EXPECT_EQ(frame, gro.size());
}

// See tests/data/xtc/README.md for what each one exercises.
INSTANTIATE_TEST_SUITE_P(Xtc, XtcFixture,
                         ::testing::Values(Fixture{"random", 1000}, Fixture{"water", 1000},
                                           Fixture{"jumpy", 100}, Fixture{"wide", 10000},
                                           Fixture{"small", 0}, Fixture{"ten", 1000}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// A compressed frame with magic 2023: the count before the packed bytes is 64 bits.
Bytes asWideCount(const Bytes& frame) {
  // The first 88 bytes are the same in both forms apart from the magic. The four zero bytes put in
  // after them are the upper half of the count, and the old 32-bit count that follows becomes its
  // lower half.
  Bytes wide(frame.begin(), frame.begin() + 88);
  putWord(wide, 0, 2023);
  wide.insert(wide.end(), 4, 0);
  wide.insert(wide.end(), frame.begin() + 88, frame.end());
  return wide;
}

TEST(Xtc, FrameWithA64BitCountDecodesAsTheClassicOne) {
  const Bytes classic = framesOf(bytesOf("water.xtc")).at(1);
  Bytes wide = asWideCount(classic);
  Header h1, h2;
  std::vector<float> x1, x2;
  float p1 = 0, p2 = 0;
  const Result r1 = decode(classic.data(), classic.size(), h1, x1, &p1);
  const Result r2 = decode(wide.data(), wide.size(), h2, x2, &p2);
  ASSERT_TRUE(r1.ok) << r1.reason;
  ASSERT_TRUE(r2.ok) << r2.reason;
  // Only the wider count makes the frame longer; the packed bytes are the same.
  EXPECT_EQ(r2.bytes, r1.bytes + 4);
  EXPECT_EQ(frameSize(wide.data(), wide.size(), h2).bytes, r2.bytes);
  EXPECT_EQ(h2.step, h1.step);
  EXPECT_EQ(p2, p1);
  EXPECT_EQ(x2, x1);

  // Offset 88 is the upper half of the count. If the count were shortened to 32 bits, the frame
  // would look whole and be accepted.
  putWord(wide, 88, 1);  // 2^32 more bytes than there are
  const Result r = frameSize(wide.data(), wide.size(), h2);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.reason.starts_with("cut short")) << r.reason;
}

TEST(Xtc, EveryCutInsideAFrameIsCutShort) {
  for (const char* name : {"small.xtc", "ten.xtc", "water.xtc", "wide.xtc"}) {
    const Bytes frame = framesOf(bytesOf(name)).at(0);
    // Starts from an empty buffer and stops one byte short of the whole frame, so each length must
    // be refused.
    for (std::size_t cut = 0; cut < frame.size(); ++cut) {
      // A copy of just this length, so that a sanitizer sees a read past the cut.
      const Bytes part(frame.begin(), frame.begin() + cut);
      Header h;
      std::vector<float> xyz;
      const Result sized = frameSize(part.data(), part.size(), h);
      const Result r = decode(part.data(), part.size(), h, xyz, nullptr);
      EXPECT_FALSE(sized.ok || r.ok) << name << " cut at " << cut;
      EXPECT_TRUE(sized.reason.starts_with("cut short"))
          << name << " " << cut << ": " << sized.reason;
      // Both calls must give the same reason for the same cut.
      EXPECT_EQ(r.reason, sized.reason);
    }
  }
}

// One way to spoil a good frame: the words to overwrite and what both calls should then say.
struct Damage {
  const char* what;
  std::vector<std::pair<std::size_t, std::uint32_t>> words;  // offset, new value
  bool sizeKnown;      // frameSize still finds the frame's extent
  const char* reason;  // how the reason starts
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << d.what;
}

class XtcDamage : public ::testing::TestWithParam<Damage> {};

// The first frame of random.xtc: 200 atoms, 1000 per nm, then its words changed.
TEST_P(XtcDamage, IsRefusedWithItsReason) {
  const Damage& d = GetParam();
  Bytes frame = framesOf(bytesOf("random.xtc")).at(0);
  const std::size_t bytes = frame.size();
  for (const auto& [at, v] : d.words) putWord(frame, at, v);
  Header h;
  std::vector<float> xyz;
  const Result sized = frameSize(frame.data(), frame.size(), h);
  // frameSize can still succeed on a bad precision, coordinate range or small-step index, since
  // the frame's length does not hang on them. decode must refuse every case.
  EXPECT_EQ(sized.ok, d.sizeKnown) << sized.reason;
  if (sized.ok) {
    EXPECT_EQ(sized.bytes, bytes);
  }
  const Result r = decode(frame.data(), frame.size(), h, xyz, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.reason.starts_with(d.reason)) << r.reason;
}

// The word that holds a float in the file, so that a precision can be written with putWord.
constexpr std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}
// The word of a signed number: -5 becomes 0xfffffffb. The cast is needed because a negative
// constant cannot stand for an unsigned word inside braces.
constexpr std::uint32_t word(std::int32_t i) {
  return static_cast<std::uint32_t>(i);
}

// The offsets follow the frame's layout: magic at 0, atom count at 4 and again at 52, precision at
// 56, the lowest coordinates from 60, the highest from 72, the small-step index at 84 and the byte
// count at 88. Both atom counts are changed where a later check is meant, as otherwise their
// mismatch would be reported first. The indices 8 and 73 lie just outside the range on either
// side.
INSTANTIATE_TEST_SUITE_P(
    Xtc, XtcDamage,
    ::testing::Values(
        Damage{"magic",
               {{0, 1996}},
               false,
               "not an XTC frame (magic 1995 or 2023 expected, found 1996)"},
        Damage{"negative_atoms", {{4, word(-5)}, {52, word(-5)}}, false, "negative atom count -5"},
        Damage{"second_count",
               {{52, 201}},
               false,
               "atom count 200 in the header but 201 before the coordinates"},
        Damage{"atoms_beyond_the_bits",
               {{4, 1000000}, {52, 1000000}},
               false,
               "atom count 1000000 cannot fit in "},
        Damage{"negative_byte_count", {{88, word(-4)}}, false, "negative byte count -4"},
        Damage{"byte_count_past_the_end", {{88, 4000}}, false, "cut short"},
        Damage{"precision_zero", {{56, bits(0.0f)}}, true, "precision 0.0"},
        Damage{"precision_nan", {{56, 0x7fc00000}}, true, "precision nan"},
        Damage{"empty_range",
               {{60, word(1000)}, {72, word(999)}},
               true,
               "empty coordinate range 1000..999"},
        Damage{"small_index_below", {{84, 8}}, true, "small-step index 8 outside 9..72"},
        Damage{"small_index_above", {{84, 73}}, true, "small-step index 73 outside 9..72"}),
    [](const auto& tc) { return std::string(tc.param.what); });

TEST(Xtc, ByteCountShorterThanThePackedCoordinatesIsRefused) {
  Bytes frame = framesOf(bytesOf("water.xtc")).at(0);
  // The byte count is put together from its four bytes, highest first, the reverse of putWord.
  const std::uint32_t count = (std::uint32_t(frame[88]) << 24) | (std::uint32_t(frame[89]) << 16) |
                              (std::uint32_t(frame[90]) << 8) | frame[91];
  // Taking off 8, a multiple of the 4-byte word, leaves the padding as it was, so the frame's
  // reported size shrinks by exactly 8.
  putWord(frame, 88, count - 8);
  Header h;
  std::vector<float> xyz;
  // The shorter count is consistent in itself, so frameSize accepts it. Only decode, which unpacks
  // the atoms, can tell that the bytes run out too early.
  EXPECT_EQ(frameSize(frame.data(), frame.size(), h).bytes, frame.size() - 8);
  const Result r = decode(frame.data(), frame.size(), h, xyz, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason, "the packed coordinates end before the last atom");
}

// Any byte of the packed coordinates flipped: refused, or decoded into the
// frame's atoms, never a read or write outside (run under the sanitizers).
TEST(Xtc, FlippedPackedBytesStayInsideTheFrame) {
  std::size_t refused = 0;
  for (const char* name : {"random.xtc", "water.xtc", "jumpy.xtc", "wide.xtc", "ten.xtc"}) {
    for (const Bytes& frame : framesOf(bytesOf(name))) {
      // The packed bytes begin at 92, after the 4-byte count at 88, so the header stays whole and
      // the size is still known.
      for (std::size_t at = 92; at < frame.size(); ++at) {
        // One low bit, two bits in the middle, and all eight.
        for (unsigned char mask : {0x01, 0x18, 0xff}) {
          // A fresh copy each time, so only one byte differs from the good frame.
          Bytes bad = frame;
          bad[at] ^= mask;
          Header h;
          std::vector<float> xyz;
          const Result r = decode(bad.data(), bad.size(), h, xyz, nullptr);
          if (r.ok) {
            EXPECT_EQ(r.bytes, frame.size());
            // Wrong bits may still decode to some coordinates; their values are not checked, only
            // that each atom has its three.
            EXPECT_EQ(xyz.size(), 3 * std::size_t(h.atoms));
          } else {
            EXPECT_FALSE(r.reason.empty());
            ++refused;
          }
        }
      }
    }
  }
  // Shows that the branch for refused frames was really reached.
  EXPECT_GT(refused, 0u);
}

}  // namespace
}  // namespace korb::traj::xtc
