// Neighbour lists, bond angles and coordination distributions against loops
// over every atom and every image, and on lattices whose angles are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "local/neighbours.h"
#include "local/tables.h"
#include "traj/reader.h"

namespace korb::local {
namespace {

// Compares the neighbour search and the angle and coordination histograms with slow loops over
// atoms and images, then with two lattices whose answers follow from geometry. A system holds its
// cell, a flat array of three coordinates per atom and one kind index per atom. The loops first
// gather an atom's neighbours, then count from that list with strict cuts. Histograms are integers
// and must match exactly, also when more than one thread counts the frame.
struct System {
  lattice::Cell cell;
  std::vector<double> xyz;
  std::vector<std::uint16_t> kind;
  int atoms() const { return static_cast<int>(kind.size()); }
};

// Random atoms of two kinds in a cell of the given lengths and angles.
System randomSystem(double a, double b, double c, double alpha, double beta, double gamma,
                    int atoms, unsigned seed) {
  System s;
  s.cell = lattice::cellFromParameters(a, b, c, alpha, beta, gamma);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-0.3, 1.3);  // some outside the cell
  const auto& h = s.cell.h;
  for (int i = 0; i < atoms; ++i) {
    const double f[3] = {u(gen), u(gen), u(gen)};
    for (int k = 0; k < 3; ++k) s.xyz.push_back(f[0] * h[0][k] + f[1] * h[1][k] + f[2] * h[2][k]);
    s.kind.push_back(static_cast<std::uint16_t>(i % 2));
  }
  return s;
}

// Every image of atom j within `cut` of atom i, by brute force over images.
std::vector<Neighbour> bruteNeighbours(const System& s, int i, double cut) {
  std::vector<Neighbour> out;
  const auto& h = s.cell.h;
  // Three cells each way are enough: fractional coordinates run from -0.3 to 1.3, so two atoms
  // differ by at most 1.6 cells, and a cut adds less than 0.75 even in the most skewed shape (3.0
  // over a width of 12 sin 160 = 4.10). A shift of 3 or more therefore lies out of reach.
  for (int j = 0; j < s.atoms(); ++j)
    for (int x = -3; x <= 3; ++x)
      for (int y = -3; y <= 3; ++y)
        for (int z = -3; z <= 3; ++z) {
          // Only the atom at its own place is left out; a shifted image of itself would count like
          // any other.
          if (j == i && x == 0 && y == 0 && z == 0) continue;
          double d[3];
          for (int k = 0; k < 3; ++k)
            d[k] = s.xyz[3 * j + k] - s.xyz[3 * i + k] + x * h[0][k] + y * h[1][k] + z * h[2][k];
          const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
          if (r < cut) out.push_back({j, {d[0], d[1], d[2]}, r});
        }
  return out;
}

// Makes two lists comparable whatever their order. Distances are rounded to 1e-9, since the same
// image reached by different sums can differ in the last bits; an image listed twice still shows
// as an extra entry.
std::vector<std::pair<int, long long>> key(const std::vector<Neighbour>& v) {
  std::vector<std::pair<int, long long>> k;
  for (const Neighbour& n : v) k.push_back({n.atom, std::llround(n.r * 1e9)});
  std::sort(k.begin(), k.end());
  return k;
}

struct Shape {
  std::string name;
  double a, b, c, alpha, beta, gamma;
  double cut;
};

// The cuts press against half the cell width: 3.4 in an edge of 7, 3.9 in a thickness of 8. The
// last cell is only 4.10 wide along a as given, too narrow for a cut of 3.0; replacing b by b + 2a
// describes the same lattice with widths above 10.
const Shape kShapes[] = {
    {"cube, many cells", 20, 20, 20, 90, 90, 90, 3.0},
    {"cube, one cell an axis", 7, 7, 7, 90, 90, 90, 3.4},
    {"triclinic", 18, 15, 16, 70, 100, 115, 3.5},
    {"thin slab", 30, 30, 8, 90, 90, 90, 3.9},
    {"skewed cell that reduces", 12, 30, 12, 90, 90, 160, 3.0},
};

// The lists hold what a loop over every atom and image finds, each once.
TEST(Neighbours, EveryImageWithinTheCutOnce) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.name);
    const System s = randomSystem(sh.a, sh.b, sh.c, sh.alpha, sh.beta, sh.gamma, 90, 3);
    NeighbourSearch search;
    ASSERT_TRUE(search.build(s.cell, s.xyz.data(), s.kind.data(), s.atoms(), 2, sh.cut));
    std::vector<Neighbour> got;
    // The inner call runs first, being an argument of the outer one, and its result tells where
    // kind 1 starts. The outer result is the full length, so resize drops what a longer list of an
    // earlier atom left behind.
    for (int i = 0; i < s.atoms(); ++i) {
      // Both kinds, one after the other into the same list.
      got.resize(static_cast<std::size_t>(search.of(i, 1, got, search.of(i, 0, got))));
      ASSERT_EQ(key(got), key(bruteNeighbours(s, i, sh.cut))) << "atom " << i;
    }
  }
}

