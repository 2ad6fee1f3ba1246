#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace korb::lattice {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

}  // namespace

Parameters parametersOf(const Cell& cell) {
  const auto& h = cell.h;
  auto dot = [&](int u, int v) {
    return h[u][0] * h[v][0] + h[u][1] * h[v][1] + h[u][2] * h[v][2];
  };
  const double a = std::sqrt(dot(0, 0)), b = std::sqrt(dot(1, 1)), c = std::sqrt(dot(2, 2));
  return {a, b, c, dot(1, 2) / (b * c), dot(0, 2) / (a * c), dot(0, 1) / (a * b)};
}

Cell cellFromCosines(double a, double b, double c, double ca, double cb, double cg) {
  for (double v : {a, b, c, ca, cb, cg})
    if (!std::isfinite(v)) throw std::invalid_argument("the cell parameters must be numbers");
  if (a <= 0 || b <= 0 || c <= 0) throw std::invalid_argument("the cell lengths must be positive");
  if (std::fabs(ca) >= 1 || std::fabs(cb) >= 1 || std::fabs(cg) >= 1)
    throw std::invalid_argument("the cell angles must lie between 0 and 180 degrees");
  const double sg = std::sqrt(1.0 - cg * cg);
  Cell cell;
  cell.h[0] = {a, 0.0, 0.0};
  cell.h[1] = {b * cg, b * sg, 0.0};
  const double cx = c * cb;
  const double cy = c * (ca - cb * cg) / sg;
  const double zz = c * c - cx * cx - cy * cy;
  if (!(zz > 1e-12 * c * c)) throw std::invalid_argument("the cell angles span no volume");
  cell.h[2] = {cx, cy, std::sqrt(zz)};
  return cell;
}

Cell cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma) {
  for (double angle : {alpha, beta, gamma})
    if (!(angle > 0 && angle < 180))
      throw std::invalid_argument("the cell angles must lie between 0 and 180 degrees");
  // Exact zeros for right angles, so that an orthogonal cell stays diagonal.
  auto cosine = [](double deg) { return deg == 90.0 ? 0.0 : std::cos(deg * kDegree); };
  return cellFromCosines(a, b, c, cosine(alpha), cosine(beta), cosine(gamma));
}

bool usable(const Cell& cell) {
  const auto& h = cell.h;
  for (const auto& row : h)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return h[0][0] > 0 && h[1][1] > 0 && h[2][2] > 0;
}

void fractional(const Cell& cell, const double* x, double* s) {
  const auto& h = cell.h;
  auto wrap = [](double v) {
    if (!std::isfinite(v)) return 0.0;
    v -= std::floor(v);
    return v >= 1.0 ? 0.0 : v;  // a tiny negative v rounds up to 1
  };
  const double sc = x[2] / h[2][2];
  const double sb = (x[1] - sc * h[2][1]) / h[1][1];
  const double sa = (x[0] - sb * h[1][0] - sc * h[2][0]) / h[0][0];
  s[0] = wrap(sa), s[1] = wrap(sb), s[2] = wrap(sc);
}

namespace {

using Vec = std::array<double, 3>;

double dot3(const Vec& x, const Vec& y) {
  return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
}

Vec cross3(const Vec& x, const Vec& y) {
  return {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
}

// x - k y.
Vec less(const Vec& x, double k, const Vec& y) {
  return {x[0] - k * y[0], x[1] - k * y[1], x[2] - k * y[2]};
}

}  // namespace

Orientation orientLattice(const std::array<std::array<double, 3>, 3>& m) {
  using V = Vec;
  const auto dot = dot3;
  const auto cross = cross3;
  const V &a = m[0], &b = m[1], &c = m[2];
  const double det = dot(a, cross(b, c));
  if (!std::isfinite(det)) throw std::invalid_argument("the lattice vectors are not numbers");
  const double scale = std::sqrt(dot(a, a) * dot(b, b) * dot(c, c));
  if (!(std::fabs(det) > 1e-12 * scale))
    throw std::invalid_argument("the lattice vectors span no volume");
  Orientation o;
  if (a[1] == 0 && a[2] == 0 && b[2] == 0 && a[0] > 0 && b[1] > 0 && c[2] > 0) {
    o.cell.h = m;
    o.rotation = {V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}};
    o.identity = true;
    return o;
  }
  // Gram-Schmidt: e1 along a, e2 in the plane of a and b, e3 completing them
  // on the side of c. For a left-handed lattice that makes the map a
  // reflection rather than a rotation; distances, all the counting needs,
  // are kept either way.
  const double la = std::sqrt(dot(a, a));
  const V e1{a[0] / la, a[1] / la, a[2] / la};
  const double p = dot(b, e1);
  V e2{b[0] - p * e1[0], b[1] - p * e1[1], b[2] - p * e1[2]};
  const double l2 = std::sqrt(dot(e2, e2));
  e2 = {e2[0] / l2, e2[1] / l2, e2[2] / l2};
  V e3 = cross(e1, e2);
  if (dot(c, e3) < 0) e3 = {-e3[0], -e3[1], -e3[2]};
  o.rotation = {e1, e2, e3};
  o.identity = false;
  o.cell.h[0] = {la, 0.0, 0.0};
  o.cell.h[1] = {p, dot(b, e2), 0.0};
  o.cell.h[2] = {dot(c, e1), dot(c, e2), dot(c, e3)};
  return o;
}

