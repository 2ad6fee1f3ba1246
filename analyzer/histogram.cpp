// The distance of an atom pair is computed by one function, used by both the
// plain loop and the cell list, so that both see bit-identical distances:
// the same subtraction, the same rounding of the minimum image, the same
// order of the terms. Contraction into fused multiply-adds would let the
// compiler round differently in the two loops, so it is switched off for
// this file (before any include, so that every function here has it).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include "analyzer/histogram.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
// GCC 12's 512-bit intrinsics start from a deliberately undefined register
// (`__Y = __Y`), which its own warnings then report inside the header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

#include "records/records.h"

namespace korb::analyzer {

namespace {

constexpr double kNone = 100000.0;   // RNEAR when no distance was found
constexpr double kLongest = 100.04;  // longer distances are not counted at all
constexpr double kLastBox = 50020;   // SRFcalc: a distance beyond this box is an error
constexpr int kMaxWorkers = 2;
constexpr int kMaxCells = 1 << 16;   // cells of the cell list
constexpr int kMaxRows = kMaxCells;  // rows (y-z) of one cell's neighbourhood
constexpr int kMaxAxisCells = 1024;  // cells along one axis

// Slots [first, last) of species j's atoms in a run of neighbouring cells
// that lie next to each other in the sorted table.
struct Segment {
  int first, last;
  // The whole numbers the minimum image takes off the coordinate
  // differences of every pair this run makes with the home cell's atoms,
  // where the cells tell (see Grid::shifts); 0 elsewhere.
  double shift[3];
};

// A piece of at most eight consecutive partner slots: the unit of the
// 512-bit kernel.
struct Lanes {
  int first, count;
  const double* shift;  // of the run it was cut from
};

// Beyond this the rounding of a coordinate difference could exceed the
// margins of the cell list; such (broken) input takes the plain loop.
constexpr double kMaxCoordinate = 1000.0;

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

struct Metric {
  double a, b, c;     // CELL(1..3)
  double ca, cb, cg;  // CELL(4..6)
  bool oblique;
};

Metric metricOf(const md::RunRecord& run) {
  return {run.CELL(1), run.CELL(2), run.CELL(3),   run.CELL(4),
          run.CELL(5), run.CELL(6), isOblique(run)};
}

// SRFcalc's distances are those of an orthogonal box, whatever angles the
// run record holds.
Metric orthogonal(double a, double b, double c) {
  return {a, b, c, 0.0, 0.0, 0.0, false};
}

// Squared distance of the pair whose fractional coordinates differ by
// (dx, dy, dz) (coordinate of the second atom minus that of the first).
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

// Box of a distance: trunc(100 r); r is finite and at most 500.2 here.
inline int boxOf(double r) {
  return static_cast<int>(100.0 * r);
}

// Point range of a kind, kept inside the position table.
struct Span {
  int first, last;  // first > last: empty
  int size() const { return last >= first ? last - first + 1 : 0; }
};
Span spanOf(const PointSet& ps, int k) {
  Span s{std::max(ps.first[k], 1), std::min(ps.last[k], ps.capacity)};
  return s;
}
int boxesInUse(const Histograms& h) {
  return std::clamp(h.NRCUT(2), 0, LTB);
}

// How far the count looks: distances beyond `longest` are neither counted
// nor nearest (the general routine ignores them; SRFcalc has no such limit),
// and boxes 1..boxes are added into IHIST.
struct Rules {
  double longest;
  int boxes;
};

// Smallest distance r <= longest over the point pairs of kinds i and j
// (q before p when i = j) whose point p is the start-th of every `stride`,
// the plain way. `near` is lowered, never raised.
template <bool Oblique>
void nearestAll(const PointSet& ps, const Metric& m, double longest, int i, int j, double& near,
                int start, int stride) {
  const double* xyz = ps.xyz;
  const Span si = spanOf(ps, i), sj = spanOf(ps, j);
  for (int p = si.first + (i == j ? 1 : 0) + start; p <= si.last; p += stride) {
    const double* P = xyz + 3 * (p - 1);
    const int qEnd = i == j ? p - 1 : sj.last;
    for (int q = sj.first; q <= qEnd; ++q) {
      const double* Q = xyz + 3 * (q - 1);
      const double r =
          std::sqrt(squaredDistance<Oblique>(m, Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
      if (!(r <= longest)) continue;
      if (r < near) near = r;
    }
  }
}

// The plain loop over every pair. With Check (SRFcalc), a distance whose
// box lies beyond kLastBox ends the count: false, and *over names the pair.
template <bool Oblique, bool Check>
bool referenceLoop(const PointSet& ps, const Metric& m, const Rules& rules, Histograms& h,
                   int* buffer, SrfOverflow* over) {
  const int n = std::clamp(ps.kinds, 0, md::LEL);
  const int nrcut = std::clamp(rules.boxes, 0, LTB);
  const double* xyz = ps.xyz;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      const int ip = j + i * (i - 1) / 2;
      std::fill(buffer, buffer + LTB + 1, 0);
      double near = kNone;
      const Span si = spanOf(ps, i), sj = spanOf(ps, j);
      for (int p = si.first + (i == j ? 1 : 0); p <= si.last; ++p) {
        const double* P = xyz + 3 * (p - 1);
        const int qEnd = i == j ? p - 1 : sj.last;
        for (int q = sj.first; q <= qEnd; ++q) {
          const double* Q = xyz + 3 * (q - 1);
          const double r =
              std::sqrt(squaredDistance<Oblique>(m, Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
          if constexpr (Check) {
            // Also a distance that is not a number: it has no box.
            const double box = std::trunc(100.0 * r);
            if (!(box <= kLastBox)) {
              if (over) *over = {ip, i, j, p, q, r, box};
              return false;
            }
          }
          if (!(r <= rules.longest)) continue;  // also a distance that is not a number
          if (r < near) near = r;
          const int k = boxOf(r);
          if (k >= 1 && k <= LTB) ++buffer[k];  // box 0 (r < 0.01) is counted nowhere
        }
      }
      h.RNEAR(ip) = near;
      int* col = h.IHIST.column(ip);
      for (int k = 1; k <= nrcut; ++k) col[k] += buffer[k];
    }
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- workspace

// Scratch of the counts, some 9 MB: left uninitialised (every part is
// written before it is read, and only the parts a count uses are written),
// so that pages no count touches cost nothing.
struct CellWork {
  // Histogram columns of one worker: column ip (1..LCOL) holds boxes 0..LTB.
  struct Boxes {
    std::array<int, (LTB + 1) * LCOL> v;
    int* column(int ip) { return v.data() + (ip - 1) * (LTB + 1); }
    const int* column(int ip) const { return v.data() + (ip - 1) * (LTB + 1); }
  };

  std::array<int, LTB + 1> buffer;  // box buffer of the plain loop
  // Per worker: its own boxes and nearest distances, merged after the count
  // by plain integer sums and minima, so the result does not depend on
  // which worker counted what.
  std::array<Boxes, kMaxWorkers> boxes;
  std::array<std::array<double, LCOL + 1>, kMaxWorkers> nearest;
  std::array<long long, kMaxWorkers> examined;

  // The cell list: atoms of each species sorted by cell, positions copied
  // in that order; start[(s - 1) * ncells + c] is the first slot of species
  // s in cell c.
  // Eight slots beyond the last: the 512-bit kernel loads whole vectors.
  std::array<double, md::LNI + 8> x, y, z;
  std::array<int, md::LNI> cellOfSlot;
  std::array<int, md::LEL * kMaxCells + 1> start;
  std::array<int, md::LEL * kMaxCells + 1> fill;

  // Runs of neighbour cells of one home cell, per worker: at most two per
  // row of the y-z neighbourhood.
  std::array<std::array<Segment, 2 * kMaxRows>, kMaxWorkers> segments;
  // The same runs cut into pieces of at most eight slots, and one more read
  // ahead. The runs of one neighbourhood never share a slot (no cell is a
  // neighbour twice) and every piece holds at least one: at most one piece
  // a point.
  std::array<std::array<Lanes, md::LNI + 1>, kMaxWorkers> lanes;

  int cellsPerCutoff = 2;
  CellKernel kernel = CellKernel::Best;
  CellStats stats;
};

// Default-initialised on purpose (no parentheses): see CellWork.
Histograms::Histograms() : work(new CellWork) {}
Histograms::~Histograms() = default;

CellStats lastCellStats(const Histograms& h) {
  return h.work->stats;
}
void setCellsPerCutoff(Histograms& h, int k) {
  h.work->cellsPerCutoff = std::clamp(k, 1, 8);
}
void setCellKernel(Histograms& h, CellKernel k) {
  h.work->kernel = k;
}

bool isOblique(const md::RunRecord& run) {
  return std::fabs(run.CELL(4)) > 0.001 || std::fabs(run.CELL(5)) > 0.001 ||
         std::fabs(run.CELL(6)) > 0.001;
}

PointSet speciesPoints(const md::RunRecord& run) {
  PointSet ps;
  ps.xyz = run.XYZ.column(1);
  ps.capacity = md::LNI;
  ps.kinds = std::clamp(run.NSPEC, 0, md::LEL);
  for (int k = 1; k <= ps.kinds; ++k) {
    ps.first[k] = run.ISPAN(1, k);
    ps.last[k] = run.ISPAN(2, k);
  }
  return ps;
}

PointSet sitePoints(const md::SiteTables& sites) {
  PointSet ps;
  ps.xyz = sites.SXYZ.column(1);
  ps.capacity = md::LSITE;
  ps.kinds = std::clamp(sites.NSITE, 0, md::LKIND);
  for (int k = 1; k <= ps.kinds; ++k) {
    ps.first[k] = sites.SRANGE(1, k);
    ps.last[k] = sites.SRANGE(2, k);
  }
  return ps;
}

void countPairsReference(const md::RunRecord& run, Histograms& h) {
  int* buffer = h.work->buffer.data();
  const PointSet ps = speciesPoints(run);
  const Metric m = metricOf(run);
  const Rules rules{kLongest, boxesInUse(h)};
  if (m.oblique)
    referenceLoop<true, false>(ps, m, rules, h, buffer, nullptr);
  else
    referenceLoop<false, false>(ps, m, rules, h, buffer, nullptr);
}

bool srfCountReference(const PointSet& ps, double a, double b, double c, int boxes, Histograms& h,
                       SrfOverflow* over) {
  const Rules rules{std::numeric_limits<double>::infinity(), boxes};
  return referenceLoop<false, true>(ps, orthogonal(a, b, c), rules, h, h.work->buffer.data(), over);
}

// ---------------------------------------------------------------- cell list

namespace {

struct Grid {
  int n[3];      // cells along each fractional axis
  int reach[3];  // neighbour cells on each side; -1: the whole axis
  int ncells;
  // The neighbourhood trimmed to the cells that can hold a pair within the
  // searched radius: for the row at cell offsets (dy, dz), the cells along x
  // on each side of the home cell's own (0..reach[0]), or -1 where no cell
  // of that row can; index (dz + rz) * (2 ry + 1) + (dy + ry), ry and rz
  // the reaches of y and z (0 for a whole axis, which has one cell).
  std::vector<int> rowReach;
  // Shifts: every coordinate lies in 0..1 and no axis reaches within a cell
  // of half its length ((reach + 1) / n < 1/2). A coordinate difference d of
  // a pair is then within (reach + 1) / n of the cells' own difference, so
  // |d| < 1/2 between cells that do not wrap around an edge and |d| > 1/2
  // between those that do: the minimum image takes off exactly the run's
  // shift (0, or 1 towards the edge crossed), with margins of 1 / 2n, far
  // above the rounding of d.
  bool shifts = false;
};

struct PairJob {
  int i, j, ip;
};

// The fractional half-widths h of the region |d_axis| <= h that holds every
// pair closer than `radius`: radius * sqrt((G^-1)_axis,axis) for the metric
// G of the distance formula. False when the cell gives no such bound.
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
double smallestEigenvalue(const Metric& m) {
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

Grid gridFor(const double h[3], int cellsPerCutoff, int atoms) {
  Grid g{};
  auto settle = [&](int a) {
    // Cells on each side that can hold a partner: the cell of an atom spans
    // 1/n, its partners lie within h of it, so within ceil(h n) cells.
    const double m = std::floor(h[a] * g.n[a] + 1e-9) + 1;
    if (2 * m + 1 >= g.n[a]) {
      g.n[a] = 1;  // every cell of this axis is a neighbour: one cell will do
      g.reach[a] = -1;
    } else {
      g.reach[a] = static_cast<int>(m);
    }
  };
  for (int a = 0; a < 3; ++a) {
    const double n = std::floor(cellsPerCutoff / h[a]);
    g.n[a] = static_cast<int>(std::clamp(n, 1.0, 1024.0));
    settle(a);
  }
  // Not more cells than the table holds, nor many more than atoms (empty
  // cells cost a visit each).
  const long cap = std::min<long>(kMaxCells, std::max<long>(8, 2L * atoms));
  while (static_cast<long>(g.n[0]) * g.n[1] * g.n[2] > cap) {
    int a = 0;
    for (int b = 1; b < 3; ++b)
      if (g.n[b] > g.n[a]) a = b;
    g.n[a] = std::max(1, g.n[a] * 4 / 5);
    settle(a);
  }
  g.ncells = g.n[0] * g.n[1] * g.n[2];
  return g;
}

inline int cellIndex(double v, int n) {
  // Most coordinates lie in 0..1 already (and floor is a library call on
  // the baseline instruction set); the same value either way.
  const double u = v >= 0.0 && v < 1.0 ? v : v - std::floor(v);
  const int c = static_cast<int>(u * n);
  return c < 0 ? 0 : (c >= n ? n - 1 : c);
}

struct Count {
  const Metric& m;
  const CellWork& w;
  const Grid& g;
  double limitSq;  // pairs with a larger squared distance are beyond `found`
  double found;    // distances up to this are found (counted, nearest)
  int nrcut;
};

// The cells of one axis around the home cell's c (offsets -r..r of n
// cells), in ascending cell order: the cells reached across the upper edge
// first (the lowest numbers), then those inside, then those across the
// lower edge. Each with the whole number the minimum image takes off the
// coordinate difference of a pair across it: -1, 0, +1.
struct AxisCell {
  int d, q;
  double shift;
};
int axisCells(int c, int n, int r, AxisCell* out) {
  int k = 0;
  for (int d = -r; d <= r; ++d)
    if (c + d >= n) out[k++] = {d, c + d - n, -1.0};
  for (int d = -r; d <= r; ++d)
    if (c + d >= 0 && c + d < n) out[k++] = {d, c + d, 0.0};
  for (int d = -r; d <= r; ++d)
    if (c + d < 0) out[k++] = {d, c + d + n, 1.0};
  return k;
}

// The neighbour cells of `cell` as runs of consecutive slots, in slot
// order: along x the cells of one row are consecutive, so a row gives one
// run, or two where it wraps around the cell's edge. Rows and cells that
// the trimmed neighbourhood leaves out are not visited.
int segmentsOf(const Grid& g, const int* startJ, int cell, Segment* out) {
  const int n0 = g.n[0], n1 = g.n[1], n2 = g.n[2];
  const int cx = cell % n0, cy = (cell / n0) % n1, cz = cell / (n0 * n1);
  const int ry = std::max(g.reach[1], 0), rz = std::max(g.reach[2], 0);
  std::array<AxisCell, kMaxAxisCells> ys, zs;
  const int ny = axisCells(cy, n1, ry, ys.data()), nz = axisCells(cz, n2, rz, zs.data());
  int count = 0;
  auto add = [&](int row, int x0, int x1, double sx, double sy, double sz) {
    const Segment s{startJ[row + x0], startJ[row + x1 + 1], {sx, sy, sz}};
    if (s.first < s.last) out[count++] = s;
  };
  for (int iz = 0; iz < nz; ++iz) {
    const AxisCell& z = zs[iz];
    for (int iy = 0; iy < ny; ++iy) {
      const AxisCell& y = ys[iy];
      const int xr =
          g.rowReach[static_cast<std::size_t>((z.d + rz) * (2 * ry + 1) + (y.d + ry))];
      if (xr < 0) continue;
      const int row = n0 * (y.q + n1 * z.q);
      if (g.reach[0] < 0) {
        add(row, 0, n0 - 1, 0.0, y.shift, z.shift);
      } else if (cx - xr < 0) {
        add(row, 0, cx + xr, 0.0, y.shift, z.shift);
        add(row, cx - xr + n0, n0 - 1, 1.0, y.shift, z.shift);
      } else if (cx + xr >= n0) {
        add(row, 0, cx + xr - n0, -1.0, y.shift, z.shift);
        add(row, cx - xr, n0 - 1, 0.0, y.shift, z.shift);
      } else {
        add(row, cx - xr, cx + xr, 0.0, y.shift, z.shift);
      }
    }
  }
  return count;
}

// The partners of one home cell: runs of slots of the partner species. A
// like pair is counted once, from its later atom in slot order: a home atom
// takes only the partner slots before its own.
struct Partners {
  const Segment* segments;  // in slot order
  int count;
  bool like;
  Lanes* lanes;  // scratch: room for every run cut into pieces of eight
};

// What the distances of one worker go into: its column of boxes, its
// nearest distance, the pairs it examined. Box 0 of the column takes what
// is not counted (the vector kernel adds such pairs there rather than
// branch); it is never merged.
struct Tally {
  int* col;
  double near;
  long long examined;
};

// The distance kernels: the same distances, roots and boxes, computed with
// vectors of the width the processor has (chosen at run time); each gives
// the plain loop's IHIST and RNEAR bit for bit.
// Each takes the home atoms (slots hs..he-1) of one cell.
using HomeKernel = void (*)(const Count&, const Partners&, int hs, int he, Tally&);

constexpr int kBlock = 128;
constexpr int kNoLimit = std::numeric_limits<int>::max();

// Where the processor has them, 256- and 512-bit vectors compute the
// distances (not under the sanitizers, which do not follow masked loads).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define KORB_HAVE_VECTOR_KERNELS 1
#else
#define KORB_HAVE_VECTOR_KERNELS 0
#endif

// Squared distances from (px, py, pz) to the slots [q0, q0 + m).
template <bool Oblique>
inline void squaredDistances(const Count& c, int q0, int m, double px, double py, double pz,
                             double* sq) {
  const double *xs = c.w.x.data(), *ys = c.w.y.data(), *zs = c.w.z.data();
  for (int t = 0; t < m; ++t)
    sq[t] = squaredDistance<Oblique, integerPartSmall>(c.m, xs[q0 + t] - px, ys[q0 + t] - py,
                                                       zs[q0 + t] - pz);
}

// The kept squared distances r[0..kept) (those <= limitSq) into the tally:
// their roots (correctly rounded, so the values of the plain loop), boxes
// trunc(100 r); a distance beyond `found` is neither counted nor nearest.
inline void tallyKept(const Count& c, double* r, int* box, int kept, Tally& t) {
  for (int u = 0; u < kept; ++u) {
    r[u] = std::sqrt(r[u]);
    box[u] = boxOf(r[u]);
  }
  for (int u = 0; u < kept; ++u) {
    if (!(r[u] <= c.found)) continue;
    if (r[u] < t.near) t.near = r[u];
    if (box[u] >= 1 && box[u] <= c.nrcut) ++t.col[box[u]];
  }
}

// The partners' slots before `before`, block by block: f(q0, m) for blocks
// of at most kBlock.
template <typename Block>
inline void forEachBlock(const Partners& pt, int before, Tally& t, Block&& f) {
  for (int k = 0; k < pt.count; ++k) {
    const int first = pt.segments[k].first, last = std::min(pt.segments[k].last, before);
    for (int q0 = first; q0 < last; q0 += kBlock) {
      const int m = std::min(kBlock, last - q0);
      t.examined += m;
      f(q0, m);
    }
  }
}

// Without vectors beyond what the compiler chooses: the atoms out of reach
// (most of them, unpredictably) are left behind without a branch per pair.
template <bool Oblique>
void homePlain(const Count& c, const Partners& pt, int hs, int he, Tally& t) {
  double sq[kBlock], r[kBlock];
  int box[kBlock];
  for (int p = hs; p < he; ++p) {
    const double px = c.w.x[p], py = c.w.y[p], pz = c.w.z[p];
    forEachBlock(pt, pt.like ? p : kNoLimit, t, [&](int q0, int m) {
      squaredDistances<Oblique>(c, q0, m, px, py, pz, sq);
      int kept = 0;
      for (int u = 0; u < m; ++u) {
        r[kept] = sq[u];
        kept += sq[u] <= c.limitSq ? 1 : 0;
      }
      tallyKept(c, r, box, kept, t);
    });
  }
}

#if KORB_HAVE_VECTOR_KERNELS
// The partners' runs cut into pieces of at most `width` slots, in slot
// order, and one more piece after the last (read ahead, never computed);
// their number.
int cutIntoPieces(const Partners& pt, int width) {
  static constexpr double kNoShift[3] = {0.0, 0.0, 0.0};
  Lanes* lanes = pt.lanes;
  int n = 0;
  for (int k = 0; k < pt.count; ++k) {
    const Segment& run = pt.segments[k];
    for (int q = run.first; q < run.last; q += width)
      lanes[n++] = {q, std::min(width, run.last - q), run.shift};
  }
  lanes[n] = {0, 0, kNoShift};
  return n;
}

// 256-bit vectors, built like the 512-bit kernel below (pieces of four,
// loads one piece ahead, the cells' minimum images where they tell them;
// one home atom at a time):
// the same operations lane by lane (no fused multiply-add: AVX2 without
// FMA); the kept squares packed by a permutation chosen by the comparison's
// mask and tallied in batches.
#define KORB_AVX2_LAMBDA __attribute__((target("avx2"), always_inline))

// d minus its nearest integer, halves away from zero, as minimumImage (the
// rounding towards zero gives the integer part exactly).
__attribute__((target("avx2"), always_inline)) inline __m256d imageAvx2(__m256d d) {
  const __m256d half = _mm256_or_pd(_mm256_and_pd(d, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
  return _mm256_sub_pd(
      d, _mm256_round_pd(_mm256_add_pd(d, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

template <bool Oblique, bool Shifted>
__attribute__((target("avx2"))) void homeAvx2(const Count& c, const Partners& pt, int hs, int he,
                                              Tally& t) {
  // For each mask of four lanes: the 32-bit halves of the kept lanes first.
  static const auto kPack = [] {
    std::array<std::array<int, 8>, 16> p{};
    for (int mask = 0; mask < 16; ++mask) {
      int n = 0;
      for (int lane = 0; lane < 4; ++lane)
        if (mask & (1 << lane)) {
          p[mask][2 * n] = 2 * lane;
          p[mask][2 * n + 1] = 2 * lane + 1;
          ++n;
        }
    }
    return p;
  }();
  const Lanes* lanes = pt.lanes;
  const int nl = cutIntoPieces(pt, 4);
  constexpr int kPending = 256;
  double pending[kPending + 4];
  int box[kPending + 4];
  int np = 0;
  const double *xs = c.w.x.data(), *ys = c.w.y.data(), *zs = c.w.z.data();
  const __m256d ea = _mm256_set1_pd(c.m.a), eb = _mm256_set1_pd(c.m.b),
                ec = _mm256_set1_pd(c.m.c);
  const __m256d limit = _mm256_set1_pd(c.limitSq);
  int end = pt.like ? 0 : nl;
  long long examined = 0;
  struct Loaded {
    __m256d x, y, z, sx, sy, sz;
    int count;
  };
  auto load = [&](const Lanes& l) KORB_AVX2_LAMBDA {
    Loaded v;
    v.x = _mm256_loadu_pd(xs + l.first);
    v.y = _mm256_loadu_pd(ys + l.first);
    v.z = _mm256_loadu_pd(zs + l.first);
    if constexpr (Shifted) {
      v.sx = _mm256_set1_pd(l.shift[0]);
      v.sy = _mm256_set1_pd(l.shift[1]);
      v.sz = _mm256_set1_pd(l.shift[2]);
    }
    v.count = l.count;
    return v;
  };
  for (int p = hs; p < he; ++p) {
    const __m256d vpx = _mm256_set1_pd(xs[p]), vpy = _mm256_set1_pd(ys[p]),
                  vpz = _mm256_set1_pd(zs[p]);
    auto piece = [&](const Loaded& v, int count) KORB_AVX2_LAMBDA {
      __m256d dx = _mm256_sub_pd(v.x, vpx), dy = _mm256_sub_pd(v.y, vpy),
              dz = _mm256_sub_pd(v.z, vpz);
      if constexpr (Shifted) {
        dx = _mm256_sub_pd(dx, v.sx), dy = _mm256_sub_pd(dy, v.sy), dz = _mm256_sub_pd(dz, v.sz);
      } else {
        dx = imageAvx2(dx), dy = imageAvx2(dy), dz = imageAvx2(dz);
      }
      const __m256d X = _mm256_mul_pd(dx, ea), Y = _mm256_mul_pd(dy, eb),
                    Z = _mm256_mul_pd(dz, ec);
      __m256d sq = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(X, X), _mm256_mul_pd(Y, Y)),
                                 _mm256_mul_pd(Z, Z));
      if constexpr (Oblique) {
        const __m256d two = _mm256_set1_pd(2.0);
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, Y), Z), _mm256_set1_pd(c.m.ca)));
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, X), Z), _mm256_set1_pd(c.m.cb)));
        sq = _mm256_add_pd(
            sq, _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(two, X), Y), _mm256_set1_pd(c.m.cg)));
      }
      // Ordered comparison: a NaN is not kept, as in the plain loop.
      const int mask =
          _mm256_movemask_pd(_mm256_cmp_pd(sq, limit, _CMP_LE_OQ)) & ((1 << count) - 1);
      const __m256i perm =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack[mask].data()));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pending + np),
                          _mm256_permutevar8x32_epi32(_mm256_castpd_si256(sq), perm));
      np += __builtin_popcount(static_cast<unsigned>(mask));
      examined += count;
      if (np >= kPending) {
        tallyKept(c, pending, box, np, t);
        np = 0;
      }
    };
    const int before = pt.like ? p : kNoLimit;
    while (end < nl && lanes[end].first < before) ++end;
    const int whole = pt.like ? end - 1 : end;
    if (whole < 0) continue;
    Loaded next = load(lanes[0]);
    for (int k = 0; k < whole; ++k) {
      const Loaded now = next;
      next = load(lanes[k + 1]);
      piece(now, now.count);
    }
    if (whole < end) piece(next, std::min(next.count, before - lanes[whole].first));
  }
  tallyKept(c, pending, box, np, t);
  t.examined += examined;
}