TEST(Neighbours, CutBeyondHalfTheWidthIsRefused) {
  const System s = randomSystem(10, 10, 10, 90, 90, 90, 10, 1);
  NeighbourSearch search;
  // Half the edge of 10 is itself still accepted, 5.01 is not, and a cut of zero is refused rather
  // than giving empty lists.
  EXPECT_TRUE(search.build(s.cell, s.xyz.data(), s.kind.data(), s.atoms(), 2, 5.0));
  EXPECT_FALSE(search.build(s.cell, s.xyz.data(), s.kind.data(), s.atoms(), 2, 5.01));
  EXPECT_FALSE(search.build(s.cell, s.xyz.data(), s.kind.data(), s.atoms(), 2, 0.0));
  EXPECT_DOUBLE_EQ(NeighbourSearch::mostCut(s.cell), 5.0);
}

// Angle and coordination histograms against a brute-force triplet loop on
// the same random systems: like and unlike end kinds, several threads.
TEST(LocalTables, EqualToABruteForceTripletLoop) {
  for (const Shape& sh : kShapes) {
    SCOPED_TRACE(sh.name);
    const System s = randomSystem(sh.a, sh.b, sh.c, sh.alpha, sh.beta, sh.gamma, 90, 5);
    Request setup;
    // 36 bins over 180 degrees are 5 degrees each; the divisor 5.0 and the last index 35 below
    // must change with this.
    setup.angleBins = 36;
    // The middle index is the centre atom. The first triplet has like ends, the second unlike ends
    // with a shorter cut on one side, so mixing up the two cuts would show.
    setup.triplets = {{0, 1, 0, sh.cut, sh.cut}, {0, 1, 1, sh.cut, 0.8 * sh.cut}};
    setup.pairs = {{1, 0, sh.cut}, {0, 0, 0.7 * sh.cut}};
    FrameCounts want;
    want.angles.assign(2, std::vector<std::int64_t>(36, 0));
    want.cn.assign(2, {});
    for (int i = 0; i < s.atoms(); ++i) {
      // One list to sh.cut serves every triplet and pair, so no cut in the request may exceed it.
      const auto near = bruteNeighbours(s, i, sh.cut);
      for (std::size_t p = 0; p < setup.pairs.size(); ++p) {
        const CnPair& cp = setup.pairs[p];
        if (s.kind[i] != cp.a) continue;
        std::size_t n = 0;
        for (const auto& nb : near) n += s.kind[nb.atom] == cp.b && nb.r < cp.cut;
        // The table is only as long as the largest count met: a first atom with 3 neighbours makes
        // four entries and puts 1 in the last. The comparison thus checks the length too.
        if (want.cn[p].size() <= n) want.cn[p].resize(n + 1, 0);
        ++want.cn[p][n];
      }
      for (std::size_t t = 0; t < setup.triplets.size(); ++t) {
        const Triplet& tr = setup.triplets[t];
        if (s.kind[i] != tr.b) continue;
        // Both orders of a pair are tried because either neighbour may be the one of kind a. With
        // unlike ends only one order passes the kind tests.
        for (std::size_t p = 0; p < near.size(); ++p)
          for (std::size_t q = 0; q < near.size(); ++q) {
            if (p == q) continue;
            const auto &u = near[p], &v = near[q];
            if (s.kind[u.atom] != tr.a || !(u.r < tr.cutBA)) continue;
            if (s.kind[v.atom] != tr.c || !(v.r < tr.cutBC)) continue;
            if (tr.a == tr.c && q < p) continue;  // like ends: each pair once
            const double theta = angleOf(u.d, v.d);
            // 92 degrees goes to bin 18; exactly 180 would give 36, one past the end, and is held
            // in bin 35.
            ++want.angles[t][std::min<std::size_t>(35, static_cast<std::size_t>(theta / 5.0))];
          }
      }
    }
    for (int threads : {1, 3}) {
      FrameCounts got;
      ASSERT_TRUE(countFrame(setup, s.cell, s.xyz.data(), s.kind.data(), s.atoms(), threads, got));
      EXPECT_EQ(got.angles, want.angles) << threads;
      EXPECT_EQ(got.cn, want.cn) << threads;
    }
  }
}

