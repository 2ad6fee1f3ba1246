// The first-shell search on its own, on tables made here from known
// curves: the grids both programs hand it (the analyzer's rows of 0.001 nm
// from r = 0, korb-rdf's bin centres of dr / 10 nm), what it reports when
// there is no shell to find, and the smoothing it searches on.
#include "shell/first_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace korb::shell {
namespace {

// A table as the programs evaluate it: rows of `step` nm, the row's radius
// at its bin's start (the analyzer) or its centre (korb-rdf); the pairs a
// row holds for a curve g(r) at `density` pairs per nm^3 (Poisson noise
// unless seed < 0), and g and the running coordination number worked out
// from those counts.
struct Table {
  std::vector<double> r, g, cn, counts;
  ShellRows rows() const {
    return {r.data(), g.data(), cn.data(), counts.data(), static_cast<int>(r.size())};
  }
  // The row whose radius is r (rows are reported by their radius).
  int rowOf(double radius) const {
    return static_cast<int>(std::find(r.begin(), r.end(), radius) - r.begin());
  }
};

struct Grid {
  double step;  // nm
  bool centred;
  double rmax = 1.0;  // nm
};

template <class Shape>
Table tableOf(const Shape& shape, const Grid& grid, double density, int seed, double atoms = 500) {
  Table t;
  std::mt19937 gen(static_cast<unsigned>(seed < 0 ? 1 : seed));
  const int n = static_cast<int>(std::lround(grid.rmax / grid.step));
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double lo = k * grid.step, hi = lo + grid.step;
    const double r = grid.centred ? lo + 0.5 * grid.step : lo;
    const double shell = 4.0 / 3.0 * std::numbers::pi * (hi * hi * hi - lo * lo * lo);
    const double mean = shape(r) * density * shell;
    double pairs = mean;
    if (seed >= 0 && mean > 0) pairs = std::poisson_distribution<long>(mean)(gen);
    sum += pairs;
    t.r.push_back(r);
    t.counts.push_back(pairs);
    t.g.push_back(pairs / (density * shell));
    t.cn.push_back(sum / atoms);
  }
  return t;
}

double gauss(double r, double at, double width) {
  return std::exp(-0.5 * (r - at) * (r - at) / (width * width));
}

// An unlike pair of a molten salt: nothing below 0.24 nm, a first peak of
// about 3 near 0.31 nm, a shallow trough near 0.47 nm, a second peak.
double molten(double r) {
  if (r < 0.24) return 0;
  const double core = 1 - std::exp(-std::pow((r - 0.24) / 0.025, 2));
  return core * (1 + 2.2 * gauss(r, 0.31, 0.028) - 0.6 * gauss(r, 0.47, 0.055) +
                 0.3 * gauss(r, 0.64, 0.06));
}

// Where a curve has its first peak and the lowest point after it (before
// `before`), by a dense scan of the curve itself.
struct Extremes {
  double rPeak = 0, gPeak = 0, rMin = 0, gMin = 1e9;
};
template <class Shape>
Extremes extremesOf(const Shape& shape, double from, double before) {
  Extremes e;
  double r = from;
  for (; r < before && shape(r) >= e.gPeak; r += 1e-5) e.rPeak = r, e.gPeak = shape(r);
  for (; r < before; r += 1e-5)
    if (shape(r) < e.gMin) e.rMin = r, e.gMin = shape(r);
  return e;
}

