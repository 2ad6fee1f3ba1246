// The most compact cell of a lattice: the same lattice (its cell's volume
// and its points) however its cell was written, left alone when already
// compact, and the count over its images the same as over the cell given.
#include "lattice/lattice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "count/count.h"

namespace {

using korb::lattice::Cell;
using korb::lattice::reduceLattice;
using V = std::array<double, 3>;

Cell cellOf(V a, V b, V c) {
  Cell cell;
  cell.h = {a, b, c};
  return cell;
}

// Whether x is a whole-number combination of the rows of `cell`.
bool inLattice(const V& x, const Cell& cell) {
  const auto& h = cell.h;
  const double sc = x[2] / h[2][2];
  const double sb = (x[1] - sc * h[2][1]) / h[1][1];
  const double sa = (x[0] - sb * h[1][0] - sc * h[2][0]) / h[0][0];
  for (double s : {sa, sb, sc})
    if (std::fabs(s - std::round(s)) > 1e-6) return false;
  return true;
}

TEST(ReduceLattice, CompactCellsComeBackBitForBit) {
  for (const Cell& c :
       {cellOf({25, 0, 0}, {0, 25, 0}, {0, 0, 25}), cellOf({10, 0, 0}, {-4.9, 9, 0}, {3, -2, 8}),
        cellOf({12.5, 0, 0}, {6.25, 10.8, 0}, {6.25, 3.6, 10.2})}) {
    const auto o = reduceLattice(c);
    EXPECT_TRUE(o.identity);
    EXPECT_EQ(o.cell.h, c.h);
  }
}

TEST(ReduceLattice, TiltsOfManyEdgesGiveTheCompactCellBack) {
  const Cell compact = cellOf({25, 0, 0}, {3, 24, 0}, {-5, 7, 22});
  // b + 10^5 a, c + 3 b - 7 a: the LAMMPS tilts of the same lattice.
  V b = compact.h[1], c = compact.h[2];
  for (int k = 0; k < 3; ++k) {
    b[k] += 1e5 * compact.h[0][k];
    c[k] += 3 * compact.h[1][k] - 7 * compact.h[0][k];
  }
  const auto o = reduceLattice(cellOf(compact.h[0], b, c));
  EXPECT_TRUE(o.identity);  // the tilts alone: nothing turns
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(o.cell.h[r][k], compact.h[r][k], 1e-9) << r << k;
}

// A lattice whose first edge is not among its shortest vectors: the
// shortest basis is turned into the convention, and counting the turned
// positions in it gives the plain loop's counts over the cell as given.
TEST(ReduceLattice, AShorterBasisIsTurnedAndCountsTheSame) {
  const Cell given = cellOf({9, 0, 0}, {4.4, 1.7, 0}, {2.1, 0.6, 6.5});
  const auto o = reduceLattice(given);
  ASSERT_FALSE(o.identity);
  EXPECT_NEAR(o.cell.volume(), given.volume(), 1e-9 * given.volume());
  EXPECT_GT(korb::lattice::smallestWidth(o.cell), 1.5 * korb::lattice::smallestWidth(given));
  // Each new edge, turned back, is a point of the given lattice.
  for (int r = 0; r < 3; ++r) {
    V back{};
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) back[k] += o.rotation[j][k] * o.cell.h[r][j];
    EXPECT_TRUE(inLattice(back, given)) << r;
  }
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> xyz, turned;
  for (int p = 0; p < 40; ++p) {
    const double s[3] = {u(random), u(random), u(random)};
    V x{};
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) x[k] += s[r] * given.h[r][k];
    for (int k = 0; k < 3; ++k) {
      xyz.push_back(x[k]);
      turned.push_back(o.rotation[k][0] * x[0] + o.rotation[k][1] * x[1] + o.rotation[k][2] * x[2]);
    }
  }
  korb::count::Points pts, pturned;
  pts.kinds = {{0, 15}, {15, 40}};
  pturned.kinds = pts.kinds;
  pts.xyz = xyz.data();
  pturned.xyz = turned.data();
  korb::count::Cell a, b;
  a.h = given.h;
  b.h = o.cell.h;
  korb::count::Counter counter;
  korb::count::Columns ref, got;
  counter.imagesReference(pts, a, 20.0, 100, ref);  // 0.05 A up to 5 A
  ASSERT_TRUE(counter.images(pturned, b, 20.0, 100, 2, got));
  std::int64_t total = 0;
  for (std::int64_t v : ref.counts) total += v;
  EXPECT_GT(total, 0);
  EXPECT_EQ(got.counts, ref.counts);
}

}  // namespace