#define KORB_AVX512 __attribute__((target("avx512f,avx512dq"), always_inline)) inline
#define KORB_AVX512_LAMBDA __attribute__((target("avx512f,avx512dq"), always_inline))

// d minus its nearest integer, halves away from zero, as minimumImage: the
// truncation by rounding towards zero gives the integer part exactly (a
// zero may carry the other sign, which the square does not see).
KORB_AVX512 __m512d imageAvx512(__m512d d) {
  const __m512d half = _mm512_or_pd(_mm512_and_pd(d, _mm512_set1_pd(-0.0)), _mm512_set1_pd(0.5));
  return _mm512_sub_pd(
      d, _mm512_roundscale_pd(_mm512_add_pd(d, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// The kept squared distances pending[0..n) into the tally, eight at a time:
// lanes that are not counted go to box 0 (never merged), the nearest
// distance is a lane-wise minimum.
KORB_AVX512 void tallyAvx512(const Count& c, const double* pending, int n, __m512d& nearest,
                             Tally& t) {
  const __m512d found = _mm512_set1_pd(c.found), hundred = _mm512_set1_pd(100.0);
  const __m512d one = _mm512_set1_pd(1.0), beyond = _mm512_set1_pd(c.nrcut + 1.0);
  alignas(32) int box[8];
  for (int u = 0; u < n; u += 8) {
    const int lanes = std::min(8, n - u);
    const __mmask8 valid = static_cast<__mmask8>((1u << lanes) - 1);
    const __m512d r = _mm512_sqrt_pd(_mm512_maskz_loadu_pd(valid, pending + u));
    const __mmask8 ok = _mm512_mask_cmp_pd_mask(valid, r, found, _CMP_LE_OQ);
    nearest = _mm512_mask_min_pd(nearest, ok, nearest, r);
    // trunc(100 r) lies in 1..nrcut exactly when 1 <= 100 r < nrcut + 1.
    const __m512d v = _mm512_mul_pd(hundred, r);
    const __mmask8 in = _mm512_mask_cmp_pd_mask(
        _mm512_mask_cmp_pd_mask(ok, v, one, _CMP_GE_OQ), v, beyond, _CMP_LT_OQ);
    _mm256_store_si256(reinterpret_cast<__m256i*>(box), _mm512_maskz_cvttpd_epi32(in, v));
    for (int l = 0; l < lanes; ++l) ++t.col[box[l]];
  }
}

// 512-bit vectors: eight distances at a time straight from the partners'
// slots. The runs are cut once per cell into pieces of eight, so that each
// home atom goes through one loop; whole vectors are loaded and the lanes
// beyond a piece masked, and two home atoms share each loaded piece. The
// kept squares are packed by the comparison's mask and tallied in batches.
//   Shifted: the minimum image is the run's own shift (the cells tell it,
//   see Grid::shifts), taken off the difference as the rounding would.
// Each piece's positions are loaded while the one before is computed: the
// store of the packed squares goes where the previous count says, and a
// load behind a store whose place is not yet known would wait for it.
template <bool Oblique, bool Shifted>
__attribute__((target("avx512f,avx512dq"))) void homeAvx512(const Count& c, const Partners& pt,
                                                            int hs, int he, Tally& t) {
  const Lanes* lanes = pt.lanes;
  const int nl = cutIntoPieces(pt, 8);

  constexpr int kPending = 256;
  alignas(64) double pending[kPending + 8];
  int np = 0;
  const double *xs = c.w.x.data(), *ys = c.w.y.data(), *zs = c.w.z.data();
  const __m512d ea = _mm512_set1_pd(c.m.a), eb = _mm512_set1_pd(c.m.b),
                ec = _mm512_set1_pd(c.m.c);
  const __m512d limit = _mm512_set1_pd(c.limitSq);
  __m512d nearest = _mm512_set1_pd(t.near);
  int end = 0;  // like pairs: the pieces that start before the home atom
  long long examined = 0;

  struct Loaded {
    __m512d x, y, z, sx, sy, sz;
    int count;
  };
  auto load = [&](const Lanes& l) KORB_AVX512_LAMBDA {
    Loaded v;
    v.x = _mm512_loadu_pd(xs + l.first);
    v.y = _mm512_loadu_pd(ys + l.first);
    v.z = _mm512_loadu_pd(zs + l.first);
    if constexpr (Shifted) {
      v.sx = _mm512_set1_pd(l.shift[0]);
      v.sy = _mm512_set1_pd(l.shift[1]);
      v.sz = _mm512_set1_pd(l.shift[2]);
    }
    v.count = l.count;
    return v;
  };
  struct Home {
    __m512d x, y, z;
  };
  auto home = [&](int p) KORB_AVX512_LAMBDA {
    return Home{_mm512_set1_pd(xs[p]), _mm512_set1_pd(ys[p]), _mm512_set1_pd(zs[p])};
  };
  // The squared distances of one home atom to a piece's atoms.
  auto squares = [&](const Loaded& v, const Home& h) KORB_AVX512_LAMBDA {
    __m512d dx = _mm512_sub_pd(v.x, h.x), dy = _mm512_sub_pd(v.y, h.y),
            dz = _mm512_sub_pd(v.z, h.z);
    if constexpr (Shifted) {
      dx = _mm512_sub_pd(dx, v.sx), dy = _mm512_sub_pd(dy, v.sy), dz = _mm512_sub_pd(dz, v.sz);
    } else {
      dx = imageAvx512(dx), dy = imageAvx512(dy), dz = imageAvx512(dz);
    }
    const __m512d X = _mm512_mul_pd(dx, ea), Y = _mm512_mul_pd(dy, eb), Z = _mm512_mul_pd(dz, ec);
    // The plain loop's terms in its order: ((X X + Y Y) + Z Z) + ...
    __m512d sq = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(X, X), _mm512_mul_pd(Y, Y)),
                               _mm512_mul_pd(Z, Z));
    if constexpr (Oblique) {
      const __m512d two = _mm512_set1_pd(2.0);
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, Y), Z), _mm512_set1_pd(c.m.ca)));
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, X), Z), _mm512_set1_pd(c.m.cb)));
      sq = _mm512_add_pd(
          sq, _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(two, X), Y), _mm512_set1_pd(c.m.cg)));
    }
    return sq;
  };
  // The first `count` squares kept where within reach (ordered comparison:
  // a NaN is not kept, as in the plain loop).
  auto keep = [&](__m512d sq, int count) KORB_AVX512_LAMBDA {
    const __mmask8 valid = static_cast<__mmask8>((1u << count) - 1);
    const __mmask8 kept = _mm512_mask_cmp_pd_mask(valid, sq, limit, _CMP_LE_OQ);
    _mm512_storeu_pd(pending + np, _mm512_maskz_compress_pd(kept, sq));
    np += __builtin_popcount(kept);
    examined += count;
    if (np >= kPending) {
      tallyAvx512(c, pending, np, nearest, t);
      np = 0;
    }
  };
  // Whole pieces [k0, k1) for one home atom, and for two at once (each
  // piece loaded once for both).
  auto pieces1 = [&](const Home& h, int k0, int k1) KORB_AVX512_LAMBDA {
    Loaded next = load(lanes[k0]);
    for (int k = k0; k < k1; ++k) {
      const Loaded now = next;
      next = load(lanes[k + 1]);
      keep(squares(now, h), now.count);
    }
  };
  auto pieces2 = [&](const Home& h0, const Home& h1, int k0, int k1) KORB_AVX512_LAMBDA {
    Loaded next = load(lanes[k0]);
    for (int k = k0; k < k1; ++k) {
      const Loaded now = next;
      next = load(lanes[k + 1]);
      keep(squares(now, h0), now.count);
      keep(squares(now, h1), now.count);
    }
  };
  // A like pair's home atom stops at its own slot: the pieces before the
  // one that reaches it are whole, that one is cut at the slot.
  auto reach = [&](int before) {
    while (end < nl && lanes[end].first < before) ++end;
    return end - 1;  // the cut piece; -1: none
  };
  auto cut = [&](const Home& h, int k, int before) KORB_AVX512_LAMBDA {
    keep(squares(load(lanes[k]), h), std::min(lanes[k].count, before - lanes[k].first));
  };
  for (int p = hs; p < he; p += 2) {
    const bool two = p + 1 < he;
    const Home h0 = home(p), h1 = home(two ? p + 1 : p);
    if (!pt.like) {
      if (two)
        pieces2(h0, h1, 0, nl);
      else
        pieces1(h0, 0, nl);
      continue;
    }
    // The runs are in slot order, and p + 1 reaches at least as far as p.
    const int w0 = reach(p);
    if (w0 >= 0) {
      if (two)
        pieces2(h0, h1, 0, w0);
      else
        pieces1(h0, 0, w0);
      cut(h0, w0, p);
    }
    if (!two) continue;
    const int w1 = reach(p + 1);
    if (w1 >= 0) {
      pieces1(h1, std::max(w0, 0), w1);
      cut(h1, w1, p + 1);
    }
  }
  tallyAvx512(c, pending, np, nearest, t);
  t.near = std::min(t.near, _mm512_reduce_min_pd(nearest));
  t.examined += examined;
}

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
bool haveAvx512() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return yes;
}
#endif

