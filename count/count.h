// The counting engine: distances of point pairs boxed into histograms,
// with a cell list and distance kernels of the widths the processor has,
// and the plain loop that every kernel is held against bit for bit. It
// knows nothing of the programs that call it: any number of points, kinds
// and threads; its scratch grows with the largest count it has run.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "base/pairs.h"
#include "count/distance.h"
#include "lattice/lattice.h"

namespace korb::count {

// What a count runs over: positions (three coordinates a point) and, for
// each kind, the consecutive points [begin, end) that belong to it.
struct Points {
  const double* xyz = nullptr;
  struct Range {
    int begin = 0, end = 0;
    int size() const { return end > begin ? end - begin : 0; }
  };
  std::vector<Range> kinds;
};

// Column of the unordered kind pair (i, j) (0-based, either order): the
// one pair order of every program (base/pairs.h).
using korb::pairColumn;

// How distances are boxed: box(r) = trunc(scale r); boxes lo..hi are
// counted, and only distances r <= longest are counted at all or enter the
// nearest distance. With `lastBox` finite (the plain loop only) a distance
// whose box lies beyond it, or that is not a number, ends the count.
struct Boxing {
  double scale = 100.0;
  int lo = 1, hi = 0;
  double longest = std::numeric_limits<double>::infinity();
  double lastBox = std::numeric_limits<double>::infinity();
};

// The result: per kind-pair column, boxes 0..hi (those outside lo..hi stay
// 0) and the nearest distance counted (`none` when there was none).
struct Columns {
  static constexpr double none = 100000.0;
  int boxes = 0;  // hi + 1
  std::vector<std::int64_t> counts;
  std::vector<double> nearest;
  void reset(int columns, int boxes_);
  std::int64_t* column(int c) { return counts.data() + static_cast<std::size_t>(c) * boxes; }
  const std::int64_t* column(int c) const {
    return counts.data() + static_cast<std::size_t>(c) * boxes;
  }
  int columns() const { return static_cast<int>(nearest.size()); }
};

// The pair whose distance ended a count (see Boxing::lastBox): kinds i >= j,
// points p (of i) and q (of j), 0-based.
struct Overflow {
  int column = 0, i = 0, j = 0, p = 0, q = 0;
  double r = 0, box = 0;
};

// The distance kernel of the cell list: Best (the widest vectors the
// processor has) unless a test or the benchmark asks for one; a kernel the
// processor lacks falls back to the plain one.
enum class Kernel { Best, Plain, Avx2, Avx512 };
bool kernelAvailable(Kernel k);

// What the cell list did on its last count (for tests and the benchmark).
struct Stats {
  bool usedCells = false;  // false: the plain loop ran instead
  bool shifts = false;     // the images were the cells' own
  int cells[3] = {0, 0, 0};
  int reach[3] = {0, 0, 0};    // neighbour cells on each side (-1: whole axis)
  long long examined = 0;      // point pairs whose distance was computed
  int nearestFallbacks = 0;    // columns whose nearest distance needed all pairs
  bool beyondNearest = false;  // images: a point may meet another in more than one image
  bool cellsRepeat = false;    // images: a cell was a neighbour more than once (like kinds
                               // then counted in both orders, own images taken off)
};

// A periodic cell (rows a, b, c of h, Cartesian; lattice/lattice.h).
using Cell = lattice::Cell;

struct Work;

// The most cell widths the images may reach over on one axis.
inline constexpr double kMostReach = 1000.0;

class Counter {
 public:
  Counter();
  ~Counter();
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  void setKernel(Kernel k) { kernel_ = k; }
  // Cells across the cut-off of the cell list (1..8). Unset (0), the
  // minimum-image count takes 2 and the count over every image chooses for
  // each frame (see images()).
  void setCellsPerCutoff(int k);
  const Stats& stats() const { return stats_; }

  // Minimum-image counts under a metric (fractional coordinates): each
  // unordered point pair of the kind pair (i, j), j <= i, once.
  //   reference: the plain loop over every pair, one thread; false when a
  //     distance reached beyond Boxing::lastBox (*over names it).
  //   cells: the cell list with `threads` workers; false (nothing counted)
  //     where no cell list can be bounded (a degenerate cell, coordinates
  //     that are not finite or lie beyond +-1000 cells).
  bool reference(const Points& pts, const Metric& m, const Boxing& b, Columns& out,
                 Overflow* over = nullptr);
  bool cells(const Points& pts, const Metric& m, const Boxing& b, int threads, Columns& out);

  // Counts over every periodic image in a cell (Cartesian positions, Å):
  // for kinds i != j the pairs (p of i, q of j), for i = j the ordered
  // pairs p != q (both orders), each in every image of q, never a point's
  // own images; boxes 0..`boxes`-1 of width 1 / scale. Positions are first
  // mapped into the cell. `imagesReference` is the plain loop over every
  // pair and every image that can lie within reach. `images` returns false
  // (every count 0) where the cell cannot be counted: not a cell (no
  // volume, not finite), or so thin or skewed for the radius that its
  // images cannot be bounded (more than kMostReach cells on an axis).
  bool images(const Points& pts, const Cell& cell, double scale, int boxes, int threads,
              Columns& out);
  void imagesReference(const Points& pts, const Cell& cell, double scale, int boxes, Columns& out);
  // Takes off the columns of the count images() has just made (same
  // points, cell, scale and boxes) the nearest image of each listed point
  // pair, its distance computed as the count computed it, so that what is
  // left is exactly the count without those pairs (like kinds: both
  // orders). For pairs within one molecule: the other images of a pair are
  // other molecules' and stay.
  void takeOffNearest(const Points& pts, const Cell& cell, double scale, int boxes,
                      const std::vector<std::array<int, 2>>& pairs, Columns& out);

 private:
  std::unique_ptr<Work> work_;
  Kernel kernel_ = Kernel::Best;
  int cellsPerCutoff_ = 0;  // 0: unset
  Stats stats_;
};

// Whether a point can meet another in more than one image within `radius`
// in this cell: the radius exceeds half the cell's smallest width.
bool imagesBeyondNearest(const Cell& cell, double radius);

}  // namespace korb::count
