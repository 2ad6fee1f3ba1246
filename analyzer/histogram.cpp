// The analyzer's histograms: its box rules (boxes of 0.01, distances up to
// 100.04 in the general routine, SRFcalc's orthogonal box and overflow) over
// the counting engine, whose columns are added into IHIST.
#include "analyzer/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "records/records.h"

namespace korb::analyzer {

namespace {

constexpr double kLongest = 100.04;  // longer distances are not counted at all
constexpr double kLastBox = 50020;   // SRFcalc: a distance beyond this box is an error
constexpr int kWorkers = 2;

count::Metric metricOf(const md::RunRecord& run) {
  return {run.CELL(1), run.CELL(2), run.CELL(3),   run.CELL(4),
          run.CELL(5), run.CELL(6), isOblique(run)};
}

// SRFcalc's distances are those of an orthogonal box, whatever angles the
// run record holds.
count::Metric orthogonal(double a, double b, double c) {
  return {a, b, c, 0.0, 0.0, 0.0, false};
}

int boxesInUse(const Histograms& h) {
  return std::clamp(h.NRCUT(2), 0, LTB);
}

count::Boxing boxing(int boxes, double longest) {
  count::Boxing b;
  b.scale = 100.0;
  b.lo = 1;
  b.hi = std::clamp(boxes, 0, LTB);
  b.longest = longest;
  return b;
}

}  // namespace

struct CellWork {
  count::Counter counter;
  count::Columns columns;
  count::Points points;  // kept: its ranges are reused
};

Histograms::Histograms() : work(new CellWork) {}
Histograms::~Histograms() = default;

CellStats lastCellStats(const Histograms& h) {
  return h.work->counter.stats();
}
void setCellsPerCutoff(Histograms& h, int k) {
  h.work->counter.setCellsPerCutoff(k);
}
void setCellKernel(Histograms& h, CellKernel k) {
  h.work->counter.setKernel(k);
}
bool cellKernelAvailable(CellKernel k) {
  return count::kernelAvailable(k);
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

namespace {

// The engine's view of a point set: the ranges kept inside the position
// table, 0-based.
const count::Points& pointsOf(const PointSet& ps, CellWork& w) {
  count::Points& p = w.points;
  p.xyz = ps.xyz;
  p.kinds.resize(static_cast<std::size_t>(std::clamp(ps.kinds, 0, md::LEL)));
  for (int k = 1; k <= static_cast<int>(p.kinds.size()); ++k) {
    const int first = std::max(ps.first[k], 1), last = std::min(ps.last[k], ps.capacity);
    p.kinds[k - 1] =
        last >= first ? count::Points::Range{first - 1, last} : count::Points::Range{0, 0};
  }
  return p;
}

// The engine's columns (kind pair (i, j), j <= i, 0-based) into IHIST column
// ip = j + i (i - 1) / 2 (1-based), the same order; boxes 1..`boxes` added,
// RNEAR set. Only the first `columns` of them (a count that stopped).
void addColumns(const count::Columns& cols, int boxes, int columns, Histograms& h) {
  const int nrcut = std::clamp(boxes, 0, LTB);
  for (int c = 0; c < std::min(columns, cols.columns()); ++c) {
    const int ip = c + 1;
    h.RNEAR(ip) = cols.nearest[c];
    int* col = h.IHIST.column(ip);
    const std::int64_t* part = cols.column(c);
    for (int k = 1; k <= nrcut; ++k) col[k] += static_cast<int>(part[k]);
  }
}

}  // namespace

void countPairsReference(const md::RunRecord& run, Histograms& h) {
  CellWork& w = *h.work;
  const count::Boxing b = boxing(boxesInUse(h), kLongest);
  w.counter.reference(pointsOf(speciesPoints(run), w), metricOf(run), b, w.columns);
  addColumns(w.columns, b.hi, w.columns.columns(), h);
}

void countPairsCells(const md::RunRecord& run, Histograms& h, int threads) {
  CellWork& w = *h.work;
  const count::Boxing b = boxing(boxesInUse(h), kLongest);
  if (!w.counter.cells(pointsOf(speciesPoints(run), w), metricOf(run), b, threads, w.columns))
    return countPairsReference(run, h);
  addColumns(w.columns, b.hi, w.columns.columns(), h);
}

bool srfCountReference(const PointSet& ps, double a, double b, double c, int boxes, Histograms& h,
                       SrfOverflow* over) {
  CellWork& w = *h.work;
  count::Boxing bx = boxing(boxes, std::numeric_limits<double>::infinity());
  bx.lastBox = kLastBox;
  count::Overflow o;
  const bool ok = w.counter.reference(pointsOf(ps, w), orthogonal(a, b, c), bx, w.columns, &o);
  addColumns(w.columns, bx.hi, ok ? w.columns.columns() : o.column, h);
  if (!ok && over) *over = {o.column + 1, o.i + 1, o.j + 1, o.p + 1, o.q + 1, o.r, o.box};
  return ok;
}

bool srfCount(const PointSet& ps, double a, double b, double c, int boxes, Histograms& h,
              SrfOverflow* over, int threads) {
  // No minimum-image component exceeds half an edge, so no distance exceeds
  // half the box diagonal; where that lies below box kLastBox + 1 (and the
  // coordinates are finite, which the cell list checks) the overflow cannot
  // occur and the fast count is safe. Elsewhere the plain loop finds it.
  CellWork& w = *h.work;
  const double halfDiagonal = 0.5 * std::sqrt(a * a + b * b + c * c);
  const count::Boxing bx = boxing(boxes, std::numeric_limits<double>::infinity());
  if (halfDiagonal * (1 + 1e-6) < (kLastBox + 1) * 0.01 &&
      w.counter.cells(pointsOf(ps, w), orthogonal(a, b, c), bx, threads, w.columns)) {
    addColumns(w.columns, bx.hi, w.columns.columns(), h);
    return true;
  }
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
  countPairsCells(run, h, kWorkers);
  run.NRECRD(2) = 1;
  run.NPCOL = run.NSPEC * (run.NSPEC - 1) / 2;
}

}  // namespace korb::analyzer