bool kernelAvailable(CellKernel k) {
  switch (k) {
    case CellKernel::Best:
    case CellKernel::Plain:
      return true;
#if KORB_HAVE_VECTOR_KERNELS
    case CellKernel::Avx2:
      return haveAvx2();
    case CellKernel::Avx512:
      return haveAvx512();
#else
    case CellKernel::Avx2:
    case CellKernel::Avx512:
      return false;
#endif
  }
  return false;
}

template <bool Oblique>
HomeKernel homeKernel(CellKernel wanted, bool shifts) {
#if KORB_HAVE_VECTOR_KERNELS
  if ((wanted == CellKernel::Best || wanted == CellKernel::Avx512) && haveAvx512())
    return shifts ? homeAvx512<Oblique, true> : homeAvx512<Oblique, false>;
  if ((wanted == CellKernel::Best || wanted == CellKernel::Avx2) && haveAvx2())
    return shifts ? homeAvx2<Oblique, true> : homeAvx2<Oblique, false>;
#else
  (void)wanted, (void)shifts;
#endif
  return homePlain<Oblique>;
}

void countCellRange(const Count& c, HomeKernel home, const PairJob& job, int c0, int c1,
                    Segment* segments, Lanes* lanes, Tally& t) {
  const CellWork& w = c.w;
  const int ncells = c.g.ncells;
  const int* startI = w.start.data() + (job.i - 1) * ncells;
  const int* startJ = w.start.data() + (job.j - 1) * ncells;
  for (int cell = c0; cell < c1; ++cell) {
    const int hs = startI[cell], he = startI[cell + 1];
    if (hs == he) continue;
    const Partners pt{segments, segmentsOf(c.g, startJ, cell, segments), job.i == job.j, lanes};
    home(c, pt, hs, he, t);
  }
}

