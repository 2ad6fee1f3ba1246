// The engine's routines: the plain loop, the cell list's count under a
// metric (minimum images) and the count over every image of a Cartesian cell.
#include "count/count.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/team.h"
#include "base/zero_page_table.h"
#include "count/detail.h"

namespace korb::count {

using namespace detail;

void Columns::reset(int columns, int boxes_) {
  boxes = std::max(boxes_, 0);
  counts.assign(static_cast<std::size_t>(columns) * boxes, 0);
  nearest.assign(static_cast<std::size_t>(columns), none);
}

struct Work : detail::Scratch {};

namespace detail {

SlotColumns::~SlotColumns() {
  if (base_) zero_pages::releaseAligned(base_, bytes_);
}

void SlotColumns::reserve(std::size_t slots) {
  if (slots <= slots_) return;
  if (base_) zero_pages::releaseAligned(base_, bytes_);
  base_ = nullptr;
  // Each column on whole cache lines.
  const std::size_t column = (slots * sizeof(double) + 63) / 64 * 64;
  const std::size_t used = 3 * column;
  bytes_ = zero_pages::wholeHugePages(used);
  base_ = zero_pages::allocateAligned(bytes_);
  // A huge page where the columns fill a third of it or more; else the
  // small pages they use, mapped in one call rather than a fault each.
  if (used >= zero_pages::kHugePage / 3) zero_pages::adviseHuge(base_, bytes_);
  zero_pages::prefault(base_, used);
  slots_ = slots;
  x_ = reinterpret_cast<double*>(base_);
  y_ = reinterpret_cast<double*>(base_ + column);
  z_ = reinterpret_cast<double*>(base_ + 2 * column);
}

}  // namespace detail

Counter::Counter() : work_(new Work) {}
Counter::~Counter() = default;

void Counter::setCellsPerCutoff(int k) {
  cellsPerCutoff_ = std::clamp(k, 0, 8);
}

bool kernelAvailable(Kernel k) {
  return kernelAvailableHere(k);
}

namespace {

// Beyond this the rounding of a coordinate difference could exceed the
// margins of the cell list; such (broken) input takes the plain loop.
constexpr double kMaxCoordinate = 1000.0;
constexpr int kMaxThreads = 256;

struct Job {
  int i, j, col;
};
std::vector<Job> jobsOf(int kinds) {
  std::vector<Job> jobs;
  for (int i = 0; i < kinds; ++i)
    for (int j = 0; j <= i; ++j) jobs.push_back({i, j, pairColumn(i, j)});
  return jobs;
}
int columnsOf(int kinds) {
  return kinds * (kinds + 1) / 2;
}

// Whether the box trunc(v) of v = scale r lies in lo..hi (v >= 0).
inline bool inBoxes(double v, const Boxing& b) {
  return v >= b.lo && v < b.hi + 1.0;
}

// Smallest distance r <= longest over the point pairs of kinds i and j
// (q before p when i = j) whose point p is the start-th of every `stride`,
// the plain way. `near` is lowered, never raised.
template <bool Oblique>
void nearestAll(const Points& ps, const Metric& m, double longest, int i, int j, double& near,
                int start, int stride) {
  const double* xyz = ps.xyz;
  const Points::Range si = ps.kinds[i], sj = ps.kinds[j];
  for (int p = si.begin + (i == j ? 1 : 0) + start; p < si.end; p += stride) {
    const double* P = xyz + 3 * p;
    const int qEnd = i == j ? p : sj.end;
    for (int q = sj.begin; q < qEnd; ++q) {
      const double* Q = xyz + 3 * q;
      const double r =
          std::sqrt(squaredDistance<Oblique>(m, Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
      if (!(r <= longest)) continue;
      if (r < near) near = r;
    }
  }
}

// The plain loop over every pair. With Check, a distance whose box lies
// beyond lastBox (or is not a number) ends the count: false, and *over
// names the pair; the columns before its own are complete.
template <bool Oblique, bool Check>
bool referenceLoop(const Points& ps, const Metric& m, const Boxing& b, Columns& out,
                   std::vector<std::int64_t>& buffer, Overflow* over) {
  const int n = static_cast<int>(ps.kinds.size());
  const double* xyz = ps.xyz;
  for (const Job& job : jobsOf(n)) {
    const int i = job.i, j = job.j;
    buffer.assign(static_cast<std::size_t>(out.boxes), 0);
    double near = Columns::none;
    const Points::Range si = ps.kinds[i], sj = ps.kinds[j];
    for (int p = si.begin + (i == j ? 1 : 0); p < si.end; ++p) {
      const double* P = xyz + 3 * p;
      const int qEnd = i == j ? p : sj.end;
      for (int q = sj.begin; q < qEnd; ++q) {
        const double* Q = xyz + 3 * q;
        const double r =
            std::sqrt(squaredDistance<Oblique>(m, Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]));
        if constexpr (Check) {
          // Also a distance that is not a number: it has no box.
          const double box = std::trunc(b.scale * r);
          if (!(box <= b.lastBox)) {
            if (over) *over = {job.col, i, j, p, q, r, box};
            return false;
          }
        }
        if (!(r <= b.longest)) continue;  // also a distance that is not a number
        if (r < near) near = r;
        const double v = b.scale * r;
        if (inBoxes(v, b)) ++buffer[static_cast<std::size_t>(v)];
      }
    }
    out.nearest[job.col] = near;
    std::copy(buffer.begin(), buffer.end(), out.column(job.col));
  }
  return true;
}

// Whether every coordinate is finite and within +-kMaxCoordinate; *unit:
// whether every one lies in 0..1 (1 excluded).
bool coordinatesUsable(const Points& ps, bool* unit) {
  bool inside = true;
  for (const Points::Range& r : ps.kinds)
    for (int p = r.begin; p < r.end; ++p)
      for (int k = 0; k < 3; ++k) {
        const double v = ps.xyz[3 * p + k];
        if (!(std::fabs(v) <= kMaxCoordinate)) return false;
        inside = inside && v >= 0.0 && v < 1.0;
      }
  *unit = inside;
  return true;
}

int pointsIn(const Points& ps) {
  int n = 0;
  for (const Points::Range& r : ps.kinds) n += r.size();
  return n;
}

// The Cartesian position of fractional coordinates f in a lower-triangular
// cell: what the slots of a count over every image hold (the plain loop
// computes it the same way).
inline void cartesianOf(const Cell& cell, const double* f, double* x) {
  const auto& h = cell.h;
  x[0] = f[0] * h[0][0] + f[1] * h[1][0] + f[2] * h[2][0];
  x[1] = f[1] * h[1][1] + f[2] * h[2][1];
  x[2] = f[2] * h[2][2];
}

// Sorts the points of every kind into the cells: `cellXyz` (fractional)
// places a point and its slot holds the same coordinates, or with
// `cartesian` the Cartesian position they give; indexed as ps.xyz.
void buildCells(const Points& ps, const double* cellXyz, const Cell* cartesian, Scratch& w,
                const Grid& g) {
  const int nk = static_cast<int>(ps.kinds.size());
  const int slots = pointsIn(ps);
  const int ncells = g.ncells;
  const std::size_t table = static_cast<std::size_t>(nk) * ncells + 1;
  w.fill.assign(table, 0);
  w.start.resize(table);
  w.slots.reserve(static_cast<std::size_t>(slots) + 8);
  double *xs = w.slots.x(), *ys = w.slots.y(), *zs = w.slots.z();
  // A point's cell, found again in the second pass rather than kept: a
  // table of a slot each would be fresh memory, dearer than the arithmetic.
  auto cellOf = [&](const double* P) {
    return cellIndex(P[0], g.n[0]) +
           g.n[0] * (cellIndex(P[1], g.n[1]) + g.n[1] * cellIndex(P[2], g.n[2]));
  };
  for (int s = 0; s < nk; ++s)
    for (int a = ps.kinds[s].begin; a < ps.kinds[s].end; ++a)
      ++w.fill[static_cast<std::size_t>(s) * ncells + cellOf(cellXyz + 3 * a) + 1];
  w.start[0] = 0;
  for (std::size_t k = 1; k < table; ++k) w.start[k] = w.start[k - 1] + w.fill[k];
  for (std::size_t k = 0; k + 1 < table; ++k) w.fill[k] = w.start[k];
  for (int s = 0; s < nk; ++s) {
    for (int a = ps.kinds[s].begin; a < ps.kinds[s].end; ++a) {
      double X[3];
      const double* P = cellXyz + 3 * a;
      const int to = w.fill[static_cast<std::size_t>(s) * ncells + cellOf(P)]++;
      if (cartesian) {
        cartesianOf(*cartesian, P, X);
        P = X;
      }
      xs[to] = P[0];
      ys[to] = P[1];
      zs[to] = P[2];
    }
  }
}

// What one count over the cells needs.
struct CellRun {
  const Grid& g;
  const ShiftRule& rule;
  const Metric& m;
  int kinds;
  double searched;  // every pair within this is examined
  double found;     // distances up to this are counted and nearest
  const Boxing& b;
  bool halfLike;  // like pairs once, from the later slot
  Kernel kernel;
};

// The count over the cells into out (boxes lo..hi and the nearest distance
// of every column); returns the pairs examined.
long long runCells(Scratch& w, const CellRun& r, int threads, Columns& out) {
  const std::vector<Job> jobs = jobsOf(r.kinds);
  const int ncols = columnsOf(r.kinds);
  const int stride = r.b.hi + 2;  // the slot of what is not counted, boxes 0..hi
  const Count c{
      r.m,     w.slots.x(), w.slots.y(), w.slots.z(), r.searched * r.searched * (1 + 1e-12),
      r.found, r.b.scale,   r.b.lo,      r.b.hi};
  const int ncells = r.g.ncells;
  // Work items are runs of home cells; each cell's neighbour runs are found
  // once and serve every kind pair whose home kind has points there.
  const int chunk = std::max(1, ncells / 64);
  const long long items = (ncells + chunk - 1) / chunk;
  std::atomic<long long> next{0};
  const int workers = std::clamp(threads, 1, kMaxThreads);
  if (static_cast<int>(w.workers.size()) < workers) w.workers.resize(workers);
  for (int t = 0; t < workers; ++t) {
    Scratch::Worker& wk = w.workers[t];
    wk.boxes.assign(static_cast<std::size_t>(ncols) * stride, 0);
    wk.nearest.assign(static_cast<std::size_t>(ncols), Columns::none);
    wk.examined = 0;
  }
  const HomeKernel home = homeKernel(r.kernel, r.m.oblique, r.g.shifts || r.g.images, r.g.images);
  auto worker = [&](int t) {
    Scratch::Worker& wk = w.workers[t];
    std::vector<Tally> tallies(static_cast<std::size_t>(ncols));
    for (const Job& job : jobs)
      tallies[job.col] = {wk.boxes.data() + static_cast<std::size_t>(job.col) * stride + 1,
                          Columns::none, 0};
    for (;;) {
      const long long item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= items) break;
      const int c0 = static_cast<int>(item) * chunk;
      const int c1 = std::min(ncells, c0 + chunk);
      for (int cell = c0; cell < c1; ++cell) {
        bool spans = false;
        int segmentsOfKind = -1;  // the kind wk.segments holds
        for (const Job& job : jobs) {
          const int* startI = w.start.data() + static_cast<std::size_t>(job.i) * ncells;
          const int hs = startI[cell], he = startI[cell + 1];
          if (hs == he) continue;
          if (!spans) spansOf(r.g, r.rule, cell, wk.spans), spans = true;
          if (segmentsOfKind != job.j) {
            segmentsOf(wk.spans, w.start.data() + static_cast<std::size_t>(job.j) * ncells,
                       wk.segments);
            segmentsOfKind = job.j;
          }
          const int count = static_cast<int>(wk.segments.size());
          const std::size_t need = piecesNeeded(wk.segments.data(), count);
          if (wk.lanes.size() < need) wk.lanes.resize(need);
          const Partners pt{wk.segments.data(), count, r.halfLike && job.i == job.j,
                            wk.lanes.data()};
          home(c, pt, hs, he, tallies[job.col]);
        }
      }
    }
    for (const Job& job : jobs) {
      wk.nearest[job.col] = std::min(wk.nearest[job.col], tallies[job.col].near);
      wk.examined += tallies[job.col].examined;
    }
  };
  team::run(workers, worker);

  long long examined = 0;
  for (int t = 0; t < workers; ++t) examined += w.workers[t].examined;
  for (const Job& job : jobs) {
    std::int64_t* col = out.column(job.col);
    double near = Columns::none;
    for (int t = 0; t < workers; ++t) {
      const std::int64_t* part =
          w.workers[t].boxes.data() + static_cast<std::size_t>(job.col) * stride + 1;
      for (int k = r.b.lo; k <= r.b.hi; ++k) col[k] += part[k];
      near = std::min(near, w.workers[t].nearest[job.col]);
    }
    out.nearest[job.col] = near;
  }
  return examined;
}

}  // namespace

bool Counter::reference(const Points& pts, const Metric& m, const Boxing& b, Columns& out,
                        Overflow* over) {
  stats_ = Stats{};
  out.reset(columnsOf(static_cast<int>(pts.kinds.size())), b.hi + 1);
  std::vector<std::int64_t>& buffer =
      work_->workers.empty() ? work_->workers.emplace_back().boxes : work_->workers[0].boxes;
  const bool check = std::isfinite(b.lastBox);
  if (m.oblique)
    return check ? referenceLoop<true, true>(pts, m, b, out, buffer, over)
                 : referenceLoop<true, false>(pts, m, b, out, buffer, over);
  return check ? referenceLoop<false, true>(pts, m, b, out, buffer, over)
               : referenceLoop<false, false>(pts, m, b, out, buffer, over);
}

bool Counter::cells(const Points& pts, const Metric& m, const Boxing& b, int threads,
                    Columns& out) {
  stats_ = Stats{};
  const int nk = static_cast<int>(pts.kinds.size());
  // Every distance of a box lo..hi is below (hi + 1) / scale.
  const double searched = (b.hi + 1) / b.scale * (1 + 1e-9) + 1e-9;
  double reach[3];
  bool unit = false;
  if (!reachOf(m, searched, reach) || !coordinatesUsable(pts, &unit)) return false;
  Grid g = gridFor(reach, cellsPerCutoff_ > 0 ? cellsPerCutoff_ : 2, pointsIn(pts));
  trimNeighbourhood(m, searched, g);
  g.shifts = unit;
  for (int a = 0; a < 3; ++a)
    g.shifts = g.shifts && g.reach[a] >= 0 && 2 * (g.reach[a] + 1) < g.n[a];
  Scratch& w = *work_;
  buildCells(pts, pts.xyz, nullptr, w, g);
  stats_.usedCells = true;
  stats_.shifts = g.shifts;
  for (int a = 0; a < 3; ++a) {
    stats_.cells[a] = g.n[a];
    stats_.reach[a] = g.reach[a];
  }
  out.reset(columnsOf(nk), b.hi + 1);
  const ShiftRule rule{};
  const double found = std::min(searched, b.longest);
  const CellRun run{g, rule, m, nk, searched, found, b, true, kernel_};
  stats_.examined = runCells(w, run, threads, out);
  const int workers = std::clamp(threads, 1, kMaxThreads);
  for (const Job& job : jobsOf(nk)) {
    // Nothing within the searched radius: the nearest pair lies farther out
    // and only the whole loop finds it.
    if (out.nearest[job.col] != Columns::none || !(found < b.longest)) continue;
    std::vector<double> part(static_cast<std::size_t>(workers), Columns::none);
    team::run(workers, [&](int t) {
      if (m.oblique)
        nearestAll<true>(pts, m, b.longest, job.i, job.j, part[t], t, workers);
      else
        nearestAll<false>(pts, m, b.longest, job.i, job.j, part[t], t, workers);
    });
    for (double d : part) out.nearest[job.col] = std::min(out.nearest[job.col], d);
    ++stats_.nearestFallbacks;
  }
  return true;
}

// ------------------------------------------------------------ every image

namespace {

// The metric of a Cartesian cell (edge lengths and the cosines of its
// angles): what bounds the reach of its cell list.
Metric metricOfCell(const Cell& cell) {
  const lattice::Parameters p = lattice::parametersOf(cell);
  Metric m{p.a, p.b, p.c, p.cosAlpha, p.cosBeta, p.cosGamma, false};
  m.oblique = m.ca != 0 || m.cb != 0 || m.cg != 0;
  return m;
}

constexpr Metric kCartesian{1.0, 1.0, 1.0, 0.0, 0.0, 0.0, false};

// Fractional coordinates of every point mapped into 0..1, three a point as
// ps.xyz.
void mapIntoCell(const Points& ps, const Cell& cell,
                 std::vector<double, HugeAllocator<double>>& frac) {
  int n = 0;
  for (const Points::Range& r : ps.kinds) n = std::max(n, r.end);
  frac.resize(3 * static_cast<std::size_t>(n));
  for (const Points::Range& r : ps.kinds)
    for (int p = r.begin; p < r.end; ++p)
      lattice::fractional(cell, ps.xyz + 3 * p, frac.data() + 3 * p);
}

Boxing imageBoxing(double scale, int boxes) {
  Boxing b;
  b.scale = scale;
  b.lo = 0;
  b.hi = boxes - 1;
  return b;
}

}  // namespace

namespace {

// Cells across the cut-off for a count over every image: the most (up to
// 8) that still leave some four points of a kind in a cell. Smaller cells
// search less space around a point (the cells within the cut-off hug its
// sphere more closely), but each home cell costs its neighbour runs for
// every kind pair whatever it holds: with a point or two of a kind in a
// cell, the runs and their pieces cost more than the pairs they save
// (measured on molten KCl: rmax 10 A took 1, 20 and 24 A took 3, 30 A 4,
// each the fastest of 1..5 by a factor up to 2.5).
int imageCells(const double h[3], int perKind) {
  constexpr double kLeastPerCell = 4.0;
  for (int k = 8; k > 1; --k) {
    double cells = 1;
    for (int a = 0; a < 3; ++a) cells *= std::max(1.0, std::floor(k / h[a]));
    if (perKind / cells >= kLeastPerCell) return k;
  }
  return 1;
}

}  // namespace

bool imagesBeyondNearest(const Cell& cell, double radius) {
  return 2 * radius > lattice::smallestWidth(cell);
}

bool Counter::images(const Points& pts, const Cell& cell, double scale, int boxes, int threads,
                     Columns& out) {
  stats_ = Stats{};
  const int nk = static_cast<int>(pts.kinds.size());
  out.reset(columnsOf(nk), boxes);
  if (boxes <= 0) return true;
  if (!lattice::usable(cell)) return false;
  const double radius = boxes / scale;
  const double searched = radius * (1 + 1e-9) + 1e-9;
  const Metric shape = metricOfCell(cell);
  double reach[3];
  if (!reachOf(shape, searched, reach)) return false;
  for (double r : reach)
    if (!(r <= kMostReach)) return false;
  Scratch& w = *work_;
  mapIntoCell(pts, cell, w.frac);
  // The table of first slots holds kinds x cells entries: with many kinds,
  // fewer cells.
  const int perKind = pointsIn(pts) / std::max(nk, 1);
  Grid g = gridForImages(reach, cellsPerCutoff_ > 0 ? cellsPerCutoff_ : imageCells(reach, perKind),
                         perKind);
  trimNeighbourhood(shape, searched, g);
  buildCells(pts, w.frac.data(), &cell, w, g);
  stats_.usedCells = true;
  stats_.shifts = true;
  stats_.beyondNearest = imagesBeyondNearest(cell, radius);
  stats_.cellsRepeat = !g.unique;
  for (int a = 0; a < 3; ++a) {
    stats_.cells[a] = g.n[a];
    stats_.reach[a] = g.reach[a];
  }
  ShiftRule rule;
  rule.cartesian = true;
  rule.cell = cell;
  const Boxing b = imageBoxing(scale, boxes);
  const CellRun run{g, rule, kCartesian, nk, searched, searched, b, g.unique, kernel_};
  stats_.examined = runCells(w, run, threads, out);
  // Like kinds: counted once a pair from its later slot where no cell is a
  // neighbour twice (both orders wanted: twice that), else every ordered
  // pair with each point's own images, which are the same lattice vectors
  // for every point and are taken off again, computed the kernels' way.
  std::vector<std::int64_t> own(static_cast<std::size_t>(boxes), 0);
  if (!g.unique) {
    const double limitSq = searched * searched * (1 + 1e-12);
    int most[3];
    for (int a = 0; a < 3; ++a) most[a] = g.reach[a] / g.n[a] + 1;
    for (int wz = -most[2]; wz <= most[2]; ++wz)
      for (int wy = -most[1]; wy <= most[1]; ++wy)
        for (int wx = -most[0]; wx <= most[0]; ++wx) {
          double s[3];
          rule(wx, wy, wz, s);
          const double sq = shiftedSquare<false>(kCartesian, 0.0 - s[0], 0.0 - s[1], 0.0 - s[2]);
          if (!(sq <= limitSq)) continue;
          const double r = std::sqrt(sq);
          if (!(r <= searched)) continue;
          const int k = boxOf(r, scale);
          if (k >= 0 && k < boxes) ++own[static_cast<std::size_t>(k)];
        }
  }
  for (int i = 0; i < nk; ++i) {
    std::int64_t* col = out.column(pairColumn(i, i));
    const std::int64_t n = pts.kinds[i].size();
    for (int k = 0; k < boxes; ++k) col[k] = g.unique ? 2 * col[k] : col[k] - n * own[k];
  }
  return true;
}

void Counter::takeOffNearest(const Points& pts, const Cell& cell, double scale, int boxes,
                             const std::vector<std::array<int, 2>>& pairs, Columns& out) {
  const Scratch& w = *work_;
  const int nk = static_cast<int>(pts.kinds.size());
  std::vector<int> kindOf;
  for (int k = 0; k < nk; ++k)
    for (int p = pts.kinds[k].begin; p < pts.kinds[k].end; ++p) {
      if (static_cast<int>(kindOf.size()) <= p) kindOf.resize(static_cast<std::size_t>(p) + 1, -1);
      kindOf[static_cast<std::size_t>(p)] = k;
    }
  ShiftRule rule;
  rule.cartesian = true;
  rule.cell = cell;
  // Positions mapped into the cell (images() left the fractional ones), a
  // difference of two within two cells of its nearest image.
  double shifts[125][3];
  int ns = 0;
  for (int wz = -2; wz <= 2; ++wz)
    for (int wy = -2; wy <= 2; ++wy)
      for (int wx = -2; wx <= 2; ++wx) rule(wx, wy, wz, shifts[ns++]);
  for (const auto& [p, q] : pairs) {
    double P[3], Q[3];
    cartesianOf(cell, &w.frac[3 * static_cast<std::size_t>(p)], P);
    cartesianOf(cell, &w.frac[3 * static_cast<std::size_t>(q)], Q);
    const double dx = Q[0] - P[0], dy = Q[1] - P[1], dz = Q[2] - P[2];
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& sh : shifts)
      nearest =
          std::min(nearest, shiftedSquare<false>(kCartesian, dx - sh[0], dy - sh[1], dz - sh[2]));
    const double v = scale * std::sqrt(nearest);
    if (!(v < boxes)) continue;
    const int a = kindOf[static_cast<std::size_t>(p)], b = kindOf[static_cast<std::size_t>(q)];
    out.column(pairColumn(a, b))[static_cast<std::size_t>(v)] -= a == b ? 2 : 1;
  }
}

