/*
 * Exercises the XYZ trajectory reader on small files, some kept as test data and some written to a
 * scratch directory. Frames are pulled one at a time with next() or collected by readAll(), then
 * cell, positions and kinds are compared with what the text says. Tolerances carry meaning: zero
 * where numbers must come through unchanged, 1e-12 where a rotation is computed.
 */
#include <gtest/gtest.h>

#include "traj/options.h"
#include "traj/reader.h"
#include "traj_test_util.h"

namespace korb::traj {
namespace {

using namespace korb::traj::testing;

TEST(Xyz, GeneralLatticeIsTurnedKeepingLengthsAnglesVolumeAndPositions) {
  const std::array<Vec, 3> lattice = {Vec{4.0, 1.0, 0.5}, Vec{-1.0, 5.0, 0.3}, Vec{0.2, -0.4, 6.0}};
  const std::vector<Vec> written = {{0.0, 0.0, 0.0}, {1.5, 2.0, 2.5}, {3.0, -0.5, 5.0}};
  auto r = openTrajectory(dataFile("lattice.xyz"), Format::Auto, {});
  Frame f;
  ASSERT_TRUE(r->next(f));
  // Symbols are numbered in order of first appearance, not alphabetically: Na is atom 0, so it
  // gets kind 0 although Cl sorts before it.
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"Na", "Cl"}));
  EXPECT_FALSE(r->kinds().numeric);
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{0, 1, 0}));

  const auto& h = f.cell.h;
  // The turned cell is lower triangular, with exact zeros above the diagonal. The positive
  // diagonal checked below then leaves only one such cell for a given lattice.
  EXPECT_EQ(h[0][1], 0.0);
  EXPECT_EQ(h[0][2], 0.0);
  EXPECT_EQ(h[1][2], 0.0);
  EXPECT_GT(h[0][0], 0.0);
  EXPECT_GT(h[1][1], 0.0);
  EXPECT_GT(h[2][2], 0.0);
  // Equal dot products for every pair of cell vectors mean equal lengths (i == j) and equal angles
  // (i != j), whatever the orientation.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(dot(h[i], h[j]), dot(lattice[i], lattice[j]), 1e-12) << i << " " << j;
  EXPECT_NEAR(f.cell.volume(), det(lattice), 1e-12);
  // Each atom keeps its place in the cell, every distance is kept.
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_VEC_NEAR(fractional(h, position(f, i)), fractional(lattice, written[i]), 1e-12);
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NEAR(length(minus(position(f, i), position(f, j))),
                  length(minus(written[i], written[j])), 1e-12);
  }
  Frame g;
  ASSERT_TRUE(r->next(g));
  // Only the distance moved is compared, since the turn may change the direction of the step. It
  // also shows both frames are turned alike.
  EXPECT_NEAR(length(minus(position(g, 0), position(f, 0))), 0.1, 1e-12);
  EXPECT_FALSE(r->next(g));
  EXPECT_EQ(r->framesRead(), 2);
}

TEST(Xyz, LowerTriangularLatticeIsTakenAsWritten) {
  const auto dir = scratch();
  const std::string path =
      writeText(dir, "tri.xyz",
                "2\n"
                "Lattice=\"10 0 0 2 9 0 -1 1.5 8\" Properties=species:S:1:pos:R:3\n"
                "K 1.25 2.5 3.75\n"
                "Cl -0.5 11.0 7.0\n");
  const auto frames = readAll(path);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_VEC_NEAR(frames[0].cell.h[1], (Vec{2, 9, 0}), 0);
  EXPECT_VEC_NEAR(frames[0].cell.h[2], (Vec{-1, 1.5, 8}), 0);
  // This atom lies outside the cell: its fraction along the second vector is (11 - 1.5 * 7/8) / 9,
  // about 1.08. Zero tolerance thus also shows that positions are not wrapped.
  EXPECT_VEC_NEAR(position(frames[0], 1), (Vec{-0.5, 11.0, 7.0}), 0);
}

TEST(Xyz, PlainFileTakesTheBoxOption) {
  OpenOptions opts;
  opts.box = parseBox("8,9,10,90,90,120");
  const auto frames = readAll(dataFile("plain.xyz"), Format::Auto, opts);
  ASSERT_EQ(frames.size(), 2u);
  // With two right angles the volume reduces to a b c sin(gamma), about 623.5 here.
  EXPECT_NEAR(frames[0].cell.volume(), 8 * 9 * 10 * std::sin(120 * M_PI / 180), 1e-9);
  EXPECT_VEC_NEAR(position(frames[0], 1), (Vec{0.75, 0.5, 0.25}), 0);
  EXPECT_VEC_NEAR(position(frames[1], 0), (Vec{0.5, 0.0, 0.0}), 0);
  EXPECT_EQ(frames[1].kind, (std::vector<std::uint16_t>{0, 1}));
}

TEST(Xyz, NumericSpeciesAreTypesSortedByNumber) {
  const auto dir = scratch();
  const std::string path = writeText(dir, "numeric.xyz",
                                     "3\n"
                                     "Lattice=\"5 0 0 0 5 0 0 0 5\"\n"
                                     "2 0 0 0\n"
                                     "1 1 1 1\n"
                                     "2 2 2 2\n");
  auto r = openTrajectory(path, Format::Xyz, {});
  Frame f;
  ASSERT_TRUE(r->next(f));
  EXPECT_TRUE(r->kinds().numeric);
  EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"1", "2"}));
  // Kinds index the sorted names, so species 2, 1, 2 become 1, 0, 1 even though 2 comes first in
  // the file.
  EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{1, 0, 1}));

  OpenOptions opts;
  opts.typeNames = parseTypeNames("1=Na,2=Cl");
  auto named = openTrajectory(path, Format::Xyz, opts);
  ASSERT_TRUE(named->next(f));
  EXPECT_EQ(named->kinds().names, (std::vector<std::string>{"Na", "Cl"}));
}

TEST(Xyz, ByteRangesShareTheFramesOut) {
  const auto dir = scratch();
  std::string text;
  for (int k = 0; k < 6; ++k) {
    // A comment line that looks like a count line must not mislead.
    text += "3\n7\n";
    // The frame number sits in a different coordinate of each atom, so no two frames are equal and
    // a lost, repeated or swapped one shows up in the comparison.
    text += "A " + std::to_string(k) + " 0 0\n";
    text += "B 1 " + std::to_string(k) + " 0\n";
    text += "A 2 2 " + std::to_string(k) + "\n";
  }
  const std::string path = writeText(dir, "frames.xyz", text);
  OpenOptions opts;
  opts.box = parseBox("10,10,10");
  const auto all = readAll(path, Format::Xyz, opts);
  ASSERT_EQ(all.size(), 6u);
  // Every byte offset is tried, both ends included, where one of the two ranges is empty. Each
  // frame is 28 bytes, so the 168-byte text gives 169 cuts, most of them inside a line or frame.
  for (std::uint64_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    auto head = openTrajectoryRange(path, Format::Xyz, opts, 0, cut);
    auto tail = openTrajectoryRange(path, Format::Xyz, opts, cut, text.size());
    auto a = readAll(*head);
    const auto b = readAll(*tail);
    a.insert(a.end(), b.begin(), b.end());
    // Stops here on a wrong count, as the loop below indexes both lists by the same k.
    ASSERT_EQ(a.size(), all.size());
    for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(a[k].xyz, all[k].xyz);
  }
}

}  // namespace
}  // namespace korb::traj
