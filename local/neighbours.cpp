#include "local/neighbours.h"

#include <algorithm>
#include <cmath>

namespace korb::local {

namespace {

// The widths of the cell across its three pairs of faces (lower triangular:
// a along x, b in the xy plane).
void widthsOf(const lattice::Cell& c, double w[3]) {
  const auto& h = c.h;
  const double v = c.volume();
  const double bc = std::sqrt(std::pow(h[1][1] * h[2][2], 2) + std::pow(h[1][0] * h[2][2], 2) +
                              std::pow(h[1][0] * h[2][1] - h[1][1] * h[2][0], 2));
  const double ac = h[0][0] * std::sqrt(h[2][1] * h[2][1] + h[2][2] * h[2][2]);
  w[0] = v / bc;
  w[1] = v / ac;
  w[2] = h[2][2];
}

}  // namespace

double NeighbourSearch::mostCut(const lattice::Cell& cell) {
  return 0.5 * lattice::smallestWidth(lattice::reduceLattice(cell).cell);
}

bool NeighbourSearch::build(const lattice::Cell& cell, const double* xyz, int atoms, double cut) {
  const lattice::Orientation o = lattice::reduceLattice(cell);
  if (!(cut > 0) || !(cut <= 0.5 * lattice::smallestWidth(o.cell))) return false;
  cell_ = o.cell;
  cutSq_ = cut * cut;
  double w[3];
  widthsOf(cell_, w);
  // Cells at least a cut-off wide, so that every neighbour lies in the 27
  // around an atom's own; fewer than three on an axis are taken as one,
  // whose images then stand for the cells on either side.
  for (int a = 0; a < 3; ++a) {
    n_[a] = static_cast<int>(std::min(std::floor(w[a] / cut), 1000.0));
    if (n_[a] < 3) n_[a] = 1;
  }
  const int cells = n_[0] * n_[1] * n_[2];
  frac_.resize(3 * static_cast<std::size_t>(atoms));
  cellOf_.resize(static_cast<std::size_t>(atoms));
  start_.assign(static_cast<std::size_t>(cells) + 1, 0);
  for (int i = 0; i < atoms; ++i) {
    double x[3] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    if (!o.identity) {
      double y[3];
      for (int r = 0; r < 3; ++r)
        y[r] = o.rotation[r][0] * x[0] + o.rotation[r][1] * x[1] + o.rotation[r][2] * x[2];
      std::copy(y, y + 3, x);
    }
    double* s = &frac_[3 * static_cast<std::size_t>(i)];
    lattice::fractional(cell_, x, s);
    int c[3];
    for (int a = 0; a < 3; ++a) c[a] = std::min(n_[a] - 1, static_cast<int>(s[a] * n_[a]));
    cellOf_[i] = c[0] + n_[0] * (c[1] + n_[1] * c[2]);
    ++start_[cellOf_[i] + 1];
  }
  for (int k = 0; k < cells; ++k) start_[k + 1] += start_[k];
  order_.resize(static_cast<std::size_t>(atoms));
  std::vector<int> fill(start_.begin(), start_.end() - 1);
  for (int i = 0; i < atoms; ++i) order_[fill[cellOf_[i]]++] = i;
  return true;
}

void NeighbourSearch::of(int i, std::vector<Neighbour>& out) const {
  out.clear();
  const auto& h = cell_.h;
  const double* si = &frac_[3 * static_cast<std::size_t>(i)];
  int home = cellOf_[i];
  const int c0 = home % n_[0], c1 = (home / n_[0]) % n_[1], c2 = home / (n_[0] * n_[1]);
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // The neighbour cell and the whole cells its image is moved by.
        const int x = c0 + dx, y = c1 + dy, z = c2 + dz;
        const int wx = x < 0 ? -1 : x >= n_[0] ? 1 : 0;
        const int wy = y < 0 ? -1 : y >= n_[1] ? 1 : 0;
        const int wz = z < 0 ? -1 : z >= n_[2] ? 1 : 0;
        const int cell = (x - wx * n_[0]) + n_[0] * ((y - wy * n_[1]) + n_[1] * (z - wz * n_[2]));
        for (int k = start_[cell]; k < start_[cell + 1]; ++k) {
          const int j = order_[k];
          if (j == i && wx == 0 && wy == 0 && wz == 0) continue;
          const double* sj = &frac_[3 * static_cast<std::size_t>(j)];
          const double f0 = sj[0] + wx - si[0], f1 = sj[1] + wy - si[1], f2 = sj[2] + wz - si[2];
          const double d0 = f0 * h[0][0] + f1 * h[1][0] + f2 * h[2][0];
          const double d1 = f1 * h[1][1] + f2 * h[2][1];
          const double d2 = f2 * h[2][2];
          const double rr = d0 * d0 + d1 * d1 + d2 * d2;
          if (!(rr < cutSq_)) continue;
          out.push_back({j, {d0, d1, d2}, std::sqrt(rr)});
        }
      }
}

}  // namespace korb::local
