// Diffusion coefficients from a mean squared displacement: the slope of a
// straight line over a window of lags where the motion is diffusive.
#pragma once

#include <optional>
#include <vector>

namespace korb::transport {

// Lags [first, last] (inclusive) of a curve sampled at lags 0, 1, 2, ...
struct Window {
  int first = 0, last = 0;
};

// The window chosen when none is given: the longest run of lags whose
// log-log slope, d ln msd / d ln t from the lags either side, stays within
// 0.9 .. 1.1 (diffusive: msd grows as t), of at least `least` lags; the
// earliest of equal runs. None where the curve never settles so long.
std::optional<Window> diffusiveWindow(const std::vector<double>& msd, int least = 5);

// The least-squares line y = a + b t through the points of lags in the
// window, t = lag times dt: its slope b.
double slopeOver(const std::vector<double>& y, const Window& w, double dt);

}  // namespace korb::transport
