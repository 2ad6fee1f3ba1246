/*
 * Finds the atoms near a given atom by sorting them into a grid of cells and searching only the
 * cells around its own. build() must succeed first: it compacts the cell, wraps the positions into
 * it and lays the atoms out by kind and cell, with start_ marking where each group begins.
 * runsAround() then turns a cell into runs of slots with their lattice shifts, and within()
 * measures one slot against them; of() chains the two for an atom number.
 */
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
  // Each width is the volume over the area of the face it crosses: bc is the length of b x c, ac
  // that of a x c. For c the area h00 h11 cancels, which leaves h22.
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

bool NeighbourSearch::build(const lattice::Cell& cell, const double* xyz, const std::uint16_t* kind,
                            int atoms, int kinds, double cut) {
  const lattice::Orientation o = lattice::reduceLattice(cell);
  // Written as negations so that a cut that is not a number is refused too. It stands before any
  // member is touched, so a refusal leaves an earlier build as it was.
  if (!(cut > 0) || !(cut <= 0.5 * lattice::smallestWidth(o.cell))) return false;
  cell_ = o.cell;
  cutSq_ = cut * cut;
  double w[3];
  widthsOf(cell_, w);
  // Cells at least a cut-off wide, so that every neighbour lies in the 27
  // around an atom's own; fewer than three on an axis are taken as one,
  // whose images then stand for the cells on either side.
  for (int a = 0; a < 3; ++a) {
    // A width of 20 gives 3 cells of 6.67 for a cut of 6, but 2 for a cut of 8, taken as one. The
    // cap keeps the number of cells within an int.
    n_[a] = static_cast<int>(std::min(std::floor(w[a] / cut), 1000.0));
    if (n_[a] < 3) n_[a] = 1;
  }
  const int cells = n_[0] * n_[1] * n_[2];
  cells_ = cells;
  const auto count = static_cast<std::size_t>(atoms);
  std::vector<double>& mapped = mapped_;
  mapped.resize(3 * count);
  cellOf_.resize(count);
  start_.assign(static_cast<std::size_t>(kinds) * cells + 1, 0);
  const auto& h = cell_.h;
  for (int i = 0; i < atoms; ++i) {
    double x[3] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
    if (!o.identity) {
      double y[3];
      for (int r = 0; r < 3; ++r)
        y[r] = o.rotation[r][0] * x[0] + o.rotation[r][1] * x[1] + o.rotation[r][2] * x[2];
      std::copy(y, y + 3, x);
    }
    double s[3];
    lattice::fractional(cell_, x, s);
    int c[3];
    // s is below 1, yet s times n can round up to n, hence the limit to the last cell.
    for (int a = 0; a < 3; ++a) c[a] = std::min(n_[a] - 1, static_cast<int>(s[a] * n_[a]));
    cellOf_[i] = c[0] + n_[0] * (c[1] + n_[1] * c[2]);
    // Counted one place further on, so that the running sum below yields first slots: counts 2, 0,
    // 3 become 0, 2, 2, 5.
    ++start_[static_cast<std::size_t>(kind[i]) * cells + cellOf_[i] + 1];
    double* m = &mapped[3 * static_cast<std::size_t>(i)];
    m[0] = s[0] * h[0][0] + s[1] * h[1][0] + s[2] * h[2][0];
    m[1] = s[1] * h[1][1] + s[2] * h[2][1];
    m[2] = s[2] * h[2][2];
  }
  for (std::size_t k = 0; k + 1 < start_.size(); ++k) start_[k + 1] += start_[k];
  x_.resize(count);
  y_.resize(count);
  z_.resize(count);
  atom_.resize(count);
  slotOf_.resize(count);
  std::vector<int>& fill = fill_;
  fill.assign(start_.begin(), start_.end() - 1);
  for (int i = 0; i < atoms; ++i) {
    const int slot = fill[static_cast<std::size_t>(kind[i]) * cells + cellOf_[i]]++;
    x_[slot] = mapped[3 * static_cast<std::size_t>(i)];
    y_[slot] = mapped[3 * static_cast<std::size_t>(i) + 1];
    z_[slot] = mapped[3 * static_cast<std::size_t>(i) + 2];
    atom_[slot] = i;
    slotOf_[i] = slot;
  }
  return true;
}