// Sorts the atoms of every species into the cells. False when the species
// ranges together hold more atoms than the table (overlapping ranges).
bool buildCells(const PointSet& ps, CellWork& w, const Grid& g, int nspec) {
  const double* xyz = ps.xyz;
  int slots = 0;
  for (int s = 1; s <= nspec; ++s) slots += spanOf(ps, s).size();
  if (slots > md::LNI) return false;
  const int ncells = g.ncells;
  std::fill(w.fill.begin(), w.fill.begin() + nspec * ncells + 1, 0);
  int slot = 0;
  for (int s = 1; s <= nspec; ++s) {
    const Span sp = spanOf(ps, s);
    for (int a = sp.first; a <= sp.last; ++a, ++slot) {
      const double* P = xyz + 3 * (a - 1);
      const int cell = cellIndex(P[0], g.n[0]) +
                       g.n[0] * (cellIndex(P[1], g.n[1]) + g.n[1] * cellIndex(P[2], g.n[2]));
      w.cellOfSlot[slot] = (s - 1) * ncells + cell;
      ++w.fill[(s - 1) * ncells + cell + 1];
    }
  }
  auto& start = w.start;
  start[0] = 0;
  for (int k = 1; k <= nspec * ncells; ++k) start[k] = start[k - 1] + w.fill[k];
  for (int k = 0; k < nspec * ncells; ++k) w.fill[k] = start[k];
  slot = 0;
  for (int s = 1; s <= nspec; ++s) {
    const Span sp = spanOf(ps, s);
    for (int a = sp.first; a <= sp.last; ++a, ++slot) {
      const double* P = xyz + 3 * (a - 1);
      const int to = w.fill[w.cellOfSlot[slot]]++;
      w.x[to] = P[0];
      w.y[to] = P[1];
      w.z[to] = P[2];
    }
  }
  return true;
}

