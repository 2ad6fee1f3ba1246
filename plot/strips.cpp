#include "plot/strips.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void CurveLines(Toolkit& tk, const double* x, const double* y, long ystride, long i1, long i2) {
  if (i2 < i1) return;
  Raster& r = tk.platform().raster();
  r.setLineStyle(styleMask(0));
  auto pixel = [&](long i, int& px, int& py) { r.toPixel(x[i - 1], y[(i - 1) * ystride], px, py); };
  // The points of the current column: how many, their lowest and highest
  // row, and the row of the last one (where the line to the next column
  // starts).
  int col, lo, hi, last;
  long count = 1;
  pixel(i1, col, last);
  lo = hi = last;
  auto flush = [&] {
    if (count < 2) return;  // a lone point is drawn by the line that reaches it
    r.moveToPixel(col, lo);
    r.lineToPixel(col, hi);
  };
  for (long i = i1 + 1; i <= i2; ++i) {
    int px, py;
    pixel(i, px, py);
    if (px == col) {
      lo = std::min(lo, py);
      hi = std::max(hi, py);
      last = py;
      ++count;
      continue;
    }
    flush();
    r.moveToPixel(col, last);
    r.lineToPixel(px, py);
    col = px;
    lo = hi = last = py;
    count = 1;
  }
  flush();
  r.moveToPixel(col, last);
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