int NeighbourSearch::runsAround(int home, int k, Run* runs) const {
  const auto& h = cell_.h;
  const int c0 = home % n_[0], c1 = (home / n_[0]) % n_[1], c2 = home / (n_[0] * n_[1]);
  const int* start = start_.data() + static_cast<std::size_t>(k) * cells_;
  int n = 0;
  auto add = [&](int from, int to, int wx, int wy, int wz) {
    if (from == to) return;
    Run& r = runs[n++];
    r.from = from;
    r.to = to;
    r.shift[0] = wx * h[0][0] + wy * h[1][0] + wz * h[2][0];
    r.shift[1] = wy * h[1][1] + wz * h[2][1];
    r.shift[2] = wz * h[2][2];
    r.own = wx == 0 && wy == 0 && wz == 0;
  };
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy) {
      const int y = c1 + dy, z = c2 + dz;
      // A step off the grid comes back on the far side, and wy, wz keep the lattice vector that
      // makes up for it. With one cell on an axis, all three steps reach that cell as images -1, 0
      // and 1.
      const int wy = y < 0 ? -1 : y >= n_[1] ? 1 : 0;
      const int wz = z < 0 ? -1 : z >= n_[2] ? 1 : 0;
      const int row = n_[0] * ((y - wy * n_[1]) + n_[1] * (z - wz * n_[2]));
      // With 5 cells along x and c0 = 2 this is one run over cells 1 to 3. At a border the shift
      // differs between the three, so they are added singly.
      if (c0 >= 1 && c0 + 1 < n_[0]) {
        // The three cells along x lie next to each other in the slots.
        add(start[row + c0 - 1], start[row + c0 + 2], 0, wy, wz);
        continue;
      }
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = c0 + dx;
        const int wx = x < 0 ? -1 : x >= n_[0] ? 1 : 0;
        const int cell = row + x - wx * n_[0];
        add(start[cell], start[cell + 1], wx, wy, wz);
      }
    }
  return n;
}

int NeighbourSearch::within(int slot, const Run* runs, int count, std::vector<Neighbour>& out,
                            int at) const {
  std::size_t most = static_cast<std::size_t>(at);
  for (int r = 0; r < count; ++r) most += static_cast<std::size_t>(runs[r].to - runs[r].from);
  // Room for every candidate, since the loop below writes each one before knowing whether it is
  // kept.
  if (out.size() < most) out.resize(most + most / 2);
  const double *X = x_.data(), *Y = y_.data(), *Z = z_.data();
  const int* atom = atom_.data();
  const double cutSq = cutSq_;
  const double xi = X[slot], yi = Y[slot], zi = Z[slot];
  Neighbour* o = out.data();
  int n = at;
  // Every candidate written, kept (the count moved on) only when within
  // the cut: no branch that the positions decide.
  for (int r = 0; r < count; ++r) {
    const Run& run = runs[r];
    const double sx = run.shift[0] - xi, sy = run.shift[1] - yi, sz = run.shift[2] - zi;
    // Only the unmoved run can hold the atom itself; its images in other runs are at least two
    // cuts away and fail the distance test.
    const int skip = run.own ? slot : -1;
    for (int k = run.from; k < run.to; ++k) {
      const double d0 = X[k] + sx, d1 = Y[k] + sy, d2 = Z[k] + sz;
      const double rr = d0 * d0 + d1 * d1 + d2 * d2;
      Neighbour& nb = o[n];
      nb.atom = atom[k];
      nb.d[0] = d0, nb.d[1] = d1, nb.d[2] = d2;
      nb.r = rr;
      n += (rr < cutSq) & (k != skip);
    }
  }
  for (int k = at; k < n; ++k) o[k].r = std::sqrt(o[k].r);
  return n;
}

int NeighbourSearch::of(int i, int k, std::vector<Neighbour>& out, int at) const {
  Run runs[kMostRuns];
  const int count = runsAround(cellOf_[i], k, runs);
  return within(slotOf_[i], runs, count, out, at);
}

}  // namespace korb::local
