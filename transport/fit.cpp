/*
 * Finds the lags over which a curve grows in proportion to time, and fits a line's slope there.
 */
#include "transport/fit.h"

#include <cmath>

namespace korb::transport {

std::optional<Window> diffusiveWindow(const std::vector<double>& msd, int least) {
  std::optional<Window> best;
  int runStart = -1;
  const int n = static_cast<int>(msd.size());
  auto close = [&](int end) {  // the run [runStart, end)
    if (runStart < 0) return;
    if (end - runStart >= least && (!best || end - 1 - runStart > best->last - best->first))
      best = Window{runStart, end - 1};
    runStart = -1;
  };
  // Starts at 2 because lag 0 has no logarithm.
  for (int m = 2; m + 1 < n; ++m) {
    const double a = msd[static_cast<std::size_t>(m - 1)], b = msd[static_cast<std::size_t>(m + 1)];
    // A rise from 2 at lag 2 to 4 at lag 4 gives slope 1. A value of 0 or less gives slope 0,
    // which ends the run.
    const double slope = a > 0 && b > 0 ? std::log(b / a) / std::log((m + 1.0) / (m - 1.0)) : 0.0;
    const bool diffusive = slope >= 0.9 && slope <= 1.1;
    if (diffusive && runStart < 0) runStart = m;
    if (!diffusive) close(m);
  }
  // Closes a run still open at the last tested lag, n - 2.
  close(n - 1);
  return best;
}

double slopeOver(const std::vector<double>& y, const Window& w, double dt) {
  double n = 0, st = 0, sy = 0, stt = 0, sty = 0;
  for (int m = w.first; m <= w.last; ++m) {
    const double t = m * dt, v = y[static_cast<std::size_t>(m)];
    n += 1, st += t, sy += v, stt += t * t, sty += t * v;
  }
  // Needs at least two lags and a nonzero dt, or the divisor is 0.
  return (n * sty - st * sy) / (n * stt - st * st);
}

}  // namespace korb::transport
