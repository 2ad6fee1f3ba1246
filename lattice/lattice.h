// The periodic cell and its geometry, in one place for every program: the
// convention the MD programs our users run keep (rows a, b, c of a lower
// triangular h: a along x, b in the xy plane), the cell from lengths and
// angles, a general lattice turned into that convention, the most compact
// cell of a lattice, fractional coordinates and the cell's widths.
#pragma once

#include <array>

namespace korb::lattice {

// A periodic cell as three edge vectors in Å, rows of `h`: a along x, b in
// the xy plane, c anywhere above it (h is lower triangular).
struct Cell {
  std::array<std::array<double, 3>, 3> h{};
  double volume() const {
    return h[0][0] * h[1][1] * h[2][2];  // lower triangular: the diagonal's product
  }
};

// Edge lengths and the cosines of the angles (alpha between b and c, beta
// between a and c, gamma between a and b): the cell as our snapshots hold
// it and as the distance rules of the count take it.
struct Parameters {
  double a, b, c;
  double cosAlpha, cosBeta, cosGamma;
};
Parameters parametersOf(const Cell& cell);

// The cell of lengths a, b, c (Å) and angles alpha (b^c), beta (a^c),
// gamma (a^b) in degrees: a along x, b in the xy plane. Throws
// std::invalid_argument when the angles cannot close a cell.
Cell cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma);
// The same from the cosines of the angles (as our snapshots hold them).
Cell cellFromCosines(double a, double b, double c, double cosAlpha, double cosBeta,
                     double cosGamma);

// Whether the cell can hold positions: every entry a number, a positive
// diagonal (a volume).
bool usable(const Cell& cell);

// The fractional coordinates of the Cartesian position x, each mapped into
// [0, 1) (a coordinate that is not a number maps to 0).
void fractional(const Cell& cell, const double* x, double* s);

// A general lattice (rows a, b, c in any orientation) turned into the
// lower-triangular convention of Cell, keeping lengths and angles, and the
// rotation that takes a position of the general frame to the same position
// in the turned one (x' = R x). A left-handed lattice is mirrored as well
// (R is then a reflection), which keeps every distance. Throws
// std::invalid_argument when the three vectors span no volume.
struct Orientation {
  Cell cell;
  std::array<std::array<double, 3>, 3> rotation{};
  bool identity = true;  // the lattice was already lower triangular
};
Orientation orientLattice(const std::array<std::array<double, 3>, 3>& lattice);

// The most compact cell of the same lattice, for counting: a cell whose
// edges are long and nearly parallel (a LAMMPS tilt many times the box, a
// lattice vector given as 10^5 a + b) has faces only a sliver apart, and
// the count would search a huge number of its images. First the tilts are
// taken down to at most half an edge (b - k a, c - l b - m a: the cell
// stays lower triangular, nothing turns); where the shortest basis of the
// same lattice (the greedy reduction of three vectors finds it) makes a
// cell more than 1 % thicker still, that one is taken and turned into the
// convention, and the positions must be turned with it (`rotation`, as
// orientLattice). A cell already compact (tilts at most half an edge)
// comes back as it was, bit for bit, identity set.
Orientation reduceLattice(const Cell& cell);

// The distance between opposite faces of the cell, the smallest of three.
double smallestWidth(const Cell& cell);

}  // namespace korb::lattice
