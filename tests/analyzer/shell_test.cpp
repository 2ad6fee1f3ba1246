// The first coordination shell: peak, minimum and coordination number on
// synthetic curves with the noise of one snapshot, and the table the
// evaluation shows and writes.
#include "analyzer/shell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "analyzer/analysis.h"
#include "analyzer/analyzer.h"
#include "analyzer/min_image.h"
#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

constexpr double kPi = 3.14159265358979323846;
constexpr double kDr = 0.001;  // nm per row, as the tables

// A curve on rows r = 0, 0.001, ..., 1.0 nm: the histogram counts a
// snapshot would give for it (Poisson noise unless seed < 0) and the g(r)
// and running coordination number evaluated from them.
struct Curve {
  std::vector<double> r, g, cn, counts;
  ShellRows rows() const { return {r.data(), g.data(), cn.data(), counts.data(), int(r.size())}; }
};

// `density`: pairs per nm^3 at g = 1 (7400 puts about thirty pairs into a
// row at the top of a K-Cl-like peak, as one 1000-ion snapshot does);
// `atoms`: atoms of the first species, so that cn counts neighbours.
Curve evaluate(double (*shape)(double), int seed, double density = 7400, double atoms = 500) {
  Curve c;
  std::mt19937 gen(static_cast<unsigned>(seed < 0 ? 1 : seed));
  double sum = 0;
  for (int k = 0; k <= 1000; ++k) {
    const double r = k * kDr;
    const double shell = 4.0 / 3.0 * kPi * (std::pow(r + kDr, 3) - std::pow(r, 3));
    const double mean = shape(r) * density * shell;
    double n = mean;
    if (seed >= 0 && mean > 0) n = std::poisson_distribution<int>(mean)(gen);
    sum += n;
    c.r.push_back(r);
    c.counts.push_back(n);
    c.g.push_back(n / (density * shell));
    c.cn.push_back(sum / atoms);
  }
  return c;
}

double gauss(double r, double at, double width) {
  return std::exp(-0.5 * (r - at) * (r - at) / (width * width));
}

// A molten-salt-like unlike pair: core below 0.24 nm, peak near 0.30 nm of
// about 3.6, a shallow minimum near 0.46 nm, a second peak near 0.64 nm.
double liquid(double r) {
  if (r < 0.23) return 0;
  const double core = 1 - std::exp(-std::pow((r - 0.23) / 0.03, 2));
  return core * (1 + 2.7 * gauss(r, 0.300, 0.025) - 0.65 * gauss(r, 0.460, 0.06) +
                 0.25 * gauss(r, 0.640, 0.06));
}

// A peak that decays to 1 without rising again.
double noSecondShell(double r) {
  return r < 0.2 ? 0 : 1 + 1.5 * gauss(r, 0.3, 0.03) - gauss(r, 0.2, 0.02);
}

double ideal(double r) {
  return r < 0.1 ? 0 : 1.0;
}

double nothing(double) {
  return 0;
}

TEST(FirstShell, NoiseFreeLiquidCurve) {
  const Curve c = evaluate(liquid, -1);
  const ShellResult s = firstShell(c.rows());
  ASSERT_EQ(s.kind, ShellResult::Found);
  // Where the noise-free curve itself has its extremes, found by a dense
  // scan.
  double rp = 0, gp = 0, rm = 0, gm = 1e9;
  for (double r = 0.25; r < 0.40; r += 1e-5)
    if (liquid(r) > gp) gp = liquid(r), rp = r;
  for (double r = rp; r < 0.60; r += 1e-5)
    if (liquid(r) < gm) gm = liquid(r), rm = r;
  EXPECT_NEAR(s.rPeak, rp, 0.002);
  EXPECT_NEAR(s.gPeak, gp, 0.05 * gp);  // smoothing lowers the peak a little
  EXPECT_NEAR(s.rMin, rm, 0.004);
  EXPECT_NEAR(s.gMin, gm, 0.03);
  // The coordination number is the raw running sum at the row reported.
  const int row = static_cast<int>(std::lround(s.rMin / kDr));
  EXPECT_EQ(s.cnMin, c.cn[row]);
}

