// The cell list: how the cell is cut into cells, how far a point's partners
// can lie, and the runs of partner slots around a home cell.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "count/detail.h"

namespace korb::count::detail {

namespace {
constexpr int kMaxAxisCells = 1024;  // cells along one axis
}

// The fractional half-widths h of the region |d_axis| <= h that holds every
// pair closer than `radius`: radius * sqrt((G^-1)_axis,axis) for the metric
// G of the distance formula.
bool reachOf(const Metric& m, double radius, double h[3]) {
  const double len[3] = {std::fabs(m.a), std::fabs(m.b), std::fabs(m.c)};
  for (double l : len)
    if (!(l > 0) || !std::isfinite(l)) return false;
  double diag[3] = {1, 1, 1};
  if (m.oblique) {
    const double ca = m.ca, cb = m.cb, cg = m.cg;
    if (!std::isfinite(ca) || !std::isfinite(cb) || !std::isfinite(cg)) return false;
    const double det = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    if (!(det > 1e-9)) return false;  // not a cell: the distance formula has no bound
    diag[0] = (1 - ca * ca) / det;
    diag[1] = (1 - cb * cb) / det;
    diag[2] = (1 - cg * cg) / det;
  }
  for (int a = 0; a < 3; ++a) {
    if (!(diag[a] > 0)) return false;
    // Generous margins: the computed distance differs from the exact one
    // by a few units of the last place; the margins are far above that.
    h[a] = radius * std::sqrt(diag[a]) / len[a] * (1 + 1e-9) + 1e-9;
    if (!std::isfinite(h[a])) return false;
  }
  return true;
}

// Smallest eigenvalue of the distance formula's matrix (squared distance =
// v' C v for the Cartesian-scaled minimum images v), lowered by a margin far
// above its rounding; 0 where no useful bound remains.
static double smallestEigenvalue(const Metric& m) {
  if (!m.oblique) return 1.0;
  // C = I + A, A with zero diagonal: A's eigenvalues solve t^3 - p t - q = 0.
  const double p = m.ca * m.ca + m.cb * m.cb + m.cg * m.cg;
  const double q = 2.0 * m.ca * m.cb * m.cg;
  if (!(p > 0)) return 1.0;
  const double s = std::sqrt(p / 3.0);
  const double c = std::clamp(q / (2.0 * s * s * s), -1.0, 1.0);
  const double theta = std::acos(c);
  double lowest = 1.0;
  for (int k = 0; k < 3; ++k)
    lowest = std::min(lowest, 1.0 + 2.0 * s * std::cos((theta - 2.0 * std::numbers::pi * k) / 3.0));
  const double lam = lowest - 1e-6;
  return std::isfinite(lam) && lam > 1e-6 ? lam : 0.0;
}

// Fills g.rowReach. A pair in cells at offset d along an axis of n cells is
// at least (|d| - 1) / n of that axis apart in its minimum image (minus
// rounding); scaled by the edge and weighed by the smallest eigenvalue this
// bounds the squared distance from below. Cells whose bound exceeds the
// searched radius (with margins far above rounding) cannot hold a pair
// that is counted or nearest, and are left out.
void trimNeighbourhood(const Metric& m, double radius, Grid& g) {
  const double len[3] = {std::fabs(m.a), std::fabs(m.b), std::fabs(m.c)};
  const double lam = smallestEigenvalue(m);
  const double limit = radius * radius * (1 + 1e-9) + 1e-9;
  auto gap = [&](int axis, int d) {
    if (g.reach[axis] < 0) return 0.0;  // one cell: no offsets
    const int k = std::max(std::abs(d) - 1, 0);
    const double t = static_cast<double>(k) / g.n[axis] * len[axis] * (1 - 1e-9) - 1e-9;
    return t > 0 ? t * t : 0.0;
  };
  const int rx = std::max(g.reach[0], 0), ry = std::max(g.reach[1], 0),
            rz = std::max(g.reach[2], 0);
  g.rowReach.assign(static_cast<std::size_t>(2 * ry + 1) * (2 * rz + 1), -1);
  for (int dz = -rz; dz <= rz; ++dz) {
    for (int dy = -ry; dy <= ry; ++dy) {
      const double yz = gap(1, dy) + gap(2, dz);
      int xr = -1;
      for (int dx = 0; dx <= rx; ++dx) {
        if (lam * (yz + gap(0, dx)) > limit) break;
        xr = dx;
      }
      g.rowReach[static_cast<std::size_t>((dz + rz) * (2 * ry + 1) + (dy + ry))] = xr;
    }
  }
}

namespace {

// Cells not many more than points (an empty cell costs a visit each), and
// not more than `most`.
void capCells(Grid& g, int points, long most, void (*settle)(Grid&, const double*, int),
              const double h[3]) {
  const long cap = std::min<long>(most, std::max<long>(8, 2L * points));
  while (static_cast<long>(g.n[0]) * g.n[1] * g.n[2] > cap) {
    int a = 0;
    for (int b = 1; b < 3; ++b)
      if (g.n[b] > g.n[a]) a = b;
    g.n[a] = std::max(1, g.n[a] * 4 / 5);
    settle(g, h, a);
  }
  g.ncells = g.n[0] * g.n[1] * g.n[2];
}

// Cells on each side that can hold a partner: the cell of a point spans
// 1/n, its partners lie within h of it, so within ceil(h n) cells.
int reachCells(double h, int n) {
  return static_cast<int>(std::floor(h * n + 1e-9)) + 1;
}

void settleMinimum(Grid& g, const double* h, int a) {
  const int m = reachCells(h[a], g.n[a]);
  if (2 * m + 1 >= g.n[a]) {
    g.n[a] = 1;  // every cell of this axis is a neighbour: one cell will do
    g.reach[a] = -1;
  } else {
    g.reach[a] = m;
  }
}

void settleImages(Grid& g, const double* h, int a) {
  g.reach[a] = reachCells(h[a], g.n[a]);
}

}  // namespace

Grid gridFor(const double h[3], int cellsPerCutoff, int points) {
  Grid g{};
  for (int a = 0; a < 3; ++a) {
    const double n = std::floor(cellsPerCutoff / h[a]);
    g.n[a] = static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxAxisCells)));
    settleMinimum(g, h, a);
  }
  capCells(g, points, 1L << 16, settleMinimum, h);
  return g;
}