// Whether every coordinate is finite and within +-kMaxCoordinate; *unit:
// whether every one lies in 0..1 (1 excluded).
bool coordinatesUsable(const PointSet& ps, int nspec, bool* unit) {
  const double* xyz = ps.xyz;
  bool inside = true;
  for (int s = 1; s <= nspec; ++s) {
    const Span sp = spanOf(ps, s);
    for (int a = sp.first; a <= sp.last; ++a)
      for (int k = 0; k < 3; ++k) {
        const double v = xyz[3 * (a - 1) + k];
        if (!(std::fabs(v) <= kMaxCoordinate)) return false;
        inside = inside && v >= 0.0 && v < 1.0;
      }
  }
  *unit = inside;
  return true;
}

// Runs work(0) .. work(workers - 1), each on a thread of its own (work(0)
// on the calling one). A thread that cannot be started leaves its share to
// the calling thread: work(t) must then be run there, after work(0).
template <typename Work>
void parallel(int workers, Work&& work) {
  std::array<std::thread, kMaxWorkers> pool;
  std::array<bool, kMaxWorkers> started{};
  for (int t = 1; t < workers; ++t) {
    try {
      pool[t] = std::thread(work, t);
      started[t] = true;
    } catch (const std::system_error&) {
      started[t] = false;
    }
  }
  work(0);
  for (int t = 1; t < workers; ++t) {
    if (started[t])
      pool[t].join();
    else
      work(t);
  }
}

