// The diffusive window and the slope over it.
#include "transport/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korb::transport {
namespace {

// Ballistic at first (msd ~ t^2), then diffusive (msd ~ t), then a noisy
// tail: the window is the diffusive part, and its slope is 6 D.
TEST(Fit, WindowIsTheDiffusivePart) {
  std::vector<double> msd(200);
  const double sixD = 0.6;
  for (int m = 0; m < 200; ++m) {
    const double t = m;
    // t^2 / (10 + t): ballistic below t = 10, then towards t - 10.
    msd[m] = m < 150 ? sixD * t * t / (10 + t) : sixD * t * (1 + 0.3 * std::sin(m));
  }
  const auto w = diffusiveWindow(msd);
  ASSERT_TRUE(w.has_value());
  // The log-log slope of 0.6 t^2 / (10 + t) is (20 + t) / (10 + t): 1.1
  // at t = 90; the noise starts at 150.
  EXPECT_NEAR(w->first, 90, 1);
  EXPECT_NEAR(w->last, 148, 1);
  // msd = 0.6 t^2 / (10 + t) approaches 0.6 (t - 10): slope near 0.6.
  EXPECT_NEAR(slopeOver(msd, *w, 1.0), sixD, 0.03);
}

// Straight lines come back exactly; a curve that never turns diffusive,
// or too short a run, gives no window.
TEST(Fit, ExactLinesAndNoWindow) {
  std::vector<double> line(50), ballistic(50), flat(50, 2.0);
  for (int m = 0; m < 50; ++m) line[m] = 1.5 + 0.25 * m, ballistic[m] = 0.1 * m * m;
  EXPECT_NEAR(slopeOver(line, {3, 40}, 0.5), 0.5, 1e-12);
  EXPECT_FALSE(diffusiveWindow(ballistic).has_value());
  EXPECT_FALSE(diffusiveWindow(flat).has_value());
  EXPECT_FALSE(diffusiveWindow(std::vector<double>(4, 1.0)).has_value());
}

}  // namespace
}  // namespace korb::transport