Grid gridForImages(const double h[3], int cellsPerCutoff, int points) {
  Grid g{};
  g.images = true;
  for (int a = 0; a < 3; ++a) {
    const double n = std::floor(cellsPerCutoff / h[a]);
    g.n[a] = static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaxAxisCells)));
    settleImages(g, h, a);
  }
  capCells(g, points, 1L << 22, settleImages, h);
  g.unique = true;
  for (int a = 0; a < 3; ++a) g.unique = g.unique && 2 * g.reach[a] + 1 <= g.n[a];
  return g;
}

int cellIndex(double v, int n) {
  // Most coordinates lie in 0..1 already (and floor is a library call on
  // the baseline instruction set); the same value either way.
  const double u = v >= 0.0 && v < 1.0 ? v : v - std::floor(v);
  const int c = static_cast<int>(u * n);
  return c < 0 ? 0 : (c >= n ? n - 1 : c);
}

void ShiftRule::operator()(int wx, int wy, int wz, double out[3]) const {
  if (!cartesian) {
    out[0] = -static_cast<double>(wx);
    out[1] = -static_cast<double>(wy);
    out[2] = -static_cast<double>(wz);
    return;
  }
  const auto& h = cell.h;
  const double x = wx, y = wy, z = wz;
  out[0] = -(x * h[0][0] + y * h[1][0] + z * h[2][0]);
  out[1] = -(y * h[1][1] + z * h[2][1]);
  out[2] = -(z * h[2][2]);
}

namespace {

// The cells of one axis around the home cell's c (offsets -r..r of n
// cells), in ascending cell order where no cell comes twice: the cells
// reached across the upper edge first (the lowest numbers), then those
// inside, then those across the lower edge; generally by image, the
// highest first. Each with its image: the whole axes crossed (+1: the
// partner cell lies beyond the upper edge).
struct AxisCell {
  int d, q, wrap;
};
int floorDiv(int a, int n) {
  return a >= 0 ? a / n : -((-a + n - 1) / n);
}
void axisCells(int c, int n, int r, std::vector<AxisCell>& out) {
  out.clear();
  if (r < 0) {
    out.push_back({0, 0, 0});
    return;
  }
  const int hi = floorDiv(c + r, n), lo = floorDiv(c - r, n);
  for (int w = hi; w >= lo; --w)
    for (int d = std::max(-r, w * n - c); d <= std::min(r, (w + 1) * n - 1 - c); ++d)
      out.push_back({d, c + d - w * n, w});
}

}  // namespace

// The neighbour cells of `cell` as runs of consecutive cells: along x the
// cells of one row are consecutive (and so are their slots of each kind),
// so a row gives one run per image it reaches into. Where no cell comes
// twice the runs are in slot order. Rows and cells that the trimmed
// neighbourhood leaves out are not visited.
void spansOf(const Grid& g, const ShiftRule& rule, int cell, std::vector<CellSpan>& out) {
  const int n0 = g.n[0], n1 = g.n[1], n2 = g.n[2];
  const int cx = cell % n0, cy = (cell / n0) % n1, cz = cell / (n0 * n1);
  const int ry = std::max(g.reach[1], 0), rz = std::max(g.reach[2], 0);
  thread_local std::vector<AxisCell> ys, zs;
  axisCells(cy, n1, g.reach[1], ys);
  axisCells(cz, n2, g.reach[2], zs);
  out.clear();
  auto add = [&](int row, int x0, int x1, int wx, int wy, int wz) {
    CellSpan s{row + x0, row + x1, {0, 0, 0}};
    rule(wx, wy, wz, s.shift);
    out.push_back(s);
  };
  for (const AxisCell& z : zs) {
    for (const AxisCell& y : ys) {
      const int xr = g.rowReach[static_cast<std::size_t>((z.d + rz) * (2 * ry + 1) + (y.d + ry))];
      if (xr < 0) continue;
      const int row = n0 * (y.q + n1 * z.q);
      if (g.reach[0] < 0) {
        add(row, 0, n0 - 1, 0, y.wrap, z.wrap);
        continue;
      }
      const int hi = floorDiv(cx + xr, n0), lo = floorDiv(cx - xr, n0);
      for (int w = hi; w >= lo; --w) {
        const int d0 = std::max(-xr, w * n0 - cx), d1 = std::min(xr, (w + 1) * n0 - 1 - cx);
        if (d0 <= d1) add(row, cx + d0 - w * n0, cx + d1 - w * n0, w, y.wrap, z.wrap);
      }
    }
  }
}

void segmentsOf(const std::vector<CellSpan>& spans, const int* startJ, std::vector<Segment>& out) {
  out.resize(spans.size());
  std::size_t n = 0;
  for (const CellSpan& c : spans) {
    Segment& s = out[n];
    s.first = startJ[c.from];
    s.last = startJ[c.to + 1];
    s.shift[0] = c.shift[0], s.shift[1] = c.shift[1], s.shift[2] = c.shift[2];
    n += s.first < s.last ? 1 : 0;
  }
  out.resize(n);
}

}  // namespace korb::count::detail