template <bool Oblique>
void cellCount(const PointSet& ps, Histograms& h, const Metric& m, const Rules& rules,
               const Grid& g, double searched, int threads) {
  CellWork& w = *h.work;
  const int nspec = std::clamp(ps.kinds, 0, md::LEL);
  const int nrcut = std::clamp(rules.boxes, 0, LTB);
  const int npcol = nspec * (nspec + 1) / 2;

  std::array<PairJob, LCOL> jobs{};
  int njobs = 0;
  for (int i = 1; i <= nspec; ++i)
    for (int j = 1; j <= i; ++j) jobs[njobs++] = {i, j, j + i * (i - 1) / 2};

  const double found = std::min(searched, rules.longest);
  const Count c{m, w, g, searched * searched * (1 + 1e-12), found, nrcut};
  const int chunk = std::max(1, g.ncells / 32);
  const int chunksPerJob = (g.ncells + chunk - 1) / chunk;
  const int items = njobs * chunksPerJob;
  std::atomic<int> next{0};

  for (int t = 0; t < kMaxWorkers; ++t) {
    for (int ip = 1; ip <= npcol; ++ip)
      std::memset(w.boxes[t].column(ip), 0, sizeof(int) * (nrcut + 1));
    w.nearest[t].fill(kNone);
    w.examined[t] = 0;
  }
  const HomeKernel home = homeKernel<Oblique>(w.kernel, g.shifts);
  auto worker = [&](int t) {
    long long examined = 0;
    Segment* segments = w.segments[t].data();
    for (;;) {
      const int item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= items) break;
      const PairJob& job = jobs[item / chunksPerJob];
      const int c0 = (item % chunksPerJob) * chunk;
      const int c1 = std::min(g.ncells, c0 + chunk);
      Tally tally{w.boxes[t].column(job.ip), w.nearest[t][job.ip], 0};
      countCellRange(c, home, job, c0, c1, segments, w.lanes[t].data(), tally);
      w.nearest[t][job.ip] = tally.near;
      examined += tally.examined;
    }
    w.examined[t] = examined;
  };

  const int workers = std::clamp(threads, 1, kMaxWorkers);
  parallel(workers, worker);

  w.stats.examined = 0;
  for (int t = 0; t < kMaxWorkers; ++t) w.stats.examined += w.examined[t];
  w.stats.nearestFallbacks = 0;
  for (int n = 0; n < njobs; ++n) {
    const PairJob& job = jobs[n];
    int* col = h.IHIST.column(job.ip);
    double near = kNone;
    for (int t = 0; t < kMaxWorkers; ++t) {
      const int* part = w.boxes[t].column(job.ip);
      for (int k = 1; k <= nrcut; ++k) col[k] += part[k];
      if (w.nearest[t][job.ip] < near) near = w.nearest[t][job.ip];
    }
    // Nothing within the searched radius: the nearest pair lies farther out
    // and only the whole loop finds it.
    if (near == kNone && found < rules.longest) {
      std::array<double, kMaxWorkers> part;
      part.fill(kNone);
      parallel(workers, [&](int t) {
        nearestAll<Oblique>(ps, m, rules.longest, job.i, job.j, part[t], t, workers);
      });
      for (double d : part) near = std::min(near, d);
      ++w.stats.nearestFallbacks;
    }
    h.RNEAR(job.ip) = near;
  }
}

}  // namespace

