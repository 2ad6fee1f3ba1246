/*
 * Checks that a snapshot is read through the same interface as a trajectory, as a series of
 * exactly one frame. The files come from the test data, one of them rewritten with an oblique
 * cell, and positions are checked against the fractions written in the file. The last test holds
 * the example snapshot against the final frame of the example dump.
 */
#include <gtest/gtest.h>

#include "traj/reader.h"
#include "traj_test_util.h"

namespace korb::traj {
namespace {

using namespace korb::traj::testing;

std::string snapshotFile(const std::string& name) {
  return std::string(KORB_TEST_DATA) + "/md/snapshot/" + name;
}

// Every layout of our snapshots gives one frame: species from the element
// names, positions the fractional coordinates times the cell.
TEST(SnapshotSeries, EachLayoutIsOneFrame) {
  for (const char* name : {"short_h1_defects.dat", "long_h4.dat", "long_h6_thermostat_htensor.dat",
                           "short_h1_binary_crlf.dat"}) {
    SCOPED_TRACE(name);
    const std::string path = snapshotFile(name);
    EXPECT_EQ(detectFormat(path), Format::Snapshot);
    auto r = openTrajectory(path, Format::Auto, {});
    Frame f;
    ASSERT_TRUE(r->next(f));
    EXPECT_EQ(r->kinds().names, (std::vector<std::string>{"Na", "Cl"}));
    // The kinds are indices into the names above: four Na atoms, then four Cl.
    EXPECT_EQ(f.kind, (std::vector<std::uint16_t>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_DOUBLE_EQ(f.cell.volume(), 6.0912 * 6.0912 * 6.0912);
    EXPECT_FALSE(r->next(f));
    // The call that found no further frame must not be counted.
    EXPECT_EQ(r->framesRead(), 1);
  }
  const auto f = readAll(snapshotFile("short_h1_defects.dat"))[0];
  EXPECT_VEC_NEAR(position(f, 0), (Vec{0.9774893 * 6.0912, 0.0006346 * 6.0912, 0.9359949 * 6.0912}),
                  1e-12);
}

TEST(SnapshotSeries, ObliqueCellFromTheCosines) {
  const auto dir = scratch();
  std::string text = readText(snapshotFile("short_h1_defects.dat"));
  const std::string cubic = "  6.091200  6.091200  6.091200  0.000000  0.000000  0.000000";
  const std::size_t at = text.find(cubic);
  // Without the cell line there is nothing to replace, and replace would throw for a position of
  // npos.
  ASSERT_NE(at, std::string::npos);
  // The new numbers take up the same columns as the old ones: three lengths, then the cosines
  // between b and c, a and c, a and b.
  text.replace(at, cubic.size(), "  6.000000  7.000000  8.000000  0.100000 -0.200000  0.300000");
  auto r = openTrajectory(writeText(dir, "oblique.dat", text), Format::Snapshot, {});
  Frame f;
  ASSERT_TRUE(r->next(f));
  const auto& h = f.cell.h;
  EXPECT_NEAR(length(h[0]), 6.0, 1e-12);
  EXPECT_NEAR(length(h[1]), 7.0, 1e-12);
  EXPECT_NEAR(length(h[2]), 8.0, 1e-12);
  EXPECT_NEAR(dot(h[1], h[2]) / (7.0 * 8.0), 0.1, 1e-12);
  EXPECT_NEAR(dot(h[0], h[2]) / (6.0 * 8.0), -0.2, 1e-12);
  EXPECT_NEAR(dot(h[0], h[1]) / (6.0 * 7.0), 0.3, 1e-12);
  // Only the cell was changed, so the atom must still have the fractions written in the file.
  EXPECT_VEC_NEAR(fractional(h, position(f, 0)), (Vec{0.9774893, 0.0006346, 0.9359949}), 1e-12);
}

// The example trajectory and the example snapshot come from the same LAMMPS
// run: the dump's last frame is the snapshot, to the precision of the
// snapshot's F9.7 fields.
TEST(SnapshotSeries, ExampleSnapshotIsTheLastFrameOfTheExampleDump) {
  const std::string examples = std::string(KORB_TEST_DATA) + "/../../examples/";
  auto dump = openTrajectory(examples + "kcl_traj.lammpstrj.gz", Format::Auto, {});
  // The same frame is passed to each call, so the latest one is copied into last; after the call
  // that returns false, f is not used.
  Frame f, last;
  while (dump->next(f)) last = f;
  EXPECT_EQ(dump->framesRead(), 20);
  EXPECT_EQ(last.timestep, 2000);
  EXPECT_EQ(dump->kinds().names, (std::vector<std::string>{"K", "Cl"}));
  const auto snap = readAll(examples + "file07.dat");
  ASSERT_EQ(snap.size(), 1u);
  ASSERT_EQ(snap[0].atoms(), last.atoms());
  EXPECT_EQ(snap[0].kind, last.kind);
  const double box = last.cell.h[0][0];
  EXPECT_NEAR(snap[0].cell.h[0][0], box, 1e-9);
  for (std::size_t i = 0; i < last.atoms(); ++i) {
    for (int c = 0; c < 3; ++c) {
      double d = snap[0].xyz[3 * i + c] - last.xyz[3 * i + c];
      // An atom at the face of the box may be written at either side of it. A difference of box -
      // 1e-6 rounds to one box and leaves -1e-6. One edge serves all three axes.
      d -= box * std::round(d / box);
      EXPECT_NEAR(d, 0.0, 1e-5) << "atom " << i + 1;  // 5e-6 Å dump, 2e-6 Å snapshot
    }
  }
}

}  // namespace
}  // namespace korb::traj
