// The binary trajectories against the text frames they were written from:
// files written by MDAnalysis' writers and by GROMACS (tests/data/binary,
// make_fixtures.sh), each read with a topology and compared atom by atom to
// the format's precision; and the damaged files each reader refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lattice/lattice.h"
#include "tests/traj/traj_test_util.h"
#include "traj/reader.h"

namespace korb::traj {
namespace {

using testing::readText;
using testing::scratch;
using testing::writeText;

std::string binaryFile(const std::string& name) {
  return std::string(KORB_TEST_DATA) + "/binary/" + name;
}

std::vector<Frame> readWith(const std::string& path, const std::string& topology,
                            Format format = Format::Auto) {
  OpenOptions o;
  o.topology = topology;
  o.dynamics = true;
  auto r = openTrajectory(path, format, o);
  std::vector<Frame> frames;
  Frame f;
  while (r->next(f)) frames.push_back(f);
  EXPECT_EQ(r->kinds().names.size(), 2u) << path;
  return frames;
}

TEST(BinaryTrajectories, EveryFormatGivesTheFramesItWasWrittenFrom) {
  const std::vector<Frame> source =
      readWith(binaryFile("source.lammpstrj"), "", Format::LammpsDump);
  ASSERT_EQ(source.size(), 4u);
  const std::string dump = binaryFile("source.lammpstrj"), gro = binaryFile("source.gro");
  // Tolerances: single precision of coordinates up to 35 A (4e-6 A); XTC's
  // 1/1000 nm (half of 0.01 A); the .gro's own rounding to 1e-3 nm and
  // 1e-4 nm/ps (0.005 A, 0.0005 A/ps) for GROMACS' files.
  struct Case {
    const char* file;
    Format format;
    std::string topology;
    double tolerance, velocityTolerance;  // 0: no velocities in the file
  } cases[] = {
      {"mda.dcd", Format::Dcd, dump, 1e-5, 0},
      {"mda.nc", Format::NetCdf, dump, 1e-5, 1e-5},
      {"mda.trr", Format::Trr, dump, 1e-5, 1e-5},
      {"mda.xtc", Format::Xtc, dump, 0.005 + 1e-5, 0},
      {"gmx.trr", Format::Trr, gro, 0.005 + 1e-5, 0.0005 + 1e-5},
      {"gmx.xtc", Format::Xtc, gro, 0.01 + 1e-5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(detectFormat(binaryFile(c.file)), c.format);
    const std::vector<Frame> got = readWith(binaryFile(c.file), c.topology);
    ASSERT_EQ(got.size(), source.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      const Frame& f = got[k];
      const Frame& s = source[k];
      ASSERT_EQ(f.kind, s.kind) << "frame " << k;
      ASSERT_EQ(f.xyz.size(), s.xyz.size());
      double worst = 0;
      for (std::size_t i = 0; i < f.xyz.size(); ++i)
        worst = std::max(worst, std::fabs(f.xyz[i] - s.xyz[i]));
      EXPECT_LE(worst, c.tolerance) << "frame " << k;
      const auto p = lattice::parametersOf(f.cell), q = lattice::parametersOf(s.cell);
      EXPECT_NEAR(p.a, q.a, 1e-4);
      EXPECT_NEAR(p.b, q.b, 1e-4);
      EXPECT_NEAR(p.c, q.c, 1e-4);
      EXPECT_NEAR(p.cosAlpha, q.cosAlpha, 1e-5);
      EXPECT_NEAR(p.cosBeta, q.cosBeta, 1e-5);
      EXPECT_NEAR(p.cosGamma, q.cosGamma, 1e-5);
      if (c.velocityTolerance > 0) {
        ASSERT_EQ(f.velocity.size(), s.velocity.size());
        double worstV = 0;
        for (std::size_t i = 0; i < f.velocity.size(); ++i)
          worstV = std::max(worstV, std::fabs(f.velocity[i] - s.velocity[i]));
        EXPECT_LE(worstV, c.velocityTolerance) << "frame " << k;
      }
    }
  }
}

// Byte ranges (one a process of an MPI job): cut into 2, 3 and 7 ranges,
// every frame is read exactly once, in order, the same as read whole.
TEST(BinaryTrajectories, ByteRangesShareTheFramesOut) {
  const std::string dump = binaryFile("source.lammpstrj");
  for (const char* file : {"mda.dcd", "mda.nc", "mda.trr", "gmx.xtc", "gmx.trr"}) {
    SCOPED_TRACE(file);
    const std::string path = binaryFile(file);
    const std::string topology =
        std::string(file).find("gmx") == 0 ? binaryFile("source.gro") : dump;
    const std::vector<Frame> whole = readWith(path, topology);
    const std::uint64_t size = std::filesystem::file_size(path);
    for (const std::uint64_t pieces : {2u, 3u, 7u}) {
      std::vector<Frame> joined;
      for (std::uint64_t k = 0; k < pieces; ++k) {
        OpenOptions o;
        o.topology = topology;
        auto r =
            openTrajectoryRange(path, Format::Auto, o, size * k / pieces, size * (k + 1) / pieces);
        Frame f;
        while (r->next(f)) joined.push_back(f);
      }
      ASSERT_EQ(joined.size(), whole.size()) << pieces << " pieces";
      for (std::size_t k = 0; k < whole.size(); ++k)
        EXPECT_EQ(joined[k].xyz, whole[k].xyz) << pieces << " pieces, frame " << k;
    }
  }
}

// Damaged files and a topology of other atoms: refused with the file, the
// frame and the reason, never read as a shorter trajectory.
TEST(BinaryTrajectories, DamagedFilesAreRefused) {
  const auto dir = scratch();
  const std::string dump = binaryFile("source.lammpstrj");
  // A topology of 39 atoms: the dump's first frame without its last atom.
  std::string fewer = readText(dump);
  fewer = fewer.substr(0, fewer.find("ITEM: TIMESTEP", 1));
  fewer.replace(fewer.find("\n40\n"), 4, "\n39\n");
  fewer = fewer.substr(0, fewer.rfind("\n40 ") + 1);
  const std::string small = writeText(dir, "fewer.lammpstrj", fewer);
  struct Case {
    const char* name;
    const char* from;
    long long keep;     // bytes kept; -1: all
    long long spoilAt;  // a byte set to 0xff; -1: none
    Format format;
    std::string topology;
    long long frame;
    const char* says;
  } cases[] = {
      {"cut.dcd", "mda.dcd", 2000, -1, Format::Auto, dump, 0, "cut short inside the frame"},
      {"cut.trr", "mda.trr", 2000, -1, Format::Auto, dump, 0, "cut short inside the frame"},
      {"cut.xtc", "gmx.xtc", 700, -1, Format::Auto, dump, 0, "cut"},
      {"cut.nc", "mda.nc", 2000, -1, Format::NetCdf, dump, 0, ""},
      {"magic.trr", "mda.trr", -1, 0, Format::Trr, dump, 1, "not a TRR frame"},
      {"magic.xtc", "gmx.xtc", -1, 0, Format::Xtc, dump, 1, "magic"},
      {"magic.dcd", "mda.dcd", -1, 4, Format::Dcd, dump, 0, "not a DCD file"},
      {"count.xtc", "gmx.xtc", -1, -1, Format::Auto, small, 1,
       "the trajectory has 40 atoms, the topology"},
      {"count.dcd", "mda.dcd", -1, -1, Format::Auto, small, 0, "40 atoms, the topology"},
      {"count.nc", "mda.nc", -1, -1, Format::Auto, small, 0, "40 atoms, the topology"},
      {"notopology.trr", "mda.trr", -1, -1, Format::Auto, "", 0, "give --topology FILE"},
      // A name declared 4 GB long: refused before the library allocates it.
      {"header.nc", "mda.nc", -1, 16, Format::NetCdf, dump, 0, "a dimension is damaged"},
      // The byte count of the first frame's compressed positions made huge.
      {"runs_past.xtc", "gmx.xtc", -1, 88, Format::Xtc, dump, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = readText(binaryFile(c.from));
    if (c.keep >= 0) bytes = bytes.substr(0, static_cast<std::size_t>(c.keep));
    if (c.spoilAt >= 0) bytes[static_cast<std::size_t>(c.spoilAt)] = '\xff';
    const std::string path = writeText(dir, c.name, bytes);
    try {
      const auto frames = readWith(path, c.topology, c.format);
      ADD_FAILURE() << "read " << frames.size() << " frames";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.file, path);
      if (c.frame > 0) {
        EXPECT_GE(e.frame, 1) << e.what();
      }
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace korb::traj
