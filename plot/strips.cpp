#include "plot/strips.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/team.h"
#include "base/text.h"
#include "records/records.h"

namespace korb::plot {

void RaisedText(Toolkit& tk, double x, double y, int raise, int colour, std::string_view font,
                std::string_view text) {
  int px, py;
  tk.WinToView(x, y, px, py);
  double rx, ry;
  tk.ViewToWin(px, py - raise, rx, ry);
  tk.TextAt(rx, ry, colour, font, text);
}

void RaisedTextInside(Toolkit& tk, double x, double y, int raise, int colour, std::string_view font,
                      std::string_view text) {
  Raster& r = tk.platform().raster();
  r.selectFont(font);
  const int fh = r.fontMetrics().pixHeight;
  int px, py;
  tk.WinToView(x, y, px, py);
  const PixelRect v = r.viewport();
  const int room = v.y2 - v.y1;  // the last viewport row
  RaisedText(tk, x, y, std::max(raise, py + fh - room), colour, font, text);
}

namespace {

// Consecutive points that fall in one pixel column: the row where the
// curve enters the column, its lowest and highest row, the row where it
// leaves, and how many points there were.
struct ColumnRun {
  int col, first, lo, hi, last;
  long count;
};

// The runs of points i1..i2 (1-based), in order.
void columnRuns(const PixelMap& map, const double* x, const double* y, long ystride, long i1,
                long i2, std::vector<ColumnRun>& runs) {
  int px, py;
  map(x[i1 - 1], y[(i1 - 1) * ystride], px, py);
  ColumnRun run{px, py, py, py, py, 1};
  for (long i = i1 + 1; i <= i2; ++i) {
    map(x[i - 1], y[(i - 1) * ystride], px, py);
    if (px == run.col) {
      run.lo = std::min(run.lo, py);
      run.hi = std::max(run.hi, py);
      run.last = py;
      ++run.count;
      continue;
    }
    runs.push_back(run);
    run = {px, py, py, py, py, 1};
  }
  runs.push_back(run);
}

// Above this many points the runs are found on two threads, half each.
constexpr long kSplitFrom = 1L << 16;

}  // namespace

void CurveLines(Toolkit& tk, const double* x, const double* y, long ystride, long i1, long i2) {
  if (i2 < i1) return;
  Raster& r = tk.platform().raster();
  r.setLineStyle(styleMask(0));
  // A curve of a million points crosses a few hundred columns: it is drawn
  // as one vertical line per column its points span and one line from each
  // column's last point to the next column's first, which sets the same
  // pixels as the line-by-line drawing at a fraction of the cost.
  const PixelMap map = r.pixelMap();
  std::vector<ColumnRun> runs;
  if (i2 - i1 + 1 >= kSplitFrom) {
    const long mid = i1 + (i2 - i1 + 1) / 2;
    std::vector<ColumnRun> second;
    team::run(2, [&](int t) {
      if (t == 0)
        columnRuns(map, x, y, ystride, i1, mid - 1, runs);
      else
        columnRuns(map, x, y, ystride, mid, i2, second);
    });
    auto from = second.begin();
    ColumnRun& end = runs.back();
    if (from->col == end.col) {  // one column across the split
      end.lo = std::min(end.lo, from->lo);
      end.hi = std::max(end.hi, from->hi);
      end.last = from->last;
      end.count += from->count;
      ++from;
    }
    runs.insert(runs.end(), from, second.end());
  } else {
    columnRuns(map, x, y, ystride, i1, i2, runs);
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const ColumnRun& c = runs[k];
    if (c.count >= 2) {  // a lone point is drawn by the line that reaches it
      r.moveToPixel(c.col, c.lo);
      r.lineToPixel(c.col, c.hi);
    }
    r.moveToPixel(c.col, c.last);
    if (k + 1 < runs.size()) r.lineToPixel(runs[k + 1].col, runs[k + 1].first);
  }
  tk.platform().update();
}

void DrawAxisStrip(Toolkit& tk, const AxisStrip& a) {
  Raster& r = tk.platform().raster();
  int x2 = a.x2, y2 = a.bottom;
  tk.ViewPaint(a.x1, a.top, x2, y2, a.background);
  tk.PlotWindow(a.xleft, -10, a.xright, 1);
  tk.ColourSet(a.lineColour);
  tk.MoveTo(a.lineFrom, 0);
  tk.LineStyled(a.lineTo, 0, 0);
  r.selectFont(a.font);
  const int fh = r.fontMetrics().pixHeight;
  // Labels start just under the lowest end of the ticks, centred on them;
  // the unit and the exponent share the row under the labels.
  int px, tickFoot, unitRow;
  tk.WinToView(a.lineFrom, std::min(a.tickLow, 0.0), px, tickFoot);
  const int labelRow = tickFoot + 2;
  tk.WinToView(a.unitX, -5, px, unitRow);
  unitRow = std::max(unitRow, labelRow + fh + 1);
  const double p = std::pow(10.0, a.e);
  int lastRight = std::numeric_limits<int>::min();
  for (int k = 0; k <= a.ticks; ++k) {
    const double xt = a.first + k * a.step;
    tk.ColourSet(a.lineColour);
    tk.MoveTo(xt, a.tickLow);
    tk.LineStyled(xt, a.tickHigh, 0);
    const double v = xt / p;
    const std::string number = a.narrowBelowTen && v < 10 ? rec::fmtF(v, 4, 2) : rec::fmtF(v, 5, 2);
    const std::string label = LeadZero(fixedText(number, 8));
    int tx, ty;
    tk.WinToView(xt, 0, tx, ty);
    const int left = CentredLeft(r, tx, label);
    tk.ColourSet(a.textColour);
    r.moveToPixel(left, labelRow);
    r.drawText(label);
    // The last label shown whole.
    const PixelRect vp = r.viewport();
    if (left >= 0 && left + r.textWidth(label) <= vp.x2 - vp.x1 + 1)
      lastRight = left + r.textWidth(label.substr(0, label.find_last_not_of(' ') + 1));
  }
  tk.ColourSet(a.textColour);
  // The exponent ends where the axis does (or the last label, if further),
  // clear of the unit in the middle.
  int ex, ey;
  tk.WinToView(a.lineTo, 0, ex, ey);
  const std::string exponent = "x10^" + rec::fmtI(static_cast<long>(a.e), 3);
  const int right = std::max(ex, lastRight);
  r.moveToPixel(right - r.textWidth(exponent), unitRow);
  r.drawText(exponent);
  int ux, uy;
  tk.WinToView(a.unitX, -5, ux, uy);
  r.moveToPixel(ux, unitRow);
  r.drawText(a.unit);
  tk.platform().update();
}

}  // namespace korb::plot
