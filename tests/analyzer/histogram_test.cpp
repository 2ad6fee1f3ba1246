// Distance histograms: the cell list against the plain loop on many
// generated configurations, the minimum-image rules, and the routine's
// records.
#include "analyzer/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

struct Config {
  std::string name;
  std::vector<int> counts;  // atoms per species (0 allowed)
  double cell[6];
  int nrcut;
  // How positions are drawn: uniform in 0..1, on a coarse grid that puts
  // many atoms on cell faces (0 and 1 included), or spread over -1.5..2.5.
  enum { Uniform, Faces, Outside, Clustered } where = Uniform;
  bool expectCells = true;  // the cell list (not the fallback) must run
};

std::unique_ptr<md::RunRecord> build(const Config& c, unsigned seed) {
  auto run = std::make_unique<md::RunRecord>();
  run->NSPEC = static_cast<int>(c.counts.size());
  int next = 1;
  for (int s = 1; s <= run->NSPEC; ++s) {
    run->NION(s) = c.counts[s - 1];
    run->ISPAN(1, s) = next;
    run->ISPAN(2, s) = next + c.counts[s - 1] - 1;
    next += c.counts[s - 1];
  }
  run->NION(0) = next - 1;
  for (int k = 1; k <= 6; ++k) run->CELL(k) = c.cell[k - 1];
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::uniform_int_distribution<int> grid(0, 8);
  for (int a = 1; a < next; ++a) {
    for (int k = 1; k <= 3; ++k) {
      double v = uni(rng);
      switch (c.where) {
        case Config::Uniform:
          break;
        case Config::Faces:
          v = grid(rng) / 8.0;  // 0, 0.125, ..., 1: differences of exactly 0.5 too
          break;
        case Config::Outside:
          v = -1.5 + 4.0 * v;
          break;
        case Config::Clustered:
          v = 0.3 + 0.05 * v;  // everything in one corner: most cells empty
          break;
      }
      run->XYZ(k, a) = v;
    }
  }
  return run;
}

const Config kConfigs[] = {
    {"orthogonal", {300, 250}, {30, 32, 34, 0, 0, 0}, 1001},
    {"orthogonal three species, one atom", {400, 1, 200}, {28, 28, 28, 0, 0, 0}, 1001},
    {"orthogonal short cut-off", {600, 500}, {40, 40, 40, 0, 0, 0}, 300},
    // Dense enough that a cell's neighbours make some 75 pieces of eight:
    // the 512-bit kernel's batches fill in stretches of pieces.
    {"orthogonal dense, shifted cells", {2000, 2000}, {45, 45, 45, 0, 0, 0}, 1001},
    {"cut-off below most pairs", {300, 300}, {60, 60, 60, 0, 0, 0}, 80},
    {"oblique", {350, 350}, {32, 35, 38, 0.2, -0.15, 0.3}, 1001},
    {"oblique strongly sheared", {300, 200}, {30, 30, 30, 0.45, 0.4, -0.35}, 700},
    {"oblique within tolerance", {300, 200}, {30, 30, 30, 0.0009, -0.001, 0.0005}, 1001},
    {"box below twice the cut-off", {120, 80}, {12, 14, 9, 0, 0, 0}, 1001},
    {"oblique box below the cut-off", {100, 60}, {8, 9, 10, 0.3, 0.1, -0.2}, 1001},
    {"atoms on cell faces", {200, 150}, {16, 16, 16, 0, 0, 0}, 1001, Config::Faces},
    {"oblique, atoms on faces", {200, 150}, {16, 18, 20, 0.5, 0.0, -0.25}, 1001, Config::Faces},
    {"coordinates outside 0..1", {250, 250}, {25, 25, 25, 0.1, 0.1, 0.1}, 800, Config::Outside},
    {"clustered atoms", {400, 300}, {80, 80, 80, 0, 0, 0}, 1001, Config::Clustered},
    {"eight species", {90, 1, 60, 0, 75, 40, 2, 55}, {26, 27, 28, 0, 0, 0}, 1001},
    {"one-atom species only", {1, 1}, {10, 10, 10, 0, 0, 0}, 1001},
    {"every box in use", {150, 150}, {220, 230, 240, 0, 0, 0}, LTB},
    {"negative edge", {200, 200}, {-25, 27, 29, 0, 0, 0}, 1001},
    // Edges of whole multiples of the searched radius (10.02): cell walls
    // fall where the trimmed neighbourhood draws its line.
    {"edges in multiples of the cut-off", {300, 300}, {30.06, 40.08, 50.1, 0, 0, 0}, 1001},
    {"oblique, edges in multiples of the cut-off",
     {300, 300},
     {30.06, 40.08, 50.1, -0.3, 0.25, 0.1},
     1001,
     Config::Faces},
    // Cosines that do not close a cell: the distance formula has no bound,
    // so the plain loop is the only exact way.
    {"angles that close no cell",
     {100, 100},
     {20, 20, 20, 0.9, -0.9, 0.9},
     1001,
     Config::Uniform,
     false},
};