namespace {

// The cell list where it can be bounded; false (nothing counted) where it
// cannot: a degenerate cell, coordinates that are not finite or lie beyond
// +-1000 cells, more points than its tables.
bool cellListCount(const PointSet& ps, const Metric& m, const Rules& rules, Histograms& h,
                   int threads) {
  CellWork& w = *h.work;
  w.stats = CellStats{};
  const int nspec = std::clamp(ps.kinds, 0, md::LEL);
  const int nrcut = std::clamp(rules.boxes, 0, LTB);
  // Every distance of a box 1..nrcut is below (nrcut + 1) / 100.
  const double searched = (nrcut + 1) * 0.01 * (1 + 1e-9) + 1e-9;
  double reach[3];
  int atoms = 0;
  for (int s = 1; s <= nspec; ++s) atoms += spanOf(ps, s).size();
  bool unit = false;
  if (!reachOf(m, searched, reach) || !coordinatesUsable(ps, nspec, &unit) || atoms > md::LNI)
    return false;
  Grid g = gridFor(reach, w.cellsPerCutoff, atoms);
  trimNeighbourhood(m, searched, g);
  g.shifts = unit;
  for (int a = 0; a < 3; ++a) g.shifts = g.shifts && g.reach[a] >= 0 && 2 * (g.reach[a] + 1) < g.n[a];
  if (!buildCells(ps, w, g, nspec)) return false;
  w.stats.usedCells = true;
  w.stats.shifts = g.shifts;
  for (int a = 0; a < 3; ++a) {
    w.stats.cells[a] = g.n[a];
    w.stats.reach[a] = g.reach[a];
  }
  if (m.oblique)
    cellCount<true>(ps, h, m, rules, g, searched, threads);
  else
    cellCount<false>(ps, h, m, rules, g, searched, threads);
  return true;
}

}  // namespace

