#include "plot/strips.h"

#include <algorithm>
#include <cmath>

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
  const int halfCell = r.fontMetrics().avgWidth / 2;
  const double p = std::pow(10.0, a.e);
  for (int k = 0; k <= a.ticks; ++k) {
    const double xt = a.first + k * a.step;
    tk.ColourSet(a.lineColour);
    tk.MoveTo(xt, a.tickLow);
    tk.LineStyled(xt, a.tickHigh, 0);
    const double v = xt / p;
    const std::string number = a.narrowBelowTen && v < 10 ? rec::fmtF(v, 4, 2) : rec::fmtF(v, 5, 2);
    const std::string label = LeadZero(fixedText(number, 8));
    int px, py;
    tk.WinToView(xt, -2, px, py);
    double lx, ly;
    tk.ViewToWin(px - halfCell, py, lx, ly);
    tk.TextAt(lx, ly, a.textColour, a.font, label);
  }
  tk.TextAt(a.lineTo, -6, a.textColour, a.font, "x10^" + rec::fmtI(static_cast<long>(a.e), 3));
  tk.TextAt(a.unitX, -5, a.textColour, a.font, a.unit);
  tk.platform().update();
}

}  // namespace korb::plot
