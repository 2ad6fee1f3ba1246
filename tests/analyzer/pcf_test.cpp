// g(r), running coordination numbers and nearest distances.
#include "analyzer/pcf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "analyzer/analysis.h"
#include "analyzer/analyzer.h"
#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

constexpr double C = 4.1887902053333335;

// Two species of the given counts in an orthogonal box of edge `edge`, the
// pair table built, histograms empty, NRCUT(2) = 1001, NRECRD(2) = ns.
std::unique_ptr<Analyzer> twoSpecies(int n1, int n2, double edge, int ns = 1) {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  md::RunRecord& r = a->run;
  r.NSPEC = 2;
  r.ELMT(1) = "Na  ";
  r.ELMT(2) = "Cl  ";
  r.NION(1) = n1;
  r.NION(2) = n2;
  r.NION(0) = n1 + n2;
  for (int k = 1; k <= 3; ++k) r.CELL(k) = edge;
  r.NRECRD(2) = ns;
  FakeConsole quiet;
  pairTable(PairTableStep::Build, r, a->tables.pairs, quiet);
  a->tables.hist.NRCUT(2) = 1001;
  return a;
}

TEST(PCFcalc, WorkedExampleOfOneCount) {
  auto a = twoSpecies(10, 10, 10.0);
  PcfTables& t = a->tables.pcf;
  t.PCF.fill(7.0);  // what an earlier evaluation left
  t.RCN.fill(7.0);
  a->tables.hist.IHIST(3, 2) = 1;
  FakeConsole con;
  PCFcalc(2, 0, a->run, a->mc, a->settings, a->tables, con);
  EXPECT_EQ(con.lines, (std::vector<std::string>{"NRECRD(2)          1"}));
  const double want =
      1.0 * 1000 / (1.0 * 10 * 10 * 1) / (C * (std::pow(0.03, 3) - std::pow(0.02, 3)));
  EXPECT_NEAR(t.PCF(3, 2), want, want * 1e-12);
  EXPECT_EQ(t.PCF(2, 2), 0.0);
  EXPECT_EQ(t.PCF(4, 2), 0.0);
  EXPECT_EQ(t.RCN(2, 2), 0.0);
  for (int i = 3; i <= 1001; ++i) ASSERT_EQ(t.RCN(i, 2), 0.1) << i;
  EXPECT_EQ(a->tables.hist.RNEAR(2), 0.02);
  // Row 1 and the rows above NRCUT(2) are not evaluated.
  EXPECT_EQ(t.PCF(1, 2), 7.0);
  EXPECT_EQ(t.RCN(1, 2), 7.0);
  EXPECT_EQ(t.PCF(1002, 2), 7.0);
  EXPECT_EQ(t.RCN(1002, 2), 7.0);

  // The reversed entry 4 = (1, 2) reads column 2: the same g(r), and with
  // ten atoms of each species the same coordination numbers.
  PCFcalc(4, 1, a->run, a->mc, a->settings, a->tables, con);
  for (int i = 2; i <= 1001; ++i) {
    ASSERT_EQ(t.PCF(i, 4), t.PCF(i, 2)) << i;
    ASSERT_EQ(t.RCN(i, 4), t.RCN(i, 2)) << i;
  }
  EXPECT_EQ(a->tables.hist.RNEAR(4), 0.02);
}

TEST(PCFcalc, CoordinationCountsTheSecondSpeciesAroundTheFirst) {
  // 10 Na, 40 Cl; four Cl-Na pairs in box 5: each Cl sees 4/40 Na, each Na
  // sees 4/10 Cl.
  auto a = twoSpecies(10, 40, 12.0);
  a->tables.hist.IHIST(5, 2) = 4;
  FakeConsole con;
  PCFcalc(2, 0, a->run, a->mc, a->settings, a->tables, con);  // (Cl, Na)
  PCFcalc(4, 1, a->run, a->mc, a->settings, a->tables, con);  // (Na, Cl)
  EXPECT_DOUBLE_EQ(a->tables.pcf.RCN(5, 2), 4.0 / 40);
  EXPECT_DOUBLE_EQ(a->tables.pcf.RCN(5, 4), 4.0 / 10);
  EXPECT_EQ(a->tables.pcf.PCF(5, 2), a->tables.pcf.PCF(5, 4));
}