namespace {

// The greedy reduction of a basis of three vectors: sorted by length, the
// second reduced against the first (Gauss), the third by the lattice
// vector of the first two closest to it, until the third no longer
// shortens. In three dimensions this ends with the shortest basis.
std::array<Vec, 3> greedy(std::array<Vec, 3> v) {
  for (int turn = 0; turn < 200; ++turn) {
    std::sort(v.begin(), v.end(),
              [](const Vec& x, const Vec& y) { return dot3(x, x) < dot3(y, y); });
    Vec &a = v[0], &b = v[1], &c = v[2];
    for (int k = 0; k < 200; ++k) {
      b = less(b, std::round(dot3(a, b) / dot3(a, a)), a);
      if (dot3(b, b) >= dot3(a, a)) break;
      std::swap(a, b);
    }
    // The point of the plane of a and b nearest c, in their coordinates,
    // and the four lattice points around it.
    const double aa = dot3(a, a), bb = dot3(b, b), ab = dot3(a, b);
    const double ca = dot3(c, a), cb = dot3(c, b), det = aa * bb - ab * ab;
    const double x = (ca * bb - cb * ab) / det, y = (cb * aa - ca * ab) / det;
    Vec best = c;
    for (const double i : {std::floor(x), std::ceil(x)})
      for (const double j : {std::floor(y), std::ceil(y)}) {
        const Vec t = less(less(c, i, a), j, b);
        if (dot3(t, t) < dot3(best, best)) best = t;
      }
    if (!(dot3(best, best) < dot3(c, c) * (1 - 1e-12))) break;
    c = best;
  }
  return v;
}

}  // namespace

double smallestWidth(const Cell& cell) {
  const auto& h = cell.h;
  const double v = std::fabs(dot3(h[0], cross3(h[1], h[2])));
  auto area = [](const Vec& x, const Vec& y) {
    return std::sqrt(dot3(cross3(x, y), cross3(x, y)));
  };
  return v / std::max({area(h[1], h[2]), area(h[2], h[0]), area(h[0], h[1])});
}

Orientation reduceLattice(const Cell& cell) {
  Orientation o;
  o.cell = cell;
  o.rotation = {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}};
  o.identity = true;
  auto& h = o.cell.h;
  for (const auto& row : h)
    for (double x : row)
      if (!std::isfinite(x)) return o;
  if (!(h[0][0] > 0 && h[1][1] > 0 && h[2][2] > 0)) return o;
  // Tilts down to half an edge; a compact cell has k = 0 throughout and is
  // left exactly as it was.
  auto tilt = [](Vec& x, const Vec& y, int axis) {
    const double ratio = x[axis] / y[axis];
    if (std::fabs(ratio) > 0.5) x = less(x, std::round(ratio), y);
  };
  tilt(h[1], h[0], 0);
  tilt(h[2], h[1], 1);
  tilt(h[2], h[0], 0);
  // A shorter basis than the tilts give, whose cell is markedly thicker?
  // Only then are the positions turned: a cell nearly as compact counts as
  // well, and its positions stay exactly as read.
  // (A cell too thin for the arithmetic, its volume lost to rounding,
  // stays as the tilts left it: the caller finds it too thin to count.)
  const std::array<Vec, 3> shortest = greedy({h[0], h[1], h[2]});
  Orientation turned;
  try {
    turned = orientLattice(shortest);
  } catch (const std::invalid_argument&) {
    return o;
  }
  if (!(smallestWidth(turned.cell) > 1.01 * smallestWidth(o.cell))) return o;
  return turned;
}

}  // namespace korb::lattice