void Counter::imagesReference(const Points& pts, const Cell& cell, double scale, int boxes,
                              Columns& out) {
  const int nk = static_cast<int>(pts.kinds.size());
  out.reset(columnsOf(nk), boxes);
  if (boxes <= 0 || !lattice::usable(cell)) return;
  const double radius = boxes / scale;
  const double searched = radius * (1 + 1e-9) + 1e-9;
  double reach[3];
  if (!reachOf(metricOfCell(cell), searched, reach)) return;
  Scratch& w = *work_;
  mapIntoCell(pts, cell, w.frac);
  std::vector<double> cart(w.frac.size());
  for (std::size_t p = 0; p + 2 < cart.size(); p += 3) cartesianOf(cell, &w.frac[p], &cart[p]);
  int most[3];
  for (int a = 0; a < 3; ++a) most[a] = static_cast<int>(std::ceil(reach[a])) + 1;
  ShiftRule rule;
  rule.cartesian = true;
  rule.cell = cell;
  std::vector<std::array<double, 3>> shifts;
  for (int wz = -most[2]; wz <= most[2]; ++wz)
    for (int wy = -most[1]; wy <= most[1]; ++wy)
      for (int wx = -most[0]; wx <= most[0]; ++wx) {
        std::array<double, 3> s;
        rule(wx, wy, wz, s.data());
        shifts.push_back(s);
      }
  const double* x = cart.data();
  for (const Job& job : jobsOf(nk)) {
    std::int64_t* col = out.column(job.col);
    const Points::Range si = pts.kinds[job.i], sj = pts.kinds[job.j];
    for (int p = si.begin; p < si.end; ++p)
      for (int q = sj.begin; q < sj.end; ++q) {
        if (p == q) continue;
        const double dx = x[3 * q] - x[3 * p], dy = x[3 * q + 1] - x[3 * p + 1],
                     dz = x[3 * q + 2] - x[3 * p + 2];
        for (const auto& s : shifts) {
          const double r =
              std::sqrt(shiftedSquare<false>(kCartesian, dx - s[0], dy - s[1], dz - s[2]));
          const double v = scale * r;
          if (v < boxes) ++col[static_cast<std::size_t>(v)];
        }
      }
  }
}

}  // namespace korb::count
