#include "plot/toolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/text.h"
#include "records/records.h"

namespace korb::plot {

namespace {

constexpr std::uint16_t kStyles[10] = {0xFFFF, 0xFFF0, 0xFCFC, 0xEEEE, 0xAAAA,
                                       0xFFCC, 0xFF3C, 0xF6F6, 0xFFB6, 0xF57A};

// Ticks are drawn while a condition holds; data far outside any sensible
// range must not keep the loop going for ever.
constexpr int kMaxTicks = 1000;

double tenTo(double e) { return std::pow(10.0, e); }

std::string expLabel(double e) { return "x10^" + rec::fmtI(static_cast<long>(e), 3); }

}  // namespace

std::uint16_t styleMask(int style) { return style >= 0 && style <= 9 ? kStyles[style] : 0xFFFF; }

void NiceStep(double& step, double& e) {
  const double s = step;
  const double a = std::fabs(s);
  if (!(a > 0) || !std::isfinite(a)) {
    // A zero or broken range has no step; callers draw no ticks for it.
    step = 0;
    e = 0;
    return;
  }
  const double L = std::log10(a);
  double v;
  if (L >= 1 && L <= 2) {
    e = 1;
    v = a / 10;
  } else if (L >= 0 && L < 1) {
    e = 0;
    v = a;
  } else if (L >= -1 && L < 0) {
    e = -1;
    v = a * 10;
  } else if (L >= -2 && L < -1) {
    e = -2;
    v = a * 100;
  } else {
    e = std::trunc(L);
    v = s / tenTo(e);
  }
  const int d = static_cast<int>(v + 0.5);
  const int f = d >= 4 ? 5 : (d == 2 || d == 3) ? 2 : 1;
  step = f * tenTo(e);
}

std::string LeadZero(std::string_view src) {
  if (src.size() > 80) stopProgram("", "2121");
  std::string s(src);
  std::size_t dot = s.rfind('.');
  if (dot != std::string::npos && dot > 0 && s[dot - 1] == ' ') s[dot - 1] = '0';
  return s;
}

void MinMax1(const double* a, double& mn, double& mx, int i1, int i2) {
  mn = mx = a[i1 - 1];
  for (int i = i1 + 1; i <= i2; ++i) {
    mn = std::min(mn, a[i - 1]);
    mx = std::max(mx, a[i - 1]);
  }
}

void MinMax2(const double* a, int ld, int mode, int k, double& mn, double& mx, int i1, int i2) {
  auto at = [&](int row, int col) { return a[static_cast<long>(col - 1) * ld + (row - 1)]; };
  if (mode == 0) return;
  if (mode != 1 && mode != 2) stopProgram("", "7001");
  auto value = [&](int i) { return mode == 1 ? at(i, k) : at(k, i); };
  mn = mx = value(i1);
  for (int i = i1 + 1; i <= i2; ++i) {
    mn = std::min(mn, value(i));
    mx = std::max(mx, value(i));
  }
}

void RowColCopy(int mode, double* v, int n, double* a, int ld, int m, int orient, int k) {
  if (mode != 1 && mode != 2) stopProgram("", "7010");
  (void)m;
  for (int i = 1; i <= n; ++i) {
    double& cell = orient == 1 ? a[static_cast<long>(k - 1) * ld + (i - 1)]
                               : a[static_cast<long>(i - 1) * ld + (k - 1)];
    if (mode == 1)
      cell = v[i - 1];
    else
      v[i - 1] = cell;
  }
}

// ---------------------------------------------------------------- windows

void Toolkit::WinConfig(int xpix, int ypix, int cols, int rows, int colours, int fontsize,
                        int bits) {
  WindowConfig want;
  if (xpix != 0) want = {xpix, ypix, cols, rows, colours, fontsize, bits};
  WindowConfig got = p_.configure(want);
  LastPixel[0] = got.xpix - 1;
  LastPixel[1] = got.ypix - 1;
}

void Toolkit::WinPlace(int unit, int x1, int y1, int x2, int y2, int mode) {
  Placement m = mode == 2 ? Placement::Minimize
                : mode == 3 ? Placement::Maximize
                : mode == 4 ? Placement::Restore
                            : Placement::Set;
  p_.place(unit, m, x1, y1, x2 - x1, y2 - y1);
}

void Toolkit::WinSelect(int unit, int mode) {
  if (mode == 1)
    p_.setActive(unit);
  else
    p_.setFocus(unit);
}

void Toolkit::ViewPaint(int x1, int y1, int& x2, int& y2, int colour) {
  x2 = std::min(x2, LastPixel[0]);
  y2 = std::min(y2, LastPixel[1]);
  r().setViewport(x1, y1, x2 + 1, y2 + 1);
  if (colour != 0) {
    r().setColour(colour > 0 ? colour : -colour);
    r().rectangle(colour > 0, 0, 0, x2 - x1 + 1, y2 - y1 + 1);
  }
  p_.update();
}

void Toolkit::PlotWindow(double xleft, double ybottom, double xright, double ytop) {
  r().setWindow(xleft, ybottom, xright, ytop);
  PlotRange[0] = xleft;
  PlotRange[1] = ybottom;
  PlotRange[2] = xright;
  PlotRange[3] = ytop;
}

void Toolkit::MoveTo(double x, double y) { r().moveTo(x, y); }

void Toolkit::LineStyled(double x, double y, int style) {
  r().setLineStyle(styleMask(style));
  r().lineTo(x, y);
}

void FinerStep(double lo, double hi, int want, double& step, double& e) {
  if (!(step > 0) || !std::isfinite(step) || !(hi > lo)) return;
  auto ticks = [&](double st) {
    const double q = lo / st;
    const double first = q == 0 ? 0 : (std::trunc(q) + 1) * st;
    return first <= hi ? static_cast<int>(std::floor((hi - first) / st + 1e-9)) + 1 : 0;
  };
  for (int guard = 0; guard < 6 && ticks(step) < want; ++guard) {
    const double p = std::floor(std::log10(step) + 1e-9);
    const double m = step / tenTo(p);
    step = (m > 4 ? 2 : m > 1.5 ? 1 : 0.5) * tenTo(p);
    e = std::floor(std::log10(step) + 1e-9);
  }
}

int CentredLeft(const Raster& r, int px, std::string_view label) {
  int left = 0, right = 0;
  if (r.inkSpan(label, left, right)) return px - (left + right + 1) / 2;
  // Without glyphs: by the advances of the characters shown.
  const std::size_t first = label.find_first_not_of(' ');
  if (first == std::string_view::npos) return px;
  const std::size_t last = label.find_last_not_of(' ');
  const int lead = r.textWidth(label.substr(0, first));
  const int shown = r.textWidth(label.substr(first, last - first + 1));
  return px - lead - shown / 2;
}

void Toolkit::ColourSet(int colour) {
  if (colour >= 0) r().setColour(colour);
}

void Toolkit::TextAt(double x, double y, int colour, std::string_view font, std::string_view text) {
  r().moveTo(x, y);
  ColourSet(colour);
  r().selectFont(font);
  r().drawText(text);
}

void Toolkit::FontMetrics(int& type, int& ascent, int& pixwidth, int& pixheight, int& avgwidth) {
  plot::FontMetrics m = r().fontMetrics();
  type = m.type;
  ascent = m.ascent;
  pixwidth = m.pixWidth;
  pixheight = m.pixHeight;
  avgwidth = m.avgWidth;
}

void Toolkit::ViewToWin(int px, int py, double& x, double& y) { r().toReal(px, py, x, y); }

void Toolkit::WinToView(double x, double y, int& px, int& py) { r().toPixel(x, y, px, py); }

void Toolkit::MarkBox(double x, double y, double w, double h, int fill) {
  int px1, py1, px2, py2;
  if (h > 0) {
    r().toPixel(x - w / 2, y + h, px1, py1);
    r().toPixel(x + w / 2, y - h, px2, py2);
  } else {
    int pyc;
    r().toPixel(x - w / 2, y, px1, pyc);
    r().toPixel(x + w / 2, y, px2, pyc);
    int half = (px2 - px1) / 2;
    py1 = pyc - half;
    py2 = pyc + half;
  }
  r().rectangle(fill == 1, std::min(px1, px2), std::min(py1, py2), std::max(px1, px2),
                std::max(py1, py2));
}

void Toolkit::textAtPixel(int px, int py, std::string_view text) {
  r().moveToPixel(px, py);
  r().drawText(text);
}

// ---------------------------------------------------------------- axes

void Toolkit::axisX(double xmin, double xmax, double ymin, double ymax, int nx, int colour,
                    std::string_view font, std::string_view title) {
  const double dy = (ymax - ymin) / 10;
  double step = (xmax - xmin) / (nx == 0 ? 5 : std::abs(nx));
  double e = 0;
  NiceStep(step, e);
  const double axisH = ymin * ymax < 0 ? 0 : -dy / 4;

  ColourSet(colour);
  r().setLineStyle(0xFFFF);
  MoveTo(xmin, axisH);
  r().lineTo(xmax, axisH);
  r().selectFont(font);
  const int fh = r().fontMetrics().pixHeight;
  int labelsBottom = 0;

  if (step > 0) {
    const double q = xmin / step;
    const double first = q == 0 ? 0 : (std::trunc(q) + 1) * step;
    int lastRight = 0, lastTop = 0;
    bool any = false;
    for (int i = 1; i <= kMaxTicks; ++i) {
      const double t = first + (i - 1) * step;
      if (!(std::fabs(t) <= std::fabs(xmax))) break;
      MoveTo(t, axisH - dy / 4);
      r().lineTo(t, axisH + dy / 4);
      const std::string label = LeadZero(rec::fmtF(t / tenTo(e), 5, 2));
      int px, py;
      WinToView(t, axisH, px, py);
      const int left = CentredLeft(r(), px, label);
      const int top = py + fh / 2;
      textAtPixel(left, top, label);
      lastRight = left + r().textWidth(label);
      lastTop = top;
      labelsBottom = top + fh;
      any = true;
    }
    // A character's gap keeps the exponent from reading as part of the
    // last label ("10.00x10^ -1").
    if (e != 0 && any) textAtPixel(lastRight + std::max(r().fontMetrics().avgWidth, 2), lastTop,
                                   expLabel(e));
  }
  // The title under the labels, never touching them.
  int tx, ty;
  WinToView(0.5 * (xmax - xmin), axisH - dy, tx, ty);
  r().setColour(colour < 0 ? r().colour() : colour);
  r().selectFont(font);
  textAtPixel(tx, std::max(ty, labelsBottom + 1), title);
}

void Toolkit::AxisY(double ymin, double ymax, double xaxis, double tickhalf, int ny, int colour,
                    std::string_view font, std::string_view title, double& e) {
  double step = (ymax - ymin) / (ny == 0 ? 5 : std::abs(ny));
  NiceStep(step, e);
  // Far below 1 the rounding can give a step as wide as the whole range,
  // and a range of positive values (an amplitude spectrum) would show one
  // tick or none.
  if (ymin > 0) FinerStep(ymin, ymax, 3, step, e);
  ColourSet(colour);
  r().setLineStyle(0xFFFF);
  MoveTo(xaxis, ymin);
  r().lineTo(xaxis, ymax);
  r().selectFont(font);
  const int fh = r().fontMetrics().pixHeight;

  int lastLeft = 0;
  bool any = false;
  auto tick = [&](double t) {
    MoveTo(xaxis, t);
    r().lineTo(xaxis + 0.2 * tickhalf, t);
    const std::string label = LeadZero(rec::fmtF(t / tenTo(e), 5, 1));
    int px, py;
    WinToView(xaxis, t, px, py);
    lastLeft = px - r().textWidth(label);
    textAtPixel(lastLeft, py - fh / 2, label);
    any = true;
  };
  if (step > 0) {
    if (ymin * ymax > 0) {
      const double q = ymin / step;
      const double first = q == 0 ? 0 : (std::trunc(q) + 1) * step;
      for (int i = 1; i <= kMaxTicks; ++i) {
        const double t = first + (i - 1) * step;
        if (!(std::fabs(t) <= std::fabs(ymax))) break;
        tick(t);
      }
    } else {
      if (ymin <= 0)
        for (int i = 0; i <= kMaxTicks && -i * step >= ymin; ++i) tick(-i * step);
      for (int i = 1; i <= kMaxTicks && i * step <= ymax; ++i) tick(i * step);
    }
  }
  // The title rises from its start at 45 degrees; the exponent label keeps
  // clear of the box it sweeps.
  int tx, ty;
  WinToView(xaxis - 0.9 * tickhalf, ymax + 0.1 * (ymax - ymin), tx, ty);
  const int titleW = static_cast<int>(r().textWidth(title) / std::numbers::sqrt2);
  const PixelRect titleBox{tx, ty - titleW - fh, tx + titleW + fh, ty + fh};
  if (e != 0) {
    int px, py;
    WinToView(xaxis, ymax, px, py);
    const std::string label = expLabel(e);
    int left = any ? lastLeft : px - r().textWidth(label);
    // Above a curve that reaches the top of its viewport the label would be
    // cut off; it stays inside.
    const int top = std::max(py - (fh + 5), 1);
    const int right = left + r().textWidth(label);
    if (!trimRight(title).empty() && left <= titleBox.x2 && right >= titleBox.x1 &&
        top <= titleBox.y2 && top + fh >= titleBox.y1)
      left = titleBox.x2 + r().fontMetrics().avgWidth;
    textAtPixel(left, top, label);
  }
  // The title rises into the margin above the plot: it is drawn over the
  // whole window, not cut at the plot's edge.
  const PixelRect clip = r().clip();
  r().setClip(0, 0, r().width() - 1, r().height() - 1);
  r().setTextDirection(1, 1);
  TextAt(xaxis - 0.9 * tickhalf, ymax + 0.1 * (ymax - ymin), colour, font, title);
  r().setTextDirection(1, 0);
  r().setClip(clip.x1, clip.y1, clip.x2, clip.y2);
}

// ---------------------------------------------------------------- curve

void Toolkit::PlotCurve(const PlotCurveArgs& a) {
  if (a.nspare && *a.nspare < 1) *a.nspare = 5;
  const double* x = a.x - 1;  // 1-based from here on
  const double* y = a.y - 1;
  const double xmin = x[a.i1], xmax = x[a.i2];
  double ymin, ymax;
  MinMax1(a.y, ymin, ymax, a.i1, a.i2);
  // A zero range (one point, a flat curve) is drawn over a unit range with
  // no ticks on that axis, instead of a window the platform refuses.
  const bool flatX = !(xmax != xmin), flatY = !(ymax != ymin);
  const double dx = flatX ? 0.1 : (xmax - xmin) / 10;
  const double dy = flatY ? 0.1 : (ymax - ymin) / 10;

  p_.place(a.unit, Placement::Set, a.wx1, a.wy1, a.wx2 - a.wx1, a.wy2 - a.wy1);

  const int x2 = std::min(a.vx2, LastPixel[0]) + 1, y2 = std::min(a.vy2, LastPixel[1]) + 1;
  r().setViewport(a.vx1, a.vy1, x2, y2);
  if (a.background != 0) {
    r().setColour(a.background > 0 ? a.background : -a.background);
    r().rectangle(a.background > 0, 0, 0, x2 - a.vx1, y2 - a.vy1);
  }

  const double ybottom = ymin < -2 * dy ? ymin - dy : -2 * dy;
  double wx1 = -dx, wx2 = xmax + 2 * dx, wy1 = ybottom, wy2 = ymax + dy;
  if (wx1 == wx2) wx2 = wx1 + 1;
  if (wy1 == wy2) wy2 = wy1 + 1;
  PlotWindow(wx1, wy1, wx2, wy2);

  // A flat axis has no step, so NiceStep gives none and no ticks are drawn.
  const double yLo = flatY ? ymin - 0.5 : ymin, yHi = flatY ? ymax + 0.5 : ymax;
  axisX(xmin, xmax, yLo, yHi, a.nx, a.axisColour, a.font, a.xtitle);
  double e = 0;
  const double tickhalf = flatX ? 0.05 : (xmax - xmin) / 20;
  AxisY(ymin, ymax, 0, tickhalf, a.ny, a.axisColour, a.font, a.ytitle, e);

  ColourSet(a.curveColour);
  MoveTo(x[a.i1], y[a.i1]);
  for (int j = a.i1; j <= a.i2; ++j) LineStyled(x[j], y[j], a.style);
  p_.update();
}

}  // namespace korb::plot