// The same curve with the counting noise of one snapshot, twenty draws:
// every one finds the same shell within a few rows, where the raw rows
// would put the peak anywhere over 0.02 nm.
TEST(FirstShell, RobustToTheNoiseOfOneSnapshot) {
  const ShellResult exact = firstShell(evaluate(liquid, -1).rows());
  double worstPeak = 0, worstMin = 0, worstCn = 0, rawSpread = 0;
  for (int seed = 1; seed <= 20; ++seed) {
    const Curve c = evaluate(liquid, seed);
    const ShellResult s = firstShell(c.rows());
    ASSERT_EQ(s.kind, ShellResult::Found) << "seed " << seed;
    worstPeak = std::max(worstPeak, std::fabs(s.rPeak - exact.rPeak));
    worstMin = std::max(worstMin, std::fabs(s.rMin - exact.rMin));
    worstCn = std::max(worstCn, std::fabs(s.cnMin - exact.cnMin));
    int rawTop = 0;
    for (int k = 1; k < 400; ++k)
      if (c.g[k] > c.g[rawTop]) rawTop = k;
    rawSpread = std::max(rawSpread, std::fabs(c.r[rawTop] - exact.rPeak));
  }
  EXPECT_LE(worstPeak, 0.0075);
  EXPECT_LE(worstMin, 0.025);  // the minimum is shallow: its position is the loosest figure
  // Of about 6.1: the trough's slope of some 14 neighbours per nm times its
  // positional spread, and the counting noise of ~3000 pairs.
  EXPECT_LE(worstCn, 0.5);
  EXPECT_GT(rawSpread, worstPeak);
}

TEST(FirstShell, SaysWhatItDidNotFind) {
  struct Case {
    const char* name;
    double (*shape)(double);
    int seed;
    double density;
    ShellResult::Kind want;
  };
  const Case cases[] = {
      {"nothing counted", nothing, 1, 7400, ShellResult::NoPairs},
      {"ideal gas with noise", ideal, 3, 7400, ShellResult::NoPeak},
      {"ideal gas, few pairs", ideal, 4, 20, ShellResult::NoPeak},
      {"liquid, only a handful of pairs", liquid, 5, 1.5, ShellResult::NoPeak},
      {"peak without a second shell", noSecondShell, -1, 7400, ShellResult::NoMinimum},
  };
  for (const Case& k : cases) {
    const ShellResult s = firstShell(evaluate(k.shape, k.seed, k.density).rows());
    EXPECT_EQ(s.kind, k.want) << k.name;
    if (k.want == ShellResult::NoMinimum) {
      EXPECT_NEAR(s.rPeak, 0.300, 0.003) << k.name;
    }
  }
}

// The empty gap after a crystal's shell: the shell ends at its first empty
// row, where the coordination number is already whole.
TEST(FirstShell, CrystalShellsEndAtTheGapsFirstRowWithExactCounts) {
  // Rock salt, a = 0.565 nm: 6 unlike neighbours at 0.2825 nm, 8 at
  // 0.4893 nm; 32 atoms of the first species.
  Curve c;
  double sum = 0;
  for (int k = 0; k <= 1000; ++k) {
    const double n = k == 282 ? 6 * 32 : k == 489 ? 8 * 32 : 0;
    sum += n;
    c.r.push_back(k * kDr);
    c.counts.push_back(n);
    c.g.push_back(n * 50);
    c.cn.push_back(sum / 32);
  }
  const ShellResult s = firstShell(c.rows());
  ASSERT_EQ(s.kind, ShellResult::Found);
  EXPECT_NEAR(s.rPeak, 0.282, 1e-9);
  EXPECT_EQ(s.cnMin, 6.0);
  EXPECT_EQ(s.gMin, 0.0);
  EXPECT_NEAR(s.rMin, 0.283, 1e-9);
}

TEST(FirstShell, SmoothingKeepsLevelsAtTheEndsAndLines) {
  std::vector<double> flat(50, 2.5), ramp(200);
  for (int k = 0; k < 200; ++k) ramp[k] = 0.5 * k;
  for (int k : {0, 1, 25, 49}) EXPECT_NEAR(smoothedAt(flat.data(), 50, k, 5), 2.5, 1e-12) << k;
  // A straight line is kept where the kernel fits; a spike is spread.
  EXPECT_NEAR(smoothedAt(ramp.data(), 200, 100, 5), 50, 1e-9);
  std::vector<double> spike(101, 0.0);
  spike[50] = 1;
  EXPECT_NEAR(smoothedAt(spike.data(), 101, 50, 5), 1 / (std::sqrt(2 * kPi) * 5), 2e-3);
  EXPECT_EQ(smoothedAt(spike.data(), 101, 71, 5), 0.0);  // beyond four widths
}

// ---------------------------------------------------------------- the tables

std::unique_ptr<Analyzer> rockSaltTables() {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  md::RunRecord& r = a->run;
  r.NSPEC = 2;
  r.ELMT(1) = "Na  ";
  r.ELMT(2) = "Cl  ";
  r.NION(1) = r.NION(2) = 32;
  r.NION(0) = 64;
  for (int k = 1; k <= 3; ++k) r.CELL(k) = 11.3;
  r.NRECRD(2) = 1;
  FakeConsole quiet;
  pairTable(PairTableStep::Build, r, a->tables.pairs, quiet);
  Histograms& h = a->tables.hist;
  h.NRCUT(2) = 1001;
  h.IHIST(399, 1) = 32 * 12 / 2;  // Na-Na: 12 at 3.995 A
  h.IHIST(282, 2) = 32 * 6;       // Cl-Na: 6 at 2.825 A ...
  h.IHIST(489, 2) = 32 * 8;       // ... and 8 at 4.893 A
  return a;
}

