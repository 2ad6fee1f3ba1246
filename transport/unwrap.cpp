/*
 * Adds each frame's nearest-image displacement to a running position per atom, so the output does
 * not jump at cell faces. Each call takes differences from the scaled positions kept by the one
 * before, so frames must come in time order with the same atoms.
 */
#include "transport/unwrap.h"

#include <algorithm>
#include <cmath>

namespace korb::transport {

bool Unwrapper::next(const lattice::Cell& cell, const double* xyz, int atoms, double* out,
                     int* atom, double* step, double* limit) {
  const auto n = static_cast<std::size_t>(atoms);
  std::vector<double> scaled(3 * n);
  for (std::size_t i = 0; i < n; ++i) lattice::fractional(cell, xyz + 3 * i, &scaled[3 * i]);
  if (!started_) {
    current_.assign(xyz, xyz + 3 * n);
    scaled_ = std::move(scaled);
    started_ = true;
    std::copy(current_.begin(), current_.end(), out);
    return true;
  }
  const auto& h = cell.h;
  const double most = lattice::smallestWidth(cell) / 3;
  for (std::size_t i = 0; i < n; ++i) {
    double d[3];
    for (int a = 0; a < 3; ++a) {
      d[a] = scaled[3 * i + a] - scaled_[3 * i + a];
      // A move from 0.95 to 0.05 gives -0.9, which rounds to -1 and leaves 0.1.
      d[a] -= std::round(d[a]);
    }
    const double dx = d[0] * h[0][0] + d[1] * h[1][0] + d[2] * h[2][0];
    const double dy = d[1] * h[1][1] + d[2] * h[2][1];
    const double dz = d[2] * h[2][2];
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN length is refused too.
    if (!(length <= most)) {
      *atom = static_cast<int>(i);
      *step = length;
      *limit = most;
      return false;
    }
    current_[3 * i] += dx;
    current_[3 * i + 1] += dy;
    current_[3 * i + 2] += dz;
  }
  scaled_ = std::move(scaled);
  std::copy(current_.begin(), current_.end(), out);
  return true;
}

}  // namespace korb::transport