TEST(PCFcalc, LikePairsCountEachPairForBothAtoms) {
  struct Case {
    int atoms, ns;
    double step;
  } cases[] = {{10, 1, 0.2}, {10, 4, 0.05}, {25, 2, 0.04}};
  for (const Case& c : cases) {
    auto a = twoSpecies(c.atoms, 5, 10.0, c.ns);
    a->tables.hist.IHIST(7, 1) = 1;
    a->tables.hist.IHIST(9, 1) = 1;
    FakeConsole con;
    PCFcalc(1, 0, a->run, a->mc, a->settings, a->tables, con);
    const PcfTables& t = a->tables.pcf;
    EXPECT_DOUBLE_EQ(t.RCN(7, 1), c.step) << c.atoms << "/" << c.ns;
    EXPECT_DOUBLE_EQ(t.RCN(9, 1), 2 * c.step);
    // g(r) of a like pair: V / (0.5 N^2 ns) per count and shell.
    const double r1 = 0.06, r2 = 0.07;
    const double want =
        1000.0 / (0.5 * c.atoms * c.atoms * c.ns) / (C * (r2 * r2 * r2 - r1 * r1 * r1));
    EXPECT_NEAR(t.PCF(7, 1), want, want * 1e-12);
    EXPECT_DOUBLE_EQ(a->tables.hist.RNEAR(1), 0.06);
  }
}

TEST(PCFcalc, EntriesWithoutCountsAndFewBoxes) {
  auto a = twoSpecies(10, 10, 10.0);
  Histograms& h = a->tables.hist;
  h.RNEAR.fill(3.5);
  FakeConsole con;
  // Nothing counted: mode 0 starts again from 100000.
  PCFcalc(1, 0, a->run, a->mc, a->settings, a->tables, con);
  PCFcalc(4, 1, a->run, a->mc, a->settings, a->tables, con);  // mode 1 keeps what was there
  EXPECT_EQ(h.RNEAR(1), 100000.0);
  EXPECT_EQ(h.RNEAR(4), 3.5);

  a->tables.pcf.PCF.fill(7.0);
  h.IHIST(1, 2) = 5;
  h.NRCUT(2) = 1;  // below 2: nothing is evaluated
  PCFcalc(2, 0, a->run, a->mc, a->settings, a->tables, con);
  EXPECT_EQ(h.RNEAR(2), 100000.0);
  EXPECT_EQ(a->tables.pcf.PCF(2, 2), 7.0);
  EXPECT_EQ(con.pauses, 0);  // the evaluation of all entries pauses, not each entry
}

TEST(PCFcalc, ZeroDensityStops) {
  struct Case {
    int n1, n2, entry;
    double edge;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 10, 2, 10, {"Error! RHO is zero.  <---- NION( 1) = 0"}},  // entry 2 = (2, 1)
      {0, 10, 4, 10, {"Error! RHO is zero.  <---- NION( 1) = 0"}},
      {10, 0, 2, 10, {"Error! RHO is zero.  <---- NION( 2) = 0"}},
      {10, 0, 3, 10, {"Error! RHO is zero.  <---- NION( 2) = 0", " <---- NION( 2) = 0"}},
      {2, 2, 2, 1.0e4, {"Error! RHO is zero. "}},  // no species empty: the box is too large
  };
  for (const Case& c : cases) {
    auto a = twoSpecies(c.n1, c.n2, c.edge);
    a->tables.hist.IHIST(3, 2) = 1;
    a->tables.hist.IHIST(3, 3) = 1;
    a->tables.pcf.PCF.fill(7.0);
    a->tables.pcf.RCN.fill(7.0);
    FakeConsole con;
    try {
      PCFcalc(c.entry, 0, a->run, a->mc, a->settings, a->tables, con);
      ADD_FAILURE() << "no stop for " << c.n1 << "," << c.n2 << " entry " << c.entry;
    } catch (const Stop& s) {
      EXPECT_EQ(s.code, "9898");
      EXPECT_TRUE(s.error);
    }
    std::vector<std::string> want = {"NRECRD(2)          1"};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(con.lines, want) << c.n1 << "," << c.n2 << " entry " << c.entry;
    EXPECT_EQ(a->tables.pcf.PCF(3, c.entry), 7.0);
    EXPECT_EQ(a->tables.pcf.RCN(3, c.entry), 7.0);
  }
}