TEST(ShellTable, ShownAfterTheEvaluationAndWrittenWithTheTables) {
  auto a = rockSaltTables();
  a->tables.ISOURCE = 7;
  FakeConsole con({""});
  const std::string dir = ::testing::TempDir();
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  PCFall(*a, con, Stamp::now());
  std::filesystem::current_path(here);
  const std::vector<std::string> want = {
      " pair  r_peak/nm   g_peak  r_min/nm    g_min   CN_min",
      " Na-Na   no clear first minimum",
      " Cl-Na    0.2810",
      " Cl-Cl   no pairs counted",
  };
  // After the pause: the title, then the table.
  std::size_t at = 0;
  while (at < con.lines.size() && con.lines[at].rfind("<pause", 0) != 0) ++at;
  ASSERT_LT(at + 6, con.lines.size());
  EXPECT_EQ(con.lines[at + 1].rfind(" First coordination shell", 0), 0u);
  EXPECT_EQ(con.lines[at + 3], want[0]);
  EXPECT_EQ(con.lines[at + 4].substr(0, 6), " Na-Na");
  EXPECT_NE(con.lines[at + 4].find(want[1].substr(6)), std::string::npos) << con.lines[at + 4];
  EXPECT_EQ(con.lines[at + 5].substr(0, 16), want[2]);
  // Six Cl around each Na, exactly, between the shells.
  EXPECT_EQ(con.lines[at + 5].substr(con.lines[at + 5].size() - 9), "    6.000");
  EXPECT_EQ(con.lines[at + 6], want[3]);
  EXPECT_EQ(con.lines.back(), " Tables written: pcf_all_f07.dat rcn_all_f07.dat shell_all_f07.dat");

  std::ifstream f(dir + "/shell_all_f07.dat");
  std::vector<std::string> file;
  for (std::string l; std::getline(f, l);) file.push_back(l);
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(file[0], want[0]);
  EXPECT_EQ(file[2], con.lines[at + 5]);
  EXPECT_EQ(file[3], want[3]);
}

// ---------------------------------------------------------------- minimum image

TEST(MinimumImage, HalfTheShortestPerpendicularWidth) {
  md::RunRecord r;
  r.CELL(1) = 10;
  r.CELL(2) = 12;
  r.CELL(3) = 14;
  EXPECT_DOUBLE_EQ(halfShortestWidth(r, false), 5);
  // gamma = 60 degrees: the cell is 8.66 wide across a and b, 14 across c.
  r.CELL(2) = 10;
  r.CELL(3) = 10;
  r.CELL(6) = 0.5;
  EXPECT_NEAR(halfShortestWidth(r, true), 0.5 * 10 * std::sqrt(0.75), 1e-12);
  // All three angles 60 degrees (a rhombohedral cell): width = V / (a^2 sin 60).
  r.CELL(4) = r.CELL(5) = 0.5;
  const double v = 1000 * std::sqrt(1 - 3 * 0.25 + 2 * 0.125);
  EXPECT_NEAR(halfShortestWidth(r, true), 0.5 * v / (100 * std::sqrt(0.75)), 1e-12);
}

TEST(MinimumImage, WarnsOnceWhenTheTablesReachBeyondIt) {
  struct Case {
    double edge;
    int nrcut;
    bool warns;
  };
  // 1001 boxes of 0.01 A hold distances below 10.02 A.
  const Case cases[] = {
      {15.0, 1001, true}, {20.04, 1001, false}, {20.03, 1001, true}, {15.0, 700, false}};
  for (const Case& k : cases) {
    auto a = std::make_unique<Analyzer>();
    for (int i = 1; i <= 3; ++i) a->run.CELL(i) = k.edge;
    a->tables.hist.NRCUT(2) = k.nrcut;
    FakeConsole con;
    EXPECT_EQ(minimumImageWarning(a->run, a->tables.hist, 0.01, false, con), k.warns) << k.edge;
    EXPECT_EQ(con.lines.size(), k.warns ? 2u : 0u) << k.edge;
    if (k.edge == 15.0 && k.warns) {
      EXPECT_EQ(con.lines[0],
                " Minimum image: the tables reach 1.0020 nm, more than half the shortest cell "
                "width,");
      EXPECT_EQ(con.lines[1],
                " 0.7500 nm: pairs farther apart than 0.7500 nm are not all counted; g(r) "
                "beyond it is an artefact.");
    }
  }
}

}  // namespace
}  // namespace korb::analyzer