// The shell of the same curve on every grid the programs use, with and
// without the noise of the counts: the peak within a row of the curve's
// own, the minimum within a row or two (it is broad and shallow), the
// coordination number the table's own at the row reported, and the radii
// those of rows (korb-rdf finds its columns by them).
TEST(ShellSearch, FoundOnEveryGridTheProgramsUse) {
  const Extremes want = extremesOf(molten, 0.25, 0.6);
  ASSERT_NEAR(want.rPeak, 0.31, 0.01);
  ASSERT_NEAR(want.rMin, 0.47, 0.02);
  struct Case {
    std::string name;
    Grid grid;
    double density;  // pairs per nm^3 at g = 1
    int seed;
  };
  const Case cases[] = {
      {"analyzer rows, exact", {0.001, false}, 7400, -1},
      {"korb-rdf dr 0.05 A, exact", {0.005, true}, 7400, -1},
      {"korb-rdf dr 0.1 A, exact", {0.01, true}, 7400, -1},
      {"korb-rdf dr 0.02 A, exact", {0.002, true}, 7400, -1},
      // Twenty frames of a thousand ions counted into one table.
      {"korb-rdf dr 0.05 A, twenty frames", {0.005, true}, 20 * 7400, 7},
      {"korb-rdf dr 0.1 A, twenty frames", {0.01, true}, 20 * 7400, 8},
      {"analyzer rows, twenty snapshots", {0.001, false}, 20 * 7400, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table t = tableOf(molten, c.grid, c.density, c.seed);
    const ShellResult s = firstShell(t.rows());
    ASSERT_EQ(s.kind, ShellResult::Found);
    // Counting noise moves the extremes by a few thousandths of a nm more.
    const double slack = c.seed < 0 ? 0.002 : 0.006;
    const double step = c.grid.step;
    EXPECT_NEAR(s.rPeak, want.rPeak, step + slack);
    EXPECT_NEAR(s.gPeak, want.gPeak, 0.1 * want.gPeak);  // smoothing lowers it a little
    EXPECT_NEAR(s.rMin, want.rMin, 2 * step + slack + 0.004);
    EXPECT_NEAR(s.gMin, want.gMin, 0.05);
    const int peakRow = t.rowOf(s.rPeak), minRow = t.rowOf(s.rMin);
    ASSERT_LT(peakRow, static_cast<int>(t.r.size())) << "r_peak is no row's radius";
    ASSERT_LT(minRow, static_cast<int>(t.r.size())) << "r_min is no row's radius";
    EXPECT_EQ(s.cnMin, t.cn[minRow]);
    EXPECT_LT(s.gMin, s.gPeak);
  }
}

// The first shell is the first peak, not the highest: a second peak that
// rises above the first (a like pair whose second neighbours are packed
// closer than its first) leaves the shell where it was.
TEST(ShellSearch, FirstPeakEvenWhenALaterOneIsTaller) {
  const auto twoPeaks = [](double r) {
    if (r < 0.22) return 0.0;
    const double core = 1 - std::exp(-std::pow((r - 0.22) / 0.02, 2));
    return core * (1 + 1.2 * gauss(r, 0.28, 0.025) - 0.8 * gauss(r, 0.40, 0.03) +
                   2.5 * gauss(r, 0.52, 0.03));
  };
  const Extremes want = extremesOf(twoPeaks, 0.23, 0.46);
  for (const Grid grid : {Grid{0.001, false}, Grid{0.005, true}}) {
    const Table t = tableOf(twoPeaks, grid, 7400, -1);
    const ShellResult s = firstShell(t.rows());
    ASSERT_EQ(s.kind, ShellResult::Found) << grid.step;
    EXPECT_NEAR(s.rPeak, want.rPeak, grid.step + 0.002) << grid.step;
    EXPECT_NEAR(s.rMin, want.rMin, 2 * grid.step + 0.004) << grid.step;
    EXPECT_EQ(s.cnMin, t.cn[t.rowOf(s.rMin)]) << grid.step;
  }
}

// Tables with no first shell say which part is missing; a table that ends
// before g rises again never reports its last row as the minimum.
TEST(ShellSearch, SaysWhatIsMissing) {
  const auto nothing = [](double) { return 0.0; };
  const auto ideal = [](double r) { return r < 0.1 ? 0.0 : 1.0; };
  // Climbs to 1.5 and stays there: no fall, so no peak.
  const auto plateau = [](double r) { return r < 0.25 ? 0.0 : 1.5 * (1 - gauss(r, 0.25, 0.03)); };
  // Climbs all the way to the end of the table.
  const auto climbing = [](double r) { return r < 0.2 ? 0.0 : 2.0 * (r - 0.2) / 0.8; };
  // Falls from its peak to 1 and stays there.
  const auto noSecondShell = [](double r) {
    return r < 0.22 ? 0.0 : (1 - gauss(r, 0.22, 0.03)) + 1.8 * gauss(r, 0.3, 0.03);
  };
  struct Case {
    std::string name;
    double (*shape)(double);
    Grid grid;
    double density;
    int seed;
    ShellResult::Kind want;
  };
  const Case cases[] = {
      {"nothing counted", nothing, {0.005, true}, 7400, 1, ShellResult::NoPairs},
      {"ideal gas with the noise of twenty frames",
       ideal,
       {0.005, true},
       20 * 7400,
       2,
       ShellResult::NoPeak},
      {"ideal gas, a handful of pairs a row", ideal, {0.001, false}, 30, 3, ShellResult::NoPeak},
      {"a rise to a plateau", plateau, {0.005, true}, 7400, -1, ShellResult::NoPeak},
      {"a rise to the end of the table", climbing, {0.005, true}, 7400, -1, ShellResult::NoPeak},
      // Some three pairs up to the trough: a peak of three pairs is no shell.
      {"a clear curve of three pairs", molten, {0.005, true}, 6, -1, ShellResult::NoPeak},
      {"a peak without a second shell",
       noSecondShell,
       {0.005, true},
       7400,
       -1,
       ShellResult::NoMinimum},
      {"the same, counted with noise",
       noSecondShell,
       {0.001, false},
       20 * 7400,
       4,
       ShellResult::NoMinimum},
      // rmax inside the first trough: g still falls at the last row.
      {"a table ending in the trough",
       molten,
       {0.005, true, 0.45},
       7400,
       -1,
       ShellResult::NoMinimum},
      {"the same on the analyzer's rows",
       molten,
       {0.001, false, 0.45},
       7400,
       -1,
       ShellResult::NoMinimum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Table t = tableOf(c.shape, c.grid, c.density, c.seed);
    const ShellResult s = firstShell(t.rows());
    EXPECT_EQ(s.kind, c.want);
    if (c.want == ShellResult::NoMinimum) {
      // The peak was found all the same.
      const Extremes e = extremesOf(c.shape, 0.23, c.grid.rmax);
      EXPECT_NEAR(s.rPeak, e.rPeak, c.grid.step + 0.003);
    }
  }
}

// The search takes its distances from the rows' radii, wherever the
// first counted row lies: the same curve moved out by 0.2 nm (200 more
// empty rows on the analyzer's grid, 40 on korb-rdf's) moves its shell by
// 0.2 nm.
TEST(ShellSearch, ShiftedCurveShiftsTheShell) {
  const auto shifted = [](double r) { return molten(r - 0.2); };
  for (const Grid grid : {Grid{0.001, false, 1.2}, Grid{0.005, true, 1.2}}) {
    const ShellResult near = firstShell(tableOf(molten, grid, 7400, -1).rows());
    const ShellResult far = firstShell(tableOf(shifted, grid, 7400, -1).rows());
    ASSERT_EQ(near.kind, ShellResult::Found) << grid.step;
    ASSERT_EQ(far.kind, ShellResult::Found) << grid.step;
    EXPECT_NEAR(far.rPeak - near.rPeak, 0.2, grid.step + 1e-9) << grid.step;
    EXPECT_NEAR(far.rMin - near.rMin, 0.2, 2 * grid.step + 1e-9) << grid.step;
  }
}

// ---------------------------------------------------------------- smoothing

// At the ends the kernel is normalised over the rows that exist: the first
// row of a straight line becomes its mean under the half of the Gaussian
// that lies on the table, not a value pulled towards zero by rows that are
// not there (nor the row itself, as a mirrored table would give). Over rows
// j = 0, 1, ... that mean lies sum j w_j / sum w_j = (sigma^2 - 1/12) /
// (sigma sqrt(pi / 2) + 1/2) rows inwards (Euler-Maclaurin; the next terms
// are below 0.001 row). The last row the same the other way.
TEST(ShellSmoothing, EndsAreMeansOverTheRowsThatExist) {
  const int n = 300;
  const double slope = 0.5;
  std::vector<double> line(n);
  for (int k = 0; k < n; ++k) line[k] = 10 + slope * k;
  for (const double sigma : {3.0, 8.0}) {
    const double rows =
        (sigma * sigma - 1.0 / 12) / (sigma * std::sqrt(std::numbers::pi / 2) + 0.5);
    const double inwards = slope * rows;
    EXPECT_NEAR(smoothedAt(line.data(), n, 0, sigma), line[0] + inwards, 0.005) << sigma;
    EXPECT_NEAR(smoothedAt(line.data(), n, n - 1, sigma), line[n - 1] - inwards, 0.005) << sigma;
    EXPECT_NEAR(smoothedAt(line.data(), n, n / 2, sigma), line[n / 2], 1e-9) << sigma;
  }
}

// The kernel is a Gaussian of sigma rows: a Gaussian of width w smoothed
// with it is a Gaussian of width sqrt(w^2 + sigma^2), whose top is lower by
// w / sqrt(w^2 + sigma^2) (of 8 rows smoothed with 6: 0.8).
TEST(ShellSmoothing, GaussianOfSigmaRows) {
  const int n = 201, mid = 100;
  for (const double w : {8.0, 15.0}) {
    std::vector<double> peak(n);
    for (int k = 0; k < n; ++k) peak[k] = gauss(k, mid, w);
    for (const double sigma : {2.0, 6.0, 12.0}) {
      const double wide = std::sqrt(w * w + sigma * sigma);
      EXPECT_NEAR(smoothedAt(peak.data(), n, mid, sigma), w / wide, 2e-3) << w << " " << sigma;
      EXPECT_NEAR(smoothedAt(peak.data(), n, mid + 10, sigma), w / wide * gauss(10, 0, wide), 2e-3)
          << w << " " << sigma;
    }
  }
}

// No width leaves every row as it is; a table of one row is that row.
TEST(ShellSmoothing, NoWidthAndSingleRowLeaveValues) {
  const std::vector<double> y = {3, -1, 7.5, 2};
  for (const double sigma : {0.0, -1.0})
    for (int k = 0; k < 4; ++k) EXPECT_EQ(smoothedAt(y.data(), 4, k, sigma), y[k]) << sigma;
  EXPECT_DOUBLE_EQ(smoothedAt(y.data(), 1, 0, 5.0), 3.0);
}

}  // namespace
}  // namespace korb::shell
