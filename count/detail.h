// The parts of the engine that its files share: the cell list's grid and
// runs of partner slots, the scratch, and the distance kernels' interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/huge_allocator.h"
#include "count/count.h"

namespace korb::count::detail {

// Slots [first, last) of one kind's points in a run of neighbouring cells
// that lie next to each other in the sorted table.
struct Segment {
  int first, last;
  // What is taken off the coordinate difference of every pair this run
  // makes with the home cell's points: under a metric the whole numbers of
  // the minimum image where the cells tell them (see Grid::shifts), in a
  // Cartesian count the image's lattice vector (negated); 0 elsewhere.
  double shift[3];
};

// A piece of at most eight consecutive partner slots: the unit of the
// vector kernels.
struct Lanes {
  int first;
  int before;                 // slots in the pieces before this one
  std::uint8_t count, valid;  // slots, and the lanes they fill (a mask)
  const double* shift;        // of the run it was cut from
};

struct Grid {
  int n[3];      // cells along each fractional axis
  int reach[3];  // neighbour cells on each side; -1: the whole axis (one cell)
  int ncells;
  // The neighbourhood trimmed to the cells that can hold a pair within the
  // searched radius: for the row at cell offsets (dy, dz), the cells along x
  // on each side of the home cell's own (0..reach[0]), or -1 where no cell
  // of that row can; index (dz + rz) * (2 ry + 1) + (dy + ry), ry and rz
  // the reaches of y and z (0 for a whole axis).
  std::vector<int> rowReach;
  // Shifts: every coordinate lies in 0..1 and no axis reaches within a cell
  // of half its length ((reach + 1) / n < 1/2). A coordinate difference d of
  // a pair is then within (reach + 1) / n of the cells' own difference, so
  // |d| < 1/2 between cells that do not wrap around an edge and |d| > 1/2
  // between those that do: the minimum image takes off exactly the run's
  // shift (0, or 1 towards the edge crossed), with margins of 1 / 2n, far
  // above the rounding of d.
  bool shifts = false;
  // Images (Cartesian counts): every neighbour offset is its own image, so
  // a cell can be a neighbour more than once (in different images) unless
  // 2 reach + 1 <= n on every axis (`unique`).
  bool images = false;
  bool unique = true;
};

// The fractional half-widths h of the region |d_axis| <= h that holds every
// pair closer than `radius`. False when the cell gives no such bound.
bool reachOf(const Metric& m, double radius, double h[3]);
// Cells and reaches for the cell list (minimum images: an axis that would
// be all neighbours becomes one cell).
Grid gridFor(const double h[3], int cellsPerCutoff, int points);
// The same for a count over every image: no axis collapses.
Grid gridForImages(const double h[3], int cellsPerCutoff, int points);
void trimNeighbourhood(const Metric& m, double radius, Grid& g);
int cellIndex(double v, int n);

// What a segment's wraps (whole cells crossed on each axis, the partner
// cell's image) turn into as its shift.
struct ShiftRule {
  bool cartesian = false;
  Cell cell;  // cartesian: the lattice vectors
  void operator()(int wx, int wy, int wz, double out[3]) const;
};

// A run of neighbouring cells of one row, whatever kind: cells from..to
// (grid indices, consecutive) and the run's shift (see Segment).
struct CellSpan {
  int from, to;
  double shift[3];
};
// The neighbour runs of `cell` (see spansOf in cell_list.cpp): found once
// for a home cell, they serve every kind pair.
void spansOf(const Grid& g, const ShiftRule& rule, int cell, std::vector<CellSpan>& out);
// The same runs as slots of one kind (startJ: the kind's first slot of each
// cell); runs without a point of that kind are left out.
void segmentsOf(const std::vector<CellSpan>& spans, const int* startJ, std::vector<Segment>& out);

// The sorted positions: three columns in one mapping of zero pages. A new
// page costs more than the copying into it (several us on a virtual
// machine), so columns that fill much of a 2 MB page take it whole, as a
// huge page: for 32,000 points this made the scratch's 188 pages one.
class SlotColumns {
 public:
  SlotColumns() = default;
  ~SlotColumns();
  SlotColumns(const SlotColumns&) = delete;
  SlotColumns& operator=(const SlotColumns&) = delete;
  // Room for `slots` in each column; what they held is gone when they grow.
  void reserve(std::size_t slots);
  double* x() const { return x_; }
  double* y() const { return y_; }
  double* z() const { return z_; }

 private:
  char* base_ = nullptr;
  std::size_t bytes_ = 0, slots_ = 0;
  double *x_ = nullptr, *y_ = nullptr, *z_ = nullptr;
};

// The scratch of the counts: grows to the largest count run so far.
struct Scratch {
  // The cell list: points of each kind sorted by cell, positions copied in
  // that order; start[k * ncells + c] is the first slot of kind k in cell c.
  // Eight slots beyond the last: the 512-bit kernel loads whole vectors.
  SlotColumns slots;
  std::vector<int> start, fill;
  // Positions of a count over every image, fractional and mapped into the
  // cell, three a point.
  std::vector<double, HugeAllocator<double>> frac;
  // One cache line (two, for the adjacent-line prefetch) a worker: the
  // headers of its vectors are written as it works.
  struct alignas(128) Worker {
    // Per column: one slot for what is not counted, then boxes 0..hi.
    std::vector<std::int64_t> boxes;
    std::vector<double> nearest;
    long long examined = 0;
    std::vector<CellSpan> spans;
    std::vector<Segment> segments;
    std::vector<Lanes> lanes;
  };
  std::vector<Worker> workers;
};

struct Count {
  const Metric& m;
  const double *xs, *ys, *zs;  // sorted positions
  double limitSq;              // pairs with a larger squared distance are beyond `found`
  double found;                // distances up to this are found (counted, nearest)
  double scale;                // box of r: trunc(scale r)
  int lo, hi;                  // boxes counted
};

// The partners of one home cell: runs of slots of the partner kind. With
// `like`, a pair is counted once, from its later point in slot order: a
// home point takes only the partner slots before its own (the runs are then
// in slot order and share no slot).
struct Partners {
  const Segment* segments;
  int count;
  bool like;
  Lanes* lanes;  // scratch: room for every run cut into pieces (and one)
};

// What the distances of one worker go into: its column of boxes (col[k] is
// box k; col[-1] takes what the vector kernel does not count rather than
// branch, and is never merged), its nearest distance, the pairs examined.
struct Tally {
  std::int64_t* col;
  double near;
  long long examined;
};

// The distance kernels: the same distances, roots and boxes, computed with
// vectors of the width the processor has (chosen at run time); each gives
// the plain loop's counts and nearest distance bit for bit. Each takes the
// home points (slots hs..he-1) of one cell.
using HomeKernel = void (*)(const Count&, const Partners&, int hs, int he, Tally&);
bool kernelAvailableHere(Kernel k);
HomeKernel homeKernel(Kernel wanted, bool oblique, bool shifts, bool shiftedPlain);
// Pieces the vector kernels cut the runs into, at most.
int piecesNeeded(const Segment* s, int count);

}  // namespace korb::count::detail