// Rock salt: each ion has six of the other at a/2, the angles between them
// 90 degrees (twelve pairs) and 180 (three); diamond: four neighbours at
// the tetrahedral angle, 109.47 degrees.
TEST(LocalTables, LatticeAnglesAreExact) {
  System salt;
  const double a = 5.64;
  salt.cell = lattice::cellFromParameters(3 * a, 3 * a, 3 * a, 90, 90, 90);
  // Six sites an axis at a spacing of a/2 fill the three cells, 216 ions in all. The parity of x +
  // y + z gives nearest sites opposite kinds.
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 6; ++y)
      for (int z = 0; z < 6; ++z) {
        salt.xyz.insert(salt.xyz.end(), {x * a / 2, y * a / 2, z * a / 2});
        salt.kind.push_back(static_cast<std::uint16_t>((x + y + z) % 2));
      }
  Request setup;
  // 0.6 a lies between the nearest distance, 0.5 a, and the next one, 0.707 a.
  setup.triplets = {{1, 0, 1, 0.6 * a, 0.6 * a}};
  setup.pairs = {{0, 1, 0.6 * a}};
  FrameCounts got;
  ASSERT_TRUE(
      countFrame(setup, salt.cell, salt.xyz.data(), salt.kind.data(), salt.atoms(), 2, got));
  const long long centres = salt.atoms() / 2;
  std::vector<std::int64_t> want(180, 0);
  // Six neighbours make 15 pairs: 3 opposite and 12 at right angles. Bins are one degree wide, so
  // a right angle computed a hair under 90 would land in bin 89 and fail; 180 belongs to the last
  // bin.
  want[90] = 12 * centres;
  want[179] = 3 * centres;
  EXPECT_EQ(got.angles[0], want);
  ASSERT_EQ(got.cn[0].size(), 7u);
  EXPECT_EQ(got.cn[0][6], centres);

  System diamond;
  const double d = 5.43;
  diamond.cell = lattice::cellFromParameters(2 * d, 2 * d, 2 * d, 90, 90, 90);
  const double basis[8][3] = {{0, 0, 0},       {0, .5, .5},     {.5, 0, .5},     {.5, .5, 0},
                              {.25, .25, .25}, {.25, .75, .75}, {.75, .25, .75}, {.75, .75, .25}};
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      for (int z = 0; z < 2; ++z)
        for (const auto& b : basis) {
          diamond.xyz.insert(diamond.xyz.end(), {(x + b[0]) * d, (y + b[1]) * d, (z + b[2]) * d});
          diamond.kind.push_back(0);
        }
  Request tetra;
  // Nearest neighbours are 5.43 * sqrt(3) / 4 = 2.35 apart and the next ones 3.84, so 2.6 takes in
  // just the first four.
  tetra.triplets = {{0, 0, 0, 2.6, 2.6}};
  tetra.pairs = {{0, 0, 2.6}};
  // got still holds the salt's tables; the exact totals below also show that they were replaced,
  // not added to.
  ASSERT_TRUE(countFrame(tetra, diamond.cell, diamond.xyz.data(), diamond.kind.data(),
                         diamond.atoms(), 2, got));
  // Four neighbours make six pairs, all in the bin from 109 to 110. The sum over all bins then
  // proves that no other bin was touched.
  EXPECT_EQ(got.angles[0][109], 6 * diamond.atoms());
  EXPECT_EQ(std::accumulate(got.angles[0].begin(), got.angles[0].end(), std::int64_t{0}),
            6 * diamond.atoms());
  EXPECT_EQ(got.cn[0], (std::vector<std::int64_t>{0, 0, 0, 0, diamond.atoms()}));
}