bool cellKernelAvailable(CellKernel k) {
  return kernelAvailable(k);
}

void countPairsCells(const md::RunRecord& run, Histograms& h, int threads) {
  const Rules rules{kLongest, boxesInUse(h)};
  if (!cellListCount(speciesPoints(run), metricOf(run), rules, h, threads))
    countPairsReference(run, h);
}

bool srfCount(const PointSet& ps, double a, double b, double c, int boxes, Histograms& h,
              SrfOverflow* over, int threads) {
  // No minimum-image component exceeds half an edge, so no distance exceeds
  // half the box diagonal; where that lies below box kLastBox + 1 (and the
  // coordinates are finite, which the cell list checks) the overflow cannot
  // occur and the fast count is safe. Elsewhere the plain loop finds it.
  const double halfDiagonal = 0.5 * std::sqrt(a * a + b * b + c * c);
  const Rules rules{std::numeric_limits<double>::infinity(), boxes};
  if (halfDiagonal * (1 + 1e-6) < (kLastBox + 1) * 0.01 &&
      cellListCount(ps, orthogonal(a, b, c), rules, h, threads))
    return true;
  h.work->stats = CellStats{};
  return srfCountReference(ps, a, b, c, boxes, h, over);
}

// ---------------------------------------------------------------- routine

void generalHistogram(md::RunRecord& run, Histograms& h, Console& con) {
  if (isOblique(run)) {
    constexpr double kDegree = 57.29577957855229;
    const std::string stars(46, '*');
    con.write(stars);
    con.write("  This structure is an oblique system.        ");
    con.write(std::string(46, ' '));
    con.write(" alpha: " + rec::fmtF(std::acos(run.CELL(4)) * kDegree, 7, 3) + " / deg.");
    con.write(" beta : " + rec::fmtF(std::acos(run.CELL(5)) * kDegree, 7, 3) + " / deg.");
    con.write(" gamma: " + rec::fmtF(std::acos(run.CELL(6)) * kDegree, 7, 3) + " / deg.");
    con.write(stars);
  }
  con.write("Elements pair_index");
  countPairsCells(run, h, kMaxWorkers);
  run.NRECRD(2) = 1;
  run.NPCOL = run.NSPEC * (run.NSPEC - 1) / 2;
}

}  // namespace korb::analyzer
