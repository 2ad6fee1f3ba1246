// korb-rdf counts small frames a whole frame a thread, several at once, and
// large ones with their cells shared between threads: the files are the
// same byte for byte however many threads count, and a trajectory with
// more than one fault is refused for the first in frame order, whichever
// thread met it first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_session.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using korb::testing::Outcome;

fs::path freshDir(const std::string& name) {
  return korb::testing::freshDir("korb_rdf_threads_" + name);
}

using korb::testing::readFile;

Outcome rdf(const fs::path& dir, const std::string& args) {
  return korb::testing::runIn(dir, "'" KORB_RDF_BIN "' " + args);
}

// A dump of `frames` frames of 300 atoms of two types in a 20 A cube (the
// last frames' box a little larger, so that the volumes differ); `edit`
// may change a frame's text (frame number from 1).
template <class Edit>
std::string dump(int frames, Edit&& edit) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  std::string all;
  for (int f = 1; f <= frames; ++f) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
    // literal added in front of a temporary string.
    const std::string edge = std::to_string(20.0 + 0.1 * f);
    std::string t = "ITEM: TIMESTEP\n";
    t += std::to_string(10 * f);
    t += "\nITEM: NUMBER OF ATOMS\n300\nITEM: BOX BOUNDS pp pp pp\n";
    for (int axis = 0; axis < 3; ++axis) {
      t += "0 ";
      t += edge;
      t += '\n';
    }
    t += "ITEM: ATOMS id type x y z\n";
    for (int i = 1; i <= 300; ++i) {
      t += std::to_string(i);
      t += i <= 150 ? " 1" : " 2";
      for (int c = 0; c < 3; ++c) {
        t += ' ';
        t += std::to_string(u(rng));
      }
      t += '\n';
    }
    edit(f, t);
    all += t;
  }
  return all;
}

TEST(RdfThreads, FilesAreTheSameOnAnyNumberOfThreads) {
  const fs::path dir = freshDir("same");
  std::ofstream(dir / "t.lammpstrj") << dump(23, [](int, std::string&) {});
  // rmax below and above half the cell (every image then counts), and a
  // selection with blocks, so that frames arrive out of step.
  for (const std::string& opts : {std::string("--rmax 8 --dr 0.05"),
                                  std::string("--rmax 15 --dr 0.1 --every 2 --blocks 3")}) {
    const Outcome one = rdf(dir, opts + " --threads 1 -o one t.lammpstrj");
    ASSERT_EQ(one.status, 0) << one.out;
    for (int threads : {2, 3, 5}) {
      const std::string out = std::string(1, 't').append(std::to_string(threads));
      const Outcome o =
          rdf(dir, opts + " --threads " + std::to_string(threads) + " -o " + out + " t.lammpstrj");
      ASSERT_EQ(o.status, 0) << o.out;
      EXPECT_EQ(readFile(dir / out / "rdf.dat"), readFile(dir / "one/rdf.dat"))
          << opts << " " << threads;
      EXPECT_EQ(readFile(dir / out / "shell.dat"), readFile(dir / "one/shell.dat"))
          << opts << " " << threads;
    }
  }
}

TEST(RdfThreads, TheFirstFaultInFrameOrderIsTheOneSaid) {
  // An atom of type 2 made type 1 (counts that differ from the first
  // frame's), and a frame cut short (a read fault).
  auto retype = [](std::string& t) {
    const std::size_t at = t.find("\n151 2 ");
    t.replace(at, 7, "\n151 1 ");
  };
  auto cut = [](std::string& t) { t.resize(t.size() / 2); };
  struct Case {
    const char* name;
    int retyped, cutShort;  // frames, 0: none
    std::string said;
  };
  const Case cases[] = {
      {"counts at 4, cut at 9", 4, 9, "frame 4: 151 atoms of 1"},
      {"cut at 5, counts at 9", 9, 5, "frame 5"},
      {"counts at 2 only", 2, 0, "frame 2: 151 atoms of 1"},
      {"cut at 12 only", 0, 12, "frame 12"},
  };
  const fs::path dir = freshDir("first");
  for (const Case& c : cases) {
    std::ofstream(dir / "t.lammpstrj") << dump(12, [&](int f, std::string& t) {
      if (f == c.retyped) retype(t);
      if (f == c.cutShort) cut(t);
    });
    for (int threads : {1, 2, 3}) {
      const Outcome o =
          rdf(dir, "--rmax 8 --threads " + std::to_string(threads) + " -o out t.lammpstrj");
      EXPECT_EQ(o.status, 1) << c.name << " " << threads << "\n" << o.out;
      EXPECT_NE(o.out.find(c.said), std::string::npos) << c.name << " " << threads << "\n" << o.out;
      EXPECT_FALSE(fs::exists(dir / "out/rdf.dat")) << c.name;
    }
  }
}

}  // namespace