TEST(PCFall, EveryEntryOnceInOrder) {
  auto a = twoSpecies(10, 10, 10.0, 3);
  a->tables.hist.IHIST(3, 2) = 1;
  a->tables.hist.RNEAR(4) = 42.0;
  FakeConsole con;
  PCFall(*a, con, Stamp{});  // ISOURCE 0: no files
  // One pause, after the last entry's line; then the first shells of the
  // three first-kind entries (title, heading and one line each).
  ASSERT_EQ(con.lines.size(), 5u + 2u + 1u + 3u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(con.lines[k], "NRECRD(2)          3");
  EXPECT_EQ(con.lines[4], "<pause:" + std::string(kPausePrompt) + ">");
  EXPECT_EQ(con.lines[5].rfind(" First coordination shell", 0), 0u);
  EXPECT_EQ(con.lines[8], " Na-Na   no pairs counted");
  EXPECT_EQ(con.lines[9], " Cl-Na   no clear first peak");  // one pair is no shell
  EXPECT_EQ(con.pauses, 1);
  EXPECT_EQ(a->tables.hist.RNEAR(1), 100000.0);
  EXPECT_EQ(a->tables.hist.RNEAR(2), 0.02);
  EXPECT_EQ(a->tables.hist.RNEAR(4), 0.02);  // mode 1 still sets it when g(r) shows a pair
  EXPECT_DOUBLE_EQ(a->tables.pcf.RCN(5, 4), 1.0 / 30);
}

// ---------------------------------------------------------------- cell volume

TEST(CellVolume, ObliqueCellsUseTheParallelepiped) {
  struct Case {
    double cell[6];
  } cases[] = {
      {{10, 11, 12, 0, 0, 0}},
      {{10, 11, 12, 0.0005, -0.001, 0.001}},  // within the tolerance: a b c
      {{10, 11, 12, 0.2, -0.3, 0.1}},
      {{7, 9, 13, 0.5, 0.5, 0.5}},
  };
  for (const Case& c : cases) {
    auto r = std::make_unique<md::RunRecord>();
    for (int k = 1; k <= 6; ++k) r->CELL(k) = c.cell[k - 1];
    // Independently: the determinant of the three edge vectors.
    const double a = c.cell[0], b = c.cell[1], cc = c.cell[2];
    const bool oblique = std::fabs(c.cell[3]) > 0.001 || std::fabs(c.cell[4]) > 0.001 ||
                         std::fabs(c.cell[5]) > 0.001;
    double want = a * b * cc;
    if (oblique) {
      const double ca = c.cell[3], cb = c.cell[4], cg = c.cell[5];
      const double sg = std::sqrt(1 - cg * cg);
      const double A[3] = {a, 0, 0};
      const double B[3] = {b * cg, b * sg, 0};
      const double cx = cc * cb, cy = cc * (ca - cb * cg) / sg;
      const double Cv[3] = {cx, cy, std::sqrt(cc * cc - cx * cx - cy * cy)};
      want = A[0] * (B[1] * Cv[2] - B[2] * Cv[1]) - A[1] * (B[0] * Cv[2] - B[2] * Cv[0]) +
             A[2] * (B[0] * Cv[1] - B[1] * Cv[0]);
    }
    EXPECT_NEAR(cellVolume(*r), want, want * 1e-12);
    if (!oblique) {
      EXPECT_EQ(cellVolume(*r), a * b * cc);
    }
  }
}

// An ideal gas in a sheared cell: g(r) must tend to 1. With V = a b c it
// would settle near sqrt(1 - ...) = 0.80 instead.
TEST(PCFall, IdealGasInAnObliqueCellTendsToOne) {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  md::RunRecord& r = a->run;
  const int n = 2500;
  r.NSPEC = 2;
  r.ELMT(1) = "Na  ";
  r.ELMT(2) = "Cl  ";
  r.NION(1) = r.NION(2) = n;
  r.ISPAN(1, 1) = 1;
  r.ISPAN(2, 1) = n;
  r.ISPAN(1, 2) = n + 1;
  r.ISPAN(2, 2) = 2 * n;
  const double cell[6] = {
      34, 36, 38, std::cos(70 * M_PI / 180), std::cos(100 * M_PI / 180), std::cos(65 * M_PI / 180)};
  for (int k = 1; k <= 6; ++k) r.CELL(k) = cell[k - 1];
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  for (int i = 1; i <= 2 * n; ++i)
    for (int k = 1; k <= 3; ++k) r.XYZ(k, i) = uni(rng);
  FakeConsole con;
  pairTable(PairTableStep::Build, r, a->tables.pairs, con);
  a->tables.hist.NRCUT(2) = a->settings.NRPT;
  a->tables.hist.IHIST.fill(0);
  generalHistogram(r, a->tables.hist, con);
  PCFall(*a, con, Stamp{});
  // Distances 6..9 A lie well inside the cell's inscribed sphere, where the
  // fractional minimum image is the true one.
  for (int p = 1; p <= 4; ++p) {
    double sum = 0;
    for (int i = 601; i <= 900; ++i) sum += a->tables.pcf.PCF(i, p);
    EXPECT_NEAR(sum / 300, 1.0, 0.02) << "entry " << p;
  }
  const double shape = cellVolume(r) / (cell[0] * cell[1] * cell[2]);
  EXPECT_LT(shape, 0.85);  // the fault this guards against is large here
}

}  // namespace
}  // namespace korb::analyzer
