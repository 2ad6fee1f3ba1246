// SRFcalc: the fast count against the plain all-pairs loop on generated
// atoms and sites, the orthogonal distances whatever angles the run record
// holds, the records it writes, and the distance beyond box 50020.
#include "analyzer/srfcalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

// expectCells tells whether the fast count should report that it used its cells. The counts also
// fix the number of kinds: {400, 1, 200} means three kinds and 601 points.
struct Case {
  std::string name;
  std::vector<int> counts;  // points per kind
  double box[3];
  int boxes;
  enum { Uniform, Faces, Outside, Clustered } where = Uniform;
  bool expectCells = true;
};

// Positions of `total` points into xyz (three a point).
void positions(double* xyz, int total, const Case& c, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  std::uniform_int_distribution<int> grid(0, 8);
  for (int i = 0; i < 3 * total; ++i) {
    double v = uni(rng);
    // Both ends of grid occur, and 0 and 1.0 are the same place in a periodic box. Separations of
    // exactly zero or half an edge can arise, so ties must fall alike in both counts.
    if (c.where == Case::Faces) v = grid(rng) / 8.0;
    // Reaches from -1.5 to 2.5, so differences of several cells must be folded back.
    if (c.where == Case::Outside) v = -1.5 + 4.0 * v;
    // In the 900 A box this spread is 1.8 A an axis, at most 3.12 A across, so every pair falls
    // within the 1001 boxes.
    if (c.where == Case::Clustered) v = 0.3 + 0.002 * v;
    xyz[i] = v;
  }
}

// Boxes are 0.01 A wide, so box 50020 is at 500.2 A. The farthest a nearest image can lie is half
// the diagonal: about 362 A for 450 x 420 x 380, but 779 A for the 900 A cube, hence no cells
// there.
const Case kCases[] = {
    {"atoms", {300, 250}, {30, 32, 34}, 1001},
    {"sites, 801 boxes", {400, 300, 200}, {28, 28, 28}, 801},
    {"a kind of one point", {400, 1, 200}, {25, 25, 25}, 801},
    {"points on cell faces", {200, 150}, {16, 16, 16}, 1001, Case::Faces},
    {"coordinates outside 0..1", {250, 250}, {25, 25, 25}, 1001, Case::Outside},
    // Nearest pairs far beyond the boxes counted and beyond 100.04: SRFcalc
    // still reports them.
    {"sparse large box", {3, 4}, {450, 420, 380}, 1001},
    {"every box in use", {150, 150}, {220, 230, 240}, LTB},
    // A box whose diagonal could reach beyond box 50020: the plain loop
    // looks at every pair; here none is that far.
    {"huge box, clustered points", {60, 40}, {900, 900, 900}, 1001, Case::Clustered, false},
};

// Kinds take consecutive inclusive ranges from 1: {300, 250} gives 1..300 and 301..550. The set
// points into xyz, so the vector must outlive it.
PointSet pointsOf(const std::vector<double>& xyz, const std::vector<int>& counts) {
  PointSet ps;
  ps.xyz = xyz.data();
  ps.capacity = static_cast<int>(xyz.size() / 3);
  ps.kinds = static_cast<int>(counts.size());
  int next = 1;
  for (int k = 1; k <= ps.kinds; ++k) {
    ps.first[k] = next;
    ps.last[k] = next + counts[k - 1] - 1;
    next += counts[k - 1];
  }
  return ps;
}

TEST(SrfCount, SameAsThePlainLoop) {
  for (const Case& c : kCases) {
    int total = 0;
    for (int n : c.counts) total += n;
    std::vector<double> xyz(3 * static_cast<std::size_t>(total));
    positions(xyz.data(), total, c, 17u + static_cast<unsigned>(total));
    const PointSet ps = pointsOf(xyz, c.counts);
    auto ref = std::make_unique<Histograms>();
    auto fast = std::make_unique<Histograms>();
    ASSERT_TRUE(srfCountReference(ps, c.box[0], c.box[1], c.box[2], c.boxes, *ref, nullptr))
        << c.name;
    ASSERT_TRUE(srfCount(ps, c.box[0], c.box[1], c.box[2], c.boxes, *fast, nullptr)) << c.name;
    // Without this, a fast count that fell back to the plain loop would pass all the comparisons
    // below.
    EXPECT_EQ(lastCellStats(*fast).usedCells, c.expectCells) << c.name;
    // One column for each unordered pair of kinds: two kinds give 3, three give 6.
    const int n = ps.kinds * (ps.kinds + 1) / 2;
    long long counted = 0;
    for (int ip = 1; ip <= LCOL; ++ip)
      for (int k = 0; k <= LTB; ++k) {
        ASSERT_EQ(ref->IHIST(k, ip), fast->IHIST(k, ip))
            << c.name << " column " << ip << " box " << k;
        counted += ref->IHIST(k, ip);
        if (k > c.boxes) {
          ASSERT_EQ(ref->IHIST(k, ip), 0) << c.name;
        }
      }
    // Seven points in a box of 400 A have no pair within the boxes.
    EXPECT_EQ(counted > 0, c.name != "sparse large box") << c.name;
    // No tolerance: both routines must reach the same floating-point value.
    for (int ip = 1; ip <= n; ++ip) EXPECT_EQ(ref->RNEAR(ip), fast->RNEAR(ip)) << c.name << ip;
    if (c.name == "sparse large box") {
      EXPECT_GT(ref->RNEAR(1), 100.04);
    }
    if (c.name == "a kind of one point") {
      // Column 3 is kind 2 with itself; its single point has no partner, so the starting value
      // remains.
      EXPECT_EQ(ref->RNEAR(3), 100000.0);
    }
  }
}

