// Unwrapping wrapped frames by the nearest image of each step.
#include "transport/unwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace korb::transport {
namespace {

// Atoms drifting through an oblique cell for hundreds of frames, crossing
// its faces many times: wrapped back into the cell frame by frame, then
// unwrapped, they follow their true paths (to rounding).
TEST(Unwrap, ManyCrossingsOfAnObliqueCell) {
  const lattice::Cell cell = lattice::cellFromParameters(9, 10, 11, 75, 95, 110);
  const int atoms = 20, frames = 400;
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> truth(3 * atoms), velocity(3 * atoms);
  for (int k = 0; k < 3 * atoms; ++k) truth[k] = 20 * u(rng), velocity[k] = 1.2 * u(rng);
  Unwrapper unwrap;
  std::vector<double> wrapped(3 * atoms), out(3 * atoms), first;
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < atoms; ++i) {
      double s[3];
      lattice::fractional(cell, &truth[3 * i], s);  // into [0, 1)
      for (int a = 0; a < 3; ++a)
        wrapped[3 * i + a] = s[0] * cell.h[0][a] + s[1] * cell.h[1][a] + s[2] * cell.h[2][a];
    }
    int atom = -1;
    double step = 0, limit = 0;
    ASSERT_TRUE(unwrap.next(cell, wrapped.data(), atoms, out.data(), &atom, &step, &limit)) << f;
    if (f == 0) first = out;
    for (int k = 0; k < 3 * atoms; ++k) {
      // The path from the first frame: the true displacement.
      ASSERT_NEAR(out[k] - first[k], f * velocity[k], 1e-8) << "frame " << f << " coordinate " << k;
    }
    for (int k = 0; k < 3 * atoms; ++k) truth[k] += velocity[k];
  }
}

// A step longer than a third of the smallest width is refused, naming it.
TEST(Unwrap, StepTooLargeIsRefused) {
  const lattice::Cell cell = lattice::cellFromParameters(12, 12, 12, 90, 90, 90);
  Unwrapper unwrap;
  std::vector<double> a = {1, 1, 1, 5, 5, 5}, b = {1.5, 1, 1, 9.5, 5, 5}, out(6);
  int atom = -1;
  double step = 0, limit = 0;
  ASSERT_TRUE(unwrap.next(cell, a.data(), 2, out.data(), &atom, &step, &limit));
  EXPECT_FALSE(unwrap.next(cell, b.data(), 2, out.data(), &atom, &step, &limit));
  EXPECT_EQ(atom, 1);
  EXPECT_NEAR(step, 4.5, 1e-12);
  EXPECT_NEAR(limit, 4.0, 1e-12);
}

// A growing cell (NPT): an atom at fixed scaled coordinates does not move
// at all; each step's scaled displacement is mapped with the new cell.
TEST(Unwrap, ChangingCellMovesOnlyWhatMovesInIt) {
  Unwrapper unwrap;
  std::vector<double> out(3);
  int atom = -1;
  double step = 0, limit = 0;
  const double s[3] = {0.25, 0.5, 0.75};
  std::vector<double> path;
  for (int f = 0; f < 5; ++f) {
    const double edge = 10 + f;
    const lattice::Cell cell = lattice::cellFromParameters(edge, edge, edge, 90, 90, 90);
    const double sx = s[0] + 0.01 * f;  // moves 1 % of the cell a frame along x
    const double x[3] = {sx * edge, s[1] * edge, s[2] * edge};
    ASSERT_TRUE(unwrap.next(cell, x, 1, out.data(), &atom, &step, &limit));
    path.push_back(out[0]);
  }
  // x: 2.5, then + 0.01 * 11, + 0.01 * 12, ...
  EXPECT_DOUBLE_EQ(path[0], 2.5);
  for (int f = 1; f < 5; ++f) EXPECT_NEAR(path[f] - path[f - 1], 0.01 * (10 + f), 1e-12) << f;
}

}  // namespace
}  // namespace korb::transport
