// The count over every periodic image: each kernel against the plain loop
// over all pairs and images, bit for bit, and both against a count made
// here from the cell vectors alone.
#include "count/count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace korb::count {
namespace {

struct System {
  std::vector<double> xyz;
  Points points;
  Cell cell;
};

// `counts` points per kind at random fractional positions in `spread`
// cells (1: inside the cell; more: unwrapped positions around it).
System randomSystem(const std::vector<int>& counts, const Cell& cell, double spread,
                    unsigned seed) {
  System s;
  s.cell = cell;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uni(0.5 - spread / 2, 0.5 + spread / 2);
  int next = 0;
  for (int n : counts) {
    s.points.kinds.push_back({next, next + n});
    for (int p = 0; p < n; ++p) {
      const double f[3] = {uni(rng), uni(rng), uni(rng)};
      for (int k = 0; k < 3; ++k)
        s.xyz.push_back(f[0] * cell.h[0][k] + f[1] * cell.h[1][k] + f[2] * cell.h[2][k]);
    }
    next += n;
  }
  s.points.xyz = s.xyz.data();
  return s;
}

Cell cellOf(double ax, double bx, double by, double cx, double cy, double cz) {
  Cell c;
  c.h = {{{ax, 0, 0}, {bx, by, 0}, {cx, cy, cz}}};
  return c;
}

// Independent of the engine: every pair and every lattice vector n a + m b
// + l c up to a generous range, the distance straight from the positions.
Columns bruteForce(const System& s, double spread, double dr, int boxes) {
  Columns out;
  const int nk = static_cast<int>(s.points.kinds.size());
  out.reset(nk * (nk + 1) / 2, boxes);
  // Positions spread over `spread` cells differ by less than that many:
  // beyond rmax / (smallest width) + spread cells no image comes closer.
  const auto& h = s.cell.h;
  const double volume = h[0][0] * h[1][1] * h[2][2];
  double widest = 0;
  for (int u = 0; u < 3; ++u) {
    const int v = (u + 1) % 3, w = (u + 2) % 3;
    const double x = h[v][1] * h[w][2] - h[v][2] * h[w][1],
                 y = h[v][2] * h[w][0] - h[v][0] * h[w][2],
                 z = h[v][0] * h[w][1] - h[v][1] * h[w][0];
    widest = std::max(widest, std::sqrt(x * x + y * y + z * z));
  }
  const int range =
      static_cast<int>(std::ceil(boxes * dr / (volume / widest)) + std::ceil(spread)) + 1;
  for (int i = 0; i < nk; ++i)
    for (int j = 0; j <= i; ++j) {
      std::int64_t* col = out.column(pairColumn(i, j));
      for (int p = s.points.kinds[i].begin; p < s.points.kinds[i].end; ++p)
        for (int q = s.points.kinds[j].begin; q < s.points.kinds[j].end; ++q) {
          if (p == q) continue;
          for (int n = -range; n <= range; ++n)
            for (int m = -range; m <= range; ++m)
              for (int l = -range; l <= range; ++l) {
                double d2 = 0;
                for (int k = 0; k < 3; ++k) {
                  const double d =
                      s.xyz[3 * q + k] - s.xyz[3 * p + k] + n * h[0][k] + m * h[1][k] + l * h[2][k];
                  d2 += d * d;
                }
                const double r = std::sqrt(d2);
                if (r < boxes * dr) ++col[static_cast<int>(r / dr)];
              }
        }
    }
  return out;
}

int differences(const Columns& a, const Columns& b) {
  if (a.counts.size() != b.counts.size()) return -1;
  int n = 0;
  for (std::size_t k = 0; k < a.counts.size(); ++k) n += a.counts[k] != b.counts[k];
  return n;
}

struct Case {
  std::string name;
  std::vector<int> counts;
  Cell cell;
  double spread;
  double rmax;
  bool beyondNearest;  // rmax exceeds half the smallest width
  bool cellsRepeat;    // the cell list meets a cell in more than one image
};

const Case kCases[] = {
    {"cube, rmax beyond half the edge",
     {120, 100},
     cellOf(12, 0, 12, 0, 0, 12),
     1,
     9.5,
     true,
     true},
    {"triclinic, rmax beyond half the cell",
     {100, 60, 40},
     cellOf(13, 4.0, 11, -3.0, 2.5, 12),
     1,
     10,
     true,
     true},
    {"triclinic, unwrapped positions",
     {100, 80},
     cellOf(11, -3.5, 12, 2.0, -4.0, 10),
     3,
     8,
     true,
     true},
    {"large cell, nearest images only",
     {150, 150},
     cellOf(30, 5, 28, -4, 3, 29),
     1,
     10,
     false,
     false},
    {"cell far below rmax", {3, 2}, cellOf(3.1, 0.7, 2.9, 0.4, -0.5, 3.3), 1, 9, true, true},
};

// The plain loop over every pair and image counts what a count made here
// from the cell vectors alone counts. The count here goes through every
// lattice vector of a generous cube for every pair, so the systems are a
// fifth of the cases' (at least three points a kind): the same cells,
// spreads and radii, and still several points of every kind, like and
// unlike kinds, in several images.
TEST(Images, PlainLoopCountsEveryImage) {
  const double dr = 0.05;
  for (const Case& c : kCases) {
    std::vector<int> counts = c.counts;
    for (int& n : counts) n = std::max(std::min(n, 3), n / 5);
    const System s = randomSystem(counts, c.cell, c.spread, 17);
    const int boxes = static_cast<int>(std::lround(c.rmax / dr));
    Counter counter;
    Columns ref;
    counter.imagesReference(s.points, s.cell, 1 / dr, boxes, ref);
    EXPECT_EQ(differences(ref, bruteForce(s, c.spread, dr, boxes)), 0) << c.name;
    std::int64_t total = 0;
    for (std::int64_t v : ref.counts) total += v;
    EXPECT_GT(total, 0) << c.name;
    EXPECT_EQ(imagesBeyondNearest(s.cell, c.rmax), c.beyondNearest) << c.name;
  }
}

// Every kernel (plain, 256- and 512-bit), on one and on three threads,
// with the cells it chooses and with two across the cut-off (the grids
// the cases were made for: cells that repeat as neighbours or not), gives
// the plain loop's counts bit for bit.
class ImagesKernel : public testing::TestWithParam<Kernel> {};

TEST_P(ImagesKernel, CountsWhatThePlainLoopCounts) {
  if (!kernelAvailable(GetParam())) GTEST_SKIP() << "the processor lacks this kernel";
  const double dr = 0.05;
  for (const Case& c : kCases) {
    const System s = randomSystem(c.counts, c.cell, c.spread, 29);
    const int boxes = static_cast<int>(std::lround(c.rmax / dr));
    Counter counter;
    Columns ref;
    counter.imagesReference(s.points, s.cell, 1 / dr, boxes, ref);
    counter.setKernel(GetParam());
    for (int perCutoff : {0, 2}) {
      counter.setCellsPerCutoff(perCutoff);
      for (int threads : {1, 3}) {
        Columns got;
        counter.images(s.points, s.cell, 1 / dr, boxes, threads, got);
        EXPECT_EQ(differences(ref, got), 0)
            << c.name << ", threads " << threads << ", cells " << perCutoff;
        EXPECT_EQ(counter.stats().beyondNearest, c.beyondNearest) << c.name;
        if (perCutoff == 2) {
          EXPECT_EQ(counter.stats().cellsRepeat, c.cellsRepeat) << c.name;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ImagesKernel,
                         testing::Values(Kernel::Plain, Kernel::Avx2, Kernel::Avx512),
                         [](const auto& tc) {
                           switch (tc.param) {
                             case Kernel::Plain:
                               return std::string("Plain");
                             case Kernel::Avx2:
                               return std::string("Avx2");
                             default:
                               return std::string("Avx512");
                           }
                         });

// Two points in a cube of edge 3: A at the origin, B at (1.5, 0, 0). B's
// images at 1.5 (two of them) and at sqrt(1.5^2 + 3^2) = 3.354 (eight);
// A's own images (at 3) are never counted, so A-A is empty.
TEST(Images, OwnImagesAreNeverCounted) {
  std::vector<double> xyz = {0, 0, 0, 1.5, 0, 0};
  Points pts;
  pts.xyz = xyz.data();
  pts.kinds = {{0, 1}, {1, 2}};
  const Cell cell = cellOf(3, 0, 3, 0, 0, 3);
  Counter counter;
  for (Kernel k : {Kernel::Plain, Kernel::Best}) {
    counter.setKernel(k);
    Columns got;
    counter.images(pts, cell, 2.0, 7, 2, got);  // boxes of 0.5 up to 3.5
    const std::vector<std::int64_t> ab = {0, 0, 0, 2, 0, 0, 8};
    for (int b = 0; b < 7; ++b) {
      EXPECT_EQ(got.column(pairColumn(0, 0))[b], 0) << "A-A box " << b;
      EXPECT_EQ(got.column(pairColumn(1, 0))[b], ab[b]) << "A-B box " << b;
      EXPECT_EQ(got.column(pairColumn(1, 1))[b], 0) << "B-B box " << b;
    }
  }
}

// Every pair of a system taken off again leaves nothing, in every box and
// on every kernel: the nearest image's distance is the count's own, bit
// for bit (a pair on a box edge taken off its neighbour box would leave
// +1 and -1). Positions on a grid of half boxes put many pairs exactly on
// box edges; random ones in an oblique cell test the images. Only some of
// the pairs taken off leaves the count of the others.
TEST(Images, PairsTakenOffLeaveTheCountWithoutThem) {
  System grid;
  grid.cell = cellOf(8, 0, 8, 0, 0, 8);
  for (int k = 0; k < 3; ++k) grid.points.kinds.push_back({10 * k, 10 * k + 10});
  for (int p = 0; p < 30; ++p)
    grid.xyz.insert(grid.xyz.end(), {0.5 * (p % 7), 0.5 * ((3 * p) % 5) - 4.0, 0.25 * p});
  grid.points.xyz = grid.xyz.data();
  const double spread = 1.6;
  const System oblique = randomSystem({12, 9, 15}, cellOf(9, 2.5, 8.5, -1.5, 3, 9.5), spread, 17);
  for (const System* s : {static_cast<const System*>(&grid), &oblique}) {
    const int n = s->points.kinds.back().end;
    std::vector<std::array<int, 2>> all, some;
    for (int p = 0; p < n; ++p)
      for (int q = p + 1; q < n; ++q) {
        all.push_back({p, q});
        if ((p + q) % 3 == 0) some.push_back({p, q});
      }
    for (Kernel k : {Kernel::Plain, Kernel::Best}) {
      Counter counter;
      counter.setKernel(k);
      Columns got;
      ASSERT_TRUE(counter.images(s->points, s->cell, 4.0, 14, 2, got));  // boxes of 0.25 to 3.5
      std::int64_t total = 0;
      for (std::int64_t v : got.counts) total += v;
      EXPECT_GT(total, 100);
      counter.takeOffNearest(s->points, s->cell, 4.0, 14, all, got);
      for (std::int64_t v : got.counts) ASSERT_EQ(v, 0);
    }
  }
  // Some pairs off, in the oblique cell: the brute-force count less each
  // of those pairs' nearest image, found here from the raw positions.
  const System& s = oblique;
  std::vector<std::array<int, 2>> some;
  Columns want = bruteForce(s, spread, 0.25, 14);
  std::vector<int> kindOf;
  for (int k = 0; k < 3; ++k)
    for (int p = s.points.kinds[k].begin; p < s.points.kinds[k].end; ++p) kindOf.push_back(k);
  const auto& h = s.cell.h;
  for (int p = 0; p < static_cast<int>(kindOf.size()); ++p)
    for (int q = p + 1; q < static_cast<int>(kindOf.size()); ++q) {
      if ((p + q) % 3 != 0) continue;
      some.push_back({p, q});
      double best = 1e300;
      for (int a = -4; a <= 4; ++a)
        for (int b = -4; b <= 4; ++b)
          for (int c = -4; c <= 4; ++c) {
            double d2 = 0;
            for (int x = 0; x < 3; ++x) {
              const double d =
                  s.xyz[3 * q + x] - s.xyz[3 * p + x] + a * h[0][x] + b * h[1][x] + c * h[2][x];
              d2 += d * d;
            }
            best = std::min(best, d2);
          }
      const double v = 4.0 * std::sqrt(best);
      if (v < 14)
        want.column(pairColumn(kindOf[p], kindOf[q]))[static_cast<int>(v)] -=
            kindOf[p] == kindOf[q] ? 2 : 1;
    }
  Counter counter;
  Columns got;
  ASSERT_TRUE(counter.images(s.points, s.cell, 4.0, 14, 3, got));
  counter.takeOffNearest(s.points, s.cell, 4.0, 14, some, got);
  EXPECT_EQ(differences(want, got), 0);
}

}  // namespace
}  // namespace korb::count