void expectSame(const Histograms& want, const Histograms& got, int npcol, const std::string& what) {
  for (int ip = 1; ip <= LCOL; ++ip) {
    int differing = 0, first = -1;
    for (int k = 0; k <= LTB; ++k) {
      if (want.IHIST(k, ip) != got.IHIST(k, ip)) {
        if (first < 0) first = k;
        ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << what << ": column " << ip << " differs first in box " << first;
  }
  for (int ip = 1; ip <= npcol; ++ip)
    EXPECT_EQ(want.RNEAR(ip), got.RNEAR(ip)) << what << ": RNEAR(" << ip << ")";
}

// Every distance kernel the processor has (plain, 256- and 512-bit
// vectors), on every configuration: the minimum image both from the
// rounding and, where the coordinates and cells allow, from the cells.
// A kernel the processor lacks is reported as skipped, not passed over.
class HistogramKernel : public ::testing::TestWithParam<CellKernel> {};

TEST_P(HistogramKernel, SameAsThePlainLoopOnGeneratedConfigurations) {
  const CellKernel kernel = GetParam();
  if (!cellKernelAvailable(kernel)) GTEST_SKIP() << "the processor lacks this kernel";
  bool sawShifts = false, sawRounding = false;
  {
    for (const Config& c : kConfigs) {
      for (unsigned seed : {1u, 2u}) {
        auto run = build(c, seed * 7919u + static_cast<unsigned>(c.counts.size()));
        auto ref = std::make_unique<Histograms>();
        auto fast = std::make_unique<Histograms>();
        setCellKernel(*fast, kernel);
        ref->NRCUT(2) = fast->NRCUT(2) = c.nrcut;
        // Earlier counts stay: both add into what is there.
        for (int k = 0; k <= LTB; k += 97) ref->IHIST(k, 1) = fast->IHIST(k, 1) = 3;
        countPairsReference(*run, *ref);
        countPairsCells(*run, *fast, seed == 1 ? 2 : 1);
        const int n = run->NSPEC;
        const std::string what = c.name + " (seed " + std::to_string(seed) + ", kernel " +
                                 std::to_string(static_cast<int>(kernel)) + ")";
        expectSame(*ref, *fast, n * (n + 1) / 2, what);
        const CellStats st = lastCellStats(*fast);
        EXPECT_EQ(st.usedCells, c.expectCells) << what;
        if (st.usedCells) (st.shifts ? sawShifts : sawRounding) = true;
        long long counted = 0;
        for (int ip = 1; ip <= n * (n + 1) / 2; ++ip)
          for (int k = 1; k <= std::min(c.nrcut, LTB); ++k) counted += ref->IHIST(k, ip);
        EXPECT_GT(counted, 0) << what;
      }
    }
  }
  EXPECT_TRUE(sawShifts) << "no configuration took the minimum images from the cells";
  EXPECT_TRUE(sawRounding) << "no configuration took the minimum images from the rounding";
}

INSTANTIATE_TEST_SUITE_P(Kernels, HistogramKernel,
                         ::testing::Values(CellKernel::Best, CellKernel::Plain, CellKernel::Avx2,
                                           CellKernel::Avx512),
                         [](const auto& tc) {
                           switch (tc.param) {
                             case CellKernel::Best: return std::string("Best");
                             case CellKernel::Plain: return std::string("Plain");
                             case CellKernel::Avx2: return std::string("Avx2");
                             default: return std::string("Avx512");
                           }
                         });

// Finer cells trim the neighbourhood of a home cell to the cells that can
// hold a pair within reach (by the smallest eigenvalue of the distance
// formula where the cell is oblique): every geometry and fineness must
// still give the plain loop's counts.
TEST(HistogramCells, TrimmedNeighbourhoodsStayExact) {
  for (int perCutoff : {1, 3, 5, 8}) {
    for (const Config& c : kConfigs) {
      auto run = build(c, 4242u + static_cast<unsigned>(perCutoff));
      auto ref = std::make_unique<Histograms>();
      auto fast = std::make_unique<Histograms>();
      setCellsPerCutoff(*fast, perCutoff);
      ref->NRCUT(2) = fast->NRCUT(2) = c.nrcut;
      countPairsReference(*run, *ref);
      countPairsCells(*run, *fast, perCutoff % 2 + 1);
      const int n = run->NSPEC;
      expectSame(*ref, *fast, n * (n + 1) / 2,
                 c.name + " (" + std::to_string(perCutoff) + " cells per cut-off)");
    }
  }
}

TEST(HistogramCells, CellListPrunesALargeBox) {
  Config c{"large", {3000, 3000}, {60, 60, 60, 0, 0, 0}, 1001};
  auto run = build(c, 5);
  auto ref = std::make_unique<Histograms>();
  auto fast = std::make_unique<Histograms>();
  ref->NRCUT(2) = fast->NRCUT(2) = c.nrcut;
  countPairsReference(*run, *ref);
  countPairsCells(*run, *fast);
  expectSame(*ref, *fast, 3, c.name);
  const CellStats st = lastCellStats(*fast);
  ASSERT_TRUE(st.usedCells);
  const long long all = 6000LL * 5999 / 2;
  EXPECT_LT(st.examined, all / 4) << "the cell list examined most pairs";
  EXPECT_EQ(st.nearestFallbacks, 0);
  for (int a = 0; a < 3; ++a) EXPECT_GT(st.reach[a], 0);
}

TEST(HistogramCells, NearestBeyondTheCutOffIsStillFound) {
  // Two lone atoms of species 2, 30 apart: no pair within the 3.01 cut-off.
  Config c{"far", {200, 2}, {80, 80, 80, 0, 0, 0}, 300};
  auto run = build(c, 11);
  run->XYZ(1, 201) = 0.1;
  run->XYZ(2, 201) = 0.1;
  run->XYZ(3, 201) = 0.1;
  run->XYZ(1, 202) = 0.1 + 30.0 / 80;
  run->XYZ(2, 202) = 0.1;
  run->XYZ(3, 202) = 0.1;
  auto ref = std::make_unique<Histograms>();
  auto fast = std::make_unique<Histograms>();
  ref->NRCUT(2) = fast->NRCUT(2) = c.nrcut;
  countPairsReference(*run, *ref);
  countPairsCells(*run, *fast);
  expectSame(*ref, *fast, 3, c.name);
  EXPECT_NEAR(fast->RNEAR(3), 30.0, 1e-9);
  EXPECT_GE(lastCellStats(*fast).nearestFallbacks, 1);
}

// ---------------------------------------------------------------- single pairs

struct PairCase {
  std::string name;
  double p[3], q[3];
  double cell[6];
  int box;         // the one box counted, 0 for none
  double nearest;  // RNEAR(1)
};

TEST(HistogramPairs, MinimumImageAndBoxes) {
  const double noCount = 100000.0;
  const PairCase cases[] = {
      {"0.125 and 0.875 in a = 8", {0.125, 0, 0}, {0.875, 0, 0}, {8, 8, 8, 0, 0, 0}, 200, 2.0},
      {"difference +0.5", {0.25, 0, 0}, {0.75, 0, 0}, {10, 10, 10, 0, 0, 0}, 500, 5.0},
      // In an oblique cell the direction of the rounding shows: +0.5 becomes
      // -0.5 (and -0.5 becomes +0.5), r^2 = 25 + 9 - 15.
      {"+0.5 oblique",
       {0.25, 0.2, 0},
       {0.75, 0.5, 0},
       {10, 10, 10, 0, 0, 0.5},
       435,
       std::sqrt(19.0)},
      {"-0.5 oblique", {0.75, 0.5, 0}, {0.25, 0.8, 0}, {10, 10, 10, 0, 0, 0.5}, 700, 7.0},
      {"r = 100.04 counted", {0, 0, 0}, {0.5, 0, 0}, {200.08, 300, 300, 0, 0, 0}, 10004, 100.04},
      {"r = 100.05 ignored", {0, 0, 0}, {0.5, 0, 0}, {200.10, 300, 300, 0, 0, 0}, 0, noCount},
      {"below 0.01: no box, but nearest",
       {0.5, 0.5, 0.5},
       {0.5005, 0.5, 0.5},
       {10, 10, 10, 0, 0, 0},
       0,
       0.005},
      {"same place", {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {10, 10, 10, 0, 0, 0}, 0, 0.0},
      // With the oblique formula this pair would be 99.02 (box 9901).
      {"cosine 0.0005 is orthogonal",
       {0.1, 0.1, 0},
       {0.5, 0.5, 0},
       {175, 175, 10, 0, 0, 0.0005},
       9899,
       70 * std::sqrt(2.0)},
  };
  for (const PairCase& c : cases) {
    auto run = std::make_unique<md::RunRecord>();
    run->NSPEC = 1;
    run->NION(1) = 2;
    run->ISPAN(1, 1) = 1;
    run->ISPAN(2, 1) = 2;
    for (int k = 1; k <= 3; ++k) {
      run->XYZ(k, 1) = c.p[k - 1];
      run->XYZ(k, 2) = c.q[k - 1];
    }
    for (int k = 1; k <= 6; ++k) run->CELL(k) = c.cell[k - 1];
    for (bool cells : {false, true}) {
      auto h = std::make_unique<Histograms>();
      h->NRCUT(2) = LTB;
      if (cells)
        countPairsCells(*run, *h);
      else
        countPairsReference(*run, *h);
      const std::string what = c.name + (cells ? " (cells)" : " (plain)");
      long long total = 0;
      for (int k = 0; k <= LTB; ++k) total += h->IHIST(k, 1);
      EXPECT_EQ(total, c.box == 0 ? 0 : 1) << what;
      if (c.box) {
        EXPECT_EQ(h->IHIST(c.box, 1), 1) << what;
      }
      EXPECT_NEAR(h->RNEAR(1), c.nearest, 1e-9) << what;
    }
  }
}

TEST(HistogramPairs, BoxesAboveTheCutOffStayEmpty) {
  auto run = std::make_unique<md::RunRecord>();
  run->NSPEC = 1;
  run->ISPAN(1, 1) = 1;
  run->ISPAN(2, 1) = 2;
  run->XYZ(1, 2) = 0.3;  // r = 3.0: box 300
  for (int k = 1; k <= 3; ++k) run->CELL(k) = 10;
  for (bool cells : {false, true}) {
    auto h = std::make_unique<Histograms>();
    h->NRCUT(2) = 299;
    cells ? countPairsCells(*run, *h) : countPairsReference(*run, *h);
    for (int k = 0; k <= LTB; ++k) EXPECT_EQ(h->IHIST(k, 1), 0) << k;
    EXPECT_NEAR(h->RNEAR(1), 3.0, 1e-12);  // the nearest distance does not depend on the cut-off
  }
}

// ---------------------------------------------------------------- the routine

TEST(GeneralHistogram, ObliqueCellRecords) {
  Config c{"oblique", {3, 4, 5}, {10, 11, 12, 0.5, 0.0, -0.5}, 1001};
  auto run = build(c, 3);
  auto h = std::make_unique<Histograms>();
  h->NRCUT(2) = 1001;
  FakeConsole con;
  generalHistogram(*run, *h, con);
  const std::vector<std::string> want = {
      std::string(46, '*'),     "  This structure is an oblique system.        ",
      std::string(46, ' '),     " alpha:  60.000 / deg.",
      " beta :  90.000 / deg.", " gamma: 120.000 / deg.",
      std::string(46, '*'),     "Elements pair_index",
  };
  EXPECT_EQ(con.lines, want);
  EXPECT_EQ(run->NRECRD(2), 1);
  EXPECT_EQ(run->NPCOL, 3);  // NSPEC (NSPEC - 1) / 2
}

TEST(GeneralHistogram, OrthogonalCellWritesOnlyTheHeading) {
  Config c{"orthogonal", {5, 5}, {10, 10, 10, 0.0005, 0, 0}, 1001};
  auto run = build(c, 4);
  run->NRECRD(2) = 50;
  auto h = std::make_unique<Histograms>();
  h->NRCUT(2) = 1001;
  FakeConsole con;
  generalHistogram(*run, *h, con);
  EXPECT_EQ(con.lines, std::vector<std::string>{"Elements pair_index"});
  EXPECT_EQ(run->NRECRD(2), 1);
  EXPECT_EQ(run->NPCOL, 1);
  long long total = 0;
  for (int ip = 1; ip <= 3; ++ip)
    for (int k = 1; k <= 1001; ++k) total += h->IHIST(k, ip);
  EXPECT_EQ(total, 45);  // every pair of 10 atoms in a 10 A box lies within 8.7 A
}

}  // namespace
}  // namespace korb::analyzer