// SRFcalc counts orthogonal distances: the angles an earlier snapshot left
// in the run record change nothing; and where every distance lies within
// 100.04 its histogram is that of the general routine on an orthogonal cell.
TEST(SrfCount, OrthogonalWhateverTheAngles) {
  auto run = std::make_unique<md::RunRecord>();
  run->NSPEC = 2;
  run->ELMT(1) = "Na  ";
  run->ELMT(2) = "Cl  ";
  run->ISPAN(1, 1) = 1;
  run->ISPAN(2, 1) = 300;
  run->ISPAN(1, 2) = 301;
  run->ISPAN(2, 2) = 500;
  // Edges of 28, 29 and 30 A: no nearest image is farther than about 25.1 A, so the 100.04 limit
  // plays no part.
  for (int k = 1; k <= 3; ++k) run->CELL(k) = 27.0 + k;
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  for (int a = 1; a <= 500; ++a)
    for (int k = 1; k <= 3; ++k) run->XYZ(k, a) = uni(rng);
  auto general = std::make_unique<Histograms>();
  general->NRCUT(2) = 1001;
  countPairsReference(*run, *general);

  // Set only after the general count, so that one is for the orthogonal cell.
  run->CELL(4) = 0.3;
  run->CELL(6) = -0.2;
  auto srf = std::make_unique<Histograms>();
  srf->NRCUT(2) = 1001;
  srf->IHIST(500, 1) = 77;  // SRFcalc clears the table itself
  FakeConsole con;
  ASSERT_TRUE(SRFcalcAtoms(*run, *srf, con));
  for (int ip = 1; ip <= 3; ++ip) {
    for (int k = 0; k <= LTB; ++k) ASSERT_EQ(general->IHIST(k, ip), srf->IHIST(k, ip)) << k;
    EXPECT_EQ(general->RNEAR(ip), srf->RNEAR(ip));
  }
}

// One K and two Cl atoms in a cube of edge a. Coordinates not set here are expected to be zero.
std::unique_ptr<md::RunRecord> pairInBox(double a, double x1, double x2) {
  auto run = std::make_unique<md::RunRecord>();
  run->NSPEC = 2;
  run->ELMT(1) = "K   ";
  run->ELMT(2) = "Cl  ";
  run->ISPAN(1, 1) = 1;
  run->ISPAN(2, 1) = 1;
  run->ISPAN(1, 2) = 2;
  run->ISPAN(2, 2) = 3;
  for (int k = 1; k <= 3; ++k) run->CELL(k) = a;
  run->XYZ(1, 1) = x1;
  run->XYZ(1, 2) = x2;
  run->XYZ(1, 3) = 0.5;
  run->XYZ(2, 3) = 0.5;
  return run;
}

TEST(Srfcalc, AtomVariantRecords) {
  // 0.125 and 0.875 in a = 8: d = 0.75 - 1 = -0.25, r = 2.0, box 200.
  auto run = pairInBox(8.0, 0.125, 0.875);
  auto h = std::make_unique<Histograms>();
  h->NRCUT(2) = 1001;
  FakeConsole con;
  ASSERT_TRUE(SRFcalcAtoms(*run, *h, con));
  // Column 2 is Cl-K. The second Cl atom lies at (4, 4, 0) A, 3 A and 4 A off from each other
  // atom, so Cl-Cl is 5.0. K-K has no pair: 100000.0 overflows its ten-character field and prints
  // as asterisks.
  EXPECT_EQ(h->IHIST(200, 2), 1);
  EXPECT_EQ(
      con.lines,
      (std::vector<std::string>{
          "                      8.0                     8.0                     8.0",
          "            2", "            1           2           1           3",
          "Elements pair_index", "   1   1      1", " 1 (K   -K   ) Distance min = **********",
          "   2   1      2", " 2 (Cl  -K   ) Distance min =    2.00000", "   2   2      3",
          " 3 (Cl  -Cl  ) Distance min =    5.00000"}));
}