// A frame LAMMPS wrote (the bundled KCl melt, a cube of 34.4 A): the
// histograms equal those of a loop over every pair in its minimum image.
TEST(LocalTables, LammpsMeltAgainstEveryPair) {
  auto reader = traj::openTrajectory(std::string(KORB_EXAMPLES) + "/kcl_traj.lammpstrj.gz",
                                     traj::Format::Auto, {});
  traj::Frame f;
  ASSERT_TRUE(reader->next(f));
  const int n = static_cast<int>(f.atoms());
  const double L = f.cell.h[0][0];
  // The loop below wraps each axis by the one length L, which needs a cube.
  ASSERT_DOUBLE_EQ(f.cell.h[1][1], L);
  Request req;
  req.triplets = {{1, 0, 1, 4.6, 4.6}, {0, 1, 0, 4.6, 4.6}, {1, 0, 0, 4.6, 6.0}};
  req.pairs = {{0, 1, 4.6}};
  FrameCounts want;
  want.angles.assign(3, std::vector<std::int64_t>(180, 0));
  want.cn.assign(1, {});
  std::vector<std::vector<Neighbour>> near(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (i == j) continue;
      double d[3];
      for (int k = 0; k < 3; ++k) {
        d[k] = f.xyz[3 * j + k] - f.xyz[3 * i + k];
        // Takes off the nearest whole number of edges: with L = 34.4 a difference of 30 becomes
        // -4.4. One image per pair is enough because the cuts are far below L / 2.
        d[k] -= L * std::round(d[k] / L);
      }
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      // 6.0 is the largest cut in the request; a larger one there needs a larger one here, or the
      // reference misses neighbours.
      if (r < 6.0) near[i].push_back({j, {d[0], d[1], d[2]}, r});
    }
  for (int i = 0; i < n; ++i) {
    if (f.kind[i] == 0) {
      std::size_t c = 0;
      for (const auto& v : near[i]) c += f.kind[v.atom] == 1 && v.r < 4.6;
      if (want.cn[0].size() <= c) want.cn[0].resize(c + 1, 0);
      ++want.cn[0][c];
    }
    for (std::size_t t = 0; t < req.triplets.size(); ++t) {
      const Triplet& tr = req.triplets[t];
      if (f.kind[i] != tr.b) continue;
      for (std::size_t p = 0; p < near[i].size(); ++p)
        for (std::size_t q = 0; q < near[i].size(); ++q) {
          const auto &u = near[i][p], &v = near[i][q];
          if (p == q || f.kind[u.atom] != tr.a || !(u.r < tr.cutBA)) continue;
          if (f.kind[v.atom] != tr.c || !(v.r < tr.cutBC) || (tr.a == tr.c && q < p)) continue;
          ++want.angles[t][std::min<std::size_t>(179, static_cast<std::size_t>(angleOf(u.d, v.d)))];
        }
    }
  }
  FrameCounts got;
  ASSERT_TRUE(countFrame(req, f.cell, f.xyz.data(), f.kind.data(), n, 2, got));
  EXPECT_EQ(got.angles, want.angles);
  EXPECT_EQ(got.cn, want.cn);
  // Two empty histograms would also be equal, so the frame must yield a good number of angles.
  EXPECT_GT(std::accumulate(got.angles[0].begin(), got.angles[0].end(), std::int64_t{0}), 5000);
}

}  // namespace
}  // namespace korb::local
