// The distance rules every loop of the count shares: the plain loop and the
// kernels of the cell list compute a pair's distance with the same
// subtraction, the same rounding of the minimum image and the same order of
// terms, so that all of them give bit-identical distances. Files that
// include this compile without contraction into fused multiply-adds (see
// count/CMakeLists.txt): a contraction would let the compiler round
// differently in two loops.
#pragma once

#include <cmath>
#include <cstdint>

namespace korb::count {

// A cell as its edge lengths and the cosines of its angles (alpha between b
// and c, beta between a and c, gamma between a and b); positions are given
// as fractions of the edges. With `oblique` false the angles are right
// whatever the cosines hold.
struct Metric {
  double a, b, c;
  double ca, cb, cg;
  bool oblique;
};

// The integer part of v (what trunc gives), exactly, for every v: by
// conversion where the value fits, and v itself beyond 2^52, where every
// double is an integer. A NaN stays a NaN.
inline double integerPart(double v) {
  return std::fabs(v) < 4.0e15 ? static_cast<double>(static_cast<std::int64_t>(v)) : v;
}
// The same for |v| < 2^31 only: the cell list, whose coordinates are kept
// within +-1000, uses it because it vectorises. Both give the same value.
inline double integerPartSmall(double v) {
  return static_cast<double>(static_cast<std::int32_t>(v));
}

// d minus its nearest integer, halves rounded away from zero: the integer
// part of d + 0.5 for d >= 0, of d - 0.5 for d < 0 (written without a branch).
template <double (*IntegerPart)(double)>
inline double minimumImage(double d) {
  return d - IntegerPart(d + std::copysign(0.5, d));
}

// Squared distance of the pair whose fractional coordinates differ by
// (dx, dy, dz) (coordinate of the second point minus that of the first),
// in its minimum image.
template <bool Oblique, double (*IntegerPart)(double) = integerPart>
inline double squaredDistance(const Metric& m, double dx, double dy, double dz) {
  const double X = minimumImage<IntegerPart>(dx) * m.a;
  const double Y = minimumImage<IntegerPart>(dy) * m.b;
  const double Z = minimumImage<IntegerPart>(dz) * m.c;
  if constexpr (Oblique)
    return X * X + Y * Y + Z * Z + 2.0 * Y * Z * m.ca + 2.0 * X * Z * m.cb + 2.0 * X * Y * m.cg;
  else
    return X * X + Y * Y + Z * Z;
}

// Squared distance of a difference (dx, dy, dz) that already holds its
// image: the minimum image the cells tell, or a Cartesian difference with
// its lattice vector (a metric of unit edges and right angles).
template <bool Oblique>
inline double shiftedSquare(const Metric& m, double dx, double dy, double dz) {
  const double X = dx * m.a;
  const double Y = dy * m.b;
  const double Z = dz * m.c;
  if constexpr (Oblique)
    return X * X + Y * Y + Z * Z + 2.0 * Y * Z * m.ca + 2.0 * X * Z * m.cb + 2.0 * X * Y * m.cg;
  else
    return X * X + Y * Y + Z * Z;
}

// Box of a distance: trunc(scale r); r is finite and small enough here.
inline int boxOf(double r, double scale) {
  return static_cast<int>(scale * r);
}

}  // namespace korb::count