TEST(Srfcalc, SiteVariantRecords) {
  auto run = pairInBox(8.0, 0.125, 0.875);
  auto sites = std::make_unique<md::SiteTables>();
  // Counts kinds, not sites: K has sites 1 and 2, Cl has site 3. Distances come from SXYZ, the box
  // and element names from the run record.
  sites->NSITE = 2;
  sites->SRANGE(1, 1) = 1;
  sites->SRANGE(2, 1) = 2;
  sites->SRANGE(1, 2) = 3;
  sites->SRANGE(2, 2) = 3;
  sites->SXYZ(1, 1) = 0.125;
  sites->SXYZ(1, 2) = 0.875;
  sites->SXYZ(1, 3) = 0.5;
  sites->SXYZ(2, 3) = 0.5;
  // Puts site 2 at (7, 4, 0) A. From site 1 at (1, 0, 0) the nearest image is 2 A and 4 A off, so
  // K-K is sqrt(20) = 4.47214, box 447. Cl at (4, 4, 0) is 5 A from site 1 but 3 A from site 2.
  sites->SXYZ(2, 2) = 0.5;
  auto h = std::make_unique<Histograms>();
  h->NRCUT(2) = 801;
  FakeConsole con;
  ASSERT_TRUE(SRFcalcSites(*sites, *run, *h, con));
  EXPECT_EQ(con.lines,
            (std::vector<std::string>{"Box    8.00000   8.00000   8.00000", "Site pair_index",
                                      " 1 (K -K ) Distance min =    4.47214",
                                      " 2 (Cl-K ) Distance min =    3.00000",
                                      " 3 (Cl-Cl) Distance min = **********"}));
  EXPECT_EQ(h->IHIST(447, 1), 1);
}

// A distance beyond box 50020: the error report, and no table half filled.
TEST(Srfcalc, DistanceBeyondTheLastBox) {
  struct Variant {
    bool sites;
    std::vector<std::string> report;
  };
  // Half of the 1200 A edge is 600 A, box 60000. K-K has already been reported when the first Cl-K
  // pair stops the count, so no further minimum follows.
  const Variant variants[] = {
      {false,
       {"Elements pair_index", "   1   1      1", " 1 (K   -K   ) Distance min = **********",
        "   2   1      2", "Error! at SRFcalc ...atom-atom distance is over the range",
        "atom (site) labels      2     1", "positions", " i1:    0.50000   0.00000   0.00000",
        " i2:    0.00000   0.00000   0.00000", " distance      :  600.00000",
        " histogram box :   60000", " box limit(LTB):   10004"}},
      {true,
       {"Site pair_index", " 1 (K -K ) Distance min = **********",
        "Error! at SRFcalc ...atom-atom distance is over the range",
        "atom (site) labels      2     1", "positions", "i1:   0.50000   0.00000   0.00000",
        "i2:   0.00000   0.00000   0.00000", " distance      :  600.00000",
        " histogram box :   60000", " box limit(LTB):   10004"}},
  };
  for (const Variant& v : variants) {
    auto run = pairInBox(1200.0, 0.0, 0.5);
    run->XYZ(1, 3) = 0.25;  // the Cl-Cl pair would be fine
    auto h = std::make_unique<Histograms>();
    h->NRCUT(2) = 1001;
    FakeConsole con;
    bool ok = true;
    if (v.sites) {
      auto sites = std::make_unique<md::SiteTables>();
      sites->NSITE = 2;
      sites->SRANGE(1, 1) = 1;
      sites->SRANGE(2, 1) = 1;
      sites->SRANGE(1, 2) = 2;
      sites->SRANGE(2, 2) = 3;
      // Same positions and ranges as the atoms, so both variants stop at the pair 2 and 1.
      for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 3; ++k) sites->SXYZ(k, i) = run->XYZ(k, i);
      ok = SRFcalcSites(*sites, *run, *h, con);
    } else {
      ok = SRFcalcAtoms(*run, *h, con);
    }
    EXPECT_FALSE(ok);
    std::vector<std::string> tail(con.lines.end() - static_cast<long>(v.report.size()),
                                  con.lines.end());
    EXPECT_EQ(tail, v.report) << v.sites;
    // After a failure the table must look as if nothing had been counted: empty boxes and the
    // no-pair distance.
    for (int ip = 1; ip <= 3; ++ip) {
      EXPECT_EQ(h->RNEAR(ip), 100000.0);
      for (int k = 0; k <= LTB; ++k) ASSERT_EQ(h->IHIST(k, ip), 0);
    }
  }
}

}  // namespace
}  // namespace korb::analyzer
