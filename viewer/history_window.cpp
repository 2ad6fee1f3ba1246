#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "plot/strips.h"
#include "records/records.h"
#include "viewer/stats.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

struct Colours {
  int background, text;
  int curve[8];
};
constexpr Colours kWhite = {15, 0, {9, 0, 2, 12, 13, 4, 1, 0}};
constexpr Colours kGray = {16, 15, {10, 11, 13, 14, 15, 3, 10, 11}};

constexpr int kLeft = 2, kRight = 400;  // strip columns
constexpr int kStatsLeft = 404;         // the statistics beside the strips

// What every strip of one window shares.
struct Frame {
  plot::Toolkit& tk;
  const Viewer& w;
  const Colours& colours;
  long s1, s2;
  double span, dx;  // time span of the plotted records, a tenth of it
  double t0;        // where the strips' time starts: 0, or the first plotted record's time
  int h, b;         // strip height and gap
  int fh;           // pixel height of the font
};

const double* times(const Viewer& w) {
  return w.hist->HTIME.data();
}
const double* values(const Viewer& w, int c) {
  return &w.hist->HSEL(c, 1);
}
double value(const Viewer& w, int c, long i) {
  return w.hist->HSEL(c, i);
}

// The mean as the program always formed it: a single-precision sum divided
// by the single-precision record count.
double mean(const Frame& f, int c) {
  const double* v = values(f.w, c);
  float sum = 0;
  for (long i = f.s1; i <= f.s2; ++i) sum += static_cast<float>(v[i - 1]);
  return static_cast<double>(sum / static_cast<float>(f.s2 - f.s1 + 1));
}

// Four running extremes side by side. The values are numbers read from the
// history, never NaN, so the order they are compared in does not matter
// (a zero extreme's sign may differ from one pass's, which neither the
// strip's window nor its labels show).
void extremes(const Frame& f, int c, double& mn, double& mx) {
  const double* v = values(f.w, c) + (f.s1 - 1);
  const long n = f.s2 - f.s1 + 1;
  double lo[4] = {v[0], v[0], v[0], v[0]}, hi[4] = {v[0], v[0], v[0], v[0]};
  long i = 0;
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; ++k) {
      lo[k] = std::min(lo[k], v[i + k]);
      hi[k] = std::max(hi[k], v[i + k]);
    }
  for (; i < n; ++i) {
    lo[0] = std::min(lo[0], v[i]);
    hi[0] = std::max(hi[0], v[i]);
  }
  mn = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
  mx = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
}

// The strip's real window: time from -2 dx to the last plotted time + 2 dx,
// values with a tenth of their range above and below. A window without
// width (one record, or all times zero) gets one on either side.
void stripWindow(const Frame& f, double ymin, double ymax) {
  const double tEnd = f.w.hist->HTIME(f.s2);
  double x1 = f.t0 - 2 * f.dx, x2 = tEnd + 2 * f.dx;
  if (!(x2 > x1)) {
    x1 = tEnd - 1;
    x2 = tEnd + 1;
  }
  const double dy = (ymax - ymin) / 10;
  f.tk.PlotWindow(x1, ymin - dy, x2, ymax + dy);
}

std::string number(double v, bool exponent) {
  return plot::LeadZero(exponent ? rec::fmtE(v, 10, 3) : rec::fmtF(v, 11, 4));
}

// The mean's label at the strip's left edge, a tenth of the font height
// above the mean's row.
void meanLabel(const Frame& f, double m, int colour) {
  int px, py;
  f.tk.WinToView(f.t0, m, px, py);
  double x, y;
  f.tk.ViewToWin(0, py - f.fh / 10, x, y);
  f.tk.TextAt(x, y, colour, "n11", number(m, false));
}

// The scale mark at time 0: a vertical line over the value range and two
// short ticks at its ends.
void scaleMark(const Frame& f, double ymin, double ymax, int colour) {
  f.tk.ColourSet(colour);
  f.tk.MoveTo(f.t0, ymin);
  f.tk.LineStyled(f.t0, ymax, 0);
  f.tk.MoveTo(f.t0, ymin);
  f.tk.LineStyled(f.t0 + f.span / 30, ymin, 0);
  f.tk.MoveTo(f.t0, ymax);
  f.tk.LineStyled(f.t0 + f.span / 30, ymax, 0);
}

int stripTop(const Frame& f, int j) {
  return j * f.b + (j - 1) * f.h + 2;
}

void singleStrip(const Frame& f, int c, int j) {
  const ViewerState& v = f.w.v;
  double ymin, ymax;
  extremes(f, c, ymin, ymax);
  if (ymin == ymax) {
    const double centre = static_cast<double>(static_cast<float>(ymin));
    ymin = centre - 1;
    ymax = centre + 1;
  }
  const double m = mean(f, c);
  int x2 = kRight, y2 = j * f.b + j * f.h + 2;
  f.tk.ViewPaint(kLeft, stripTop(f, j), x2, y2, f.colours.background);
  stripWindow(f, ymin, ymax);

  f.tk.ColourSet(f.colours.curve[c - 1]);
  f.tk.MoveTo(f.w.hist->HTIME(f.s1), value(f.w, c, f.s1));
  plot::CurveLines(f.tk, times(f.w), values(f.w, c), 1, f.s1, f.s2);

  const int text = f.colours.text;
  const bool field = v.SLABEL(c) == "Elec.F.";
  const double tEnd = f.w.hist->HTIME(f.s2);
  meanLabel(f, m, text);
  plot::RaisedTextInside(f.tk, f.t0 - 2 * f.dx, ymin, f.fh / 4, text, "n11", number(ymin, field));
  f.tk.TextAt(f.t0 - 2 * f.dx, ymax, text, "n11", number(ymax, field));
  f.tk.TextAt(tEnd, ymax, text, "n11", fixedText(v.SLABEL(c), 7));
  plot::RaisedTextInside(f.tk, tEnd, ymin, f.fh / 4, text, "n11", fixedText(v.SUNIT(c), 8));
  scaleMark(f, ymin, ymax, text);
}

// Selection positions p..p+2 in one panel over strips d..d+2, on one scale.
void panel(const Frame& f, int p, int d) {
  const ViewerState& v = f.w.v;
  double ymin, ymax;
  extremes(f, p, ymin, ymax);
  for (int c = p + 1; c <= p + 2; ++c) {
    double lo, hi;
    extremes(f, c, lo, hi);
    ymin = std::min(ymin, lo);
    ymax = std::max(ymax, hi);
  }
  if (ymin == ymax) {
    // Constant quantities (the angles of an orthogonal cell, the edges of
    // a constant volume): a level line, as a single strip shows one.
    const double centre = static_cast<double>(static_cast<float>(ymin));
    ymin = centre - 1;
    ymax = centre + 1;
  }
  int x2 = kRight, y2 = (d + 2) * (f.h + f.b) + 2;
  f.tk.ViewPaint(kLeft, stripTop(f, d), x2, y2, f.colours.background);
  stripWindow(f, ymin, ymax);
  const double tEnd = f.w.hist->HTIME(f.s2);
  for (int c = p; c <= p + 2; ++c) {
    const int colour = f.colours.curve[c - 1];
    f.tk.ColourSet(colour);
    f.tk.MoveTo(f.w.hist->HTIME(f.s1), value(f.w, c, f.s1));
    plot::CurveLines(f.tk, times(f.w), values(f.w, c), 1, f.s1, f.s2);
    meanLabel(f, mean(f, c), colour);
  }
  const int text = f.colours.text;
  plot::RaisedTextInside(f.tk, f.t0 - 2 * f.dx, ymin, f.fh / 4, text, "n11", number(ymin, false));
  f.tk.TextAt(f.t0 - 2 * f.dx, ymax, text, "n11", number(ymax, false));
  plot::RaisedTextInside(f.tk, tEnd, ymin, f.fh / 4, text, "n11", fixedText(v.SUNIT(p), 8));
  // One line apart: a quarter line, as the names once stood, prints them
  // over each other.
  for (int k = 0; k < 3; ++k)
    plot::RaisedText(f.tk, tEnd, ymax, -k * f.fh, f.colours.curve[p + k - 1], "n11",
                     fixedText(v.SLABEL(p + k), 7));
  scaleMark(f, ymin, ymax, 0);
}

// The time axis under the strips, half a strip high: from 0 to the time of
// the last record of the file, or over the chosen range of records, so
// that it reads the times of the strips above it.
void timeAxis(const Frame& f, int g) {
  const bool ranged = f.t0 != 0;
  const double tN =
      ranged ? f.w.hist->HTIME(f.s2) : f.w.hist->HTIME(std::max(f.w.run.NRECRD(5), 1));
  const double t0 = ranged ? f.t0 : 0;
  plot::AxisStrip a;
  a.x1 = kLeft;
  a.x2 = kRight;
  a.top = g * f.b + (g - 1) * f.h + 2;
  a.bottom = a.top + f.h / 2;
  a.background = f.colours.background;
  const double len = tN - t0;
  a.xleft = t0 - 2 * (len / 10);
  a.xright = tN + 2 * (len / 10);
  if (!(a.xright > a.xleft)) {
    a.xleft = tN - 1;
    a.xright = tN + 1;
  }
  a.lineFrom = t0;
  a.lineTo = tN;
  a.step = len / 5;
  plot::NiceStep(a.step, a.e);
  if (ranged) plot::FinerStep(t0, tN, 3, a.step, a.e);
  if (ranged && a.step > 0) {
    // Ticks at the round times inside the range.
    a.first = std::ceil(t0 / a.step - 1e-9) * a.step;
    a.ticks = std::clamp(static_cast<int>(std::floor((tN - a.first) / a.step + 1e-9)), 0, 50);
  } else {
    a.first = 0;
    a.ticks = 5;
  }
  a.tickLow = -1;
  a.tickHigh = 1;
  a.narrowBelowTen = true;
  a.lineColour = 0;
  a.textColour = f.colours.text;
  a.unit = "second";
  a.unitX = t0 + len / 2;
  plot::DrawAxisStrip(f.tk, a);
}

}  // namespace

void plotRange(const Viewer& w, long& s1, long& s2) {
  const long last = std::max(w.run.NRECRD(5), 1);
  if (w.v.HRANGE == 1) {
    s1 = std::clamp<long>(w.v.HSTART, 1, last);
    s2 = std::clamp<long>(w.v.HEND, s1, last);
  } else {
    s1 = 1;
    s2 = last;
  }
}

void drawHistoryWindow(plot::Toolkit& tk, Viewer& w) {
  plot::Platform& p = tk.platform();
  const ViewerState& v = w.v;
  const md::RunRecord& r = w.run;
  const std::string title =
      std::string("History-") + (v.IPLOT >= 10 ? std::string("*") : std::to_string(v.IPLOT));
  p.openGraphics(kHistoryUnit, title);
  // The strips are laid out for 530 pixel rows: the window is made that
  // tall, whatever the platform's default height.
  tk.WinConfig(-1, 532, -1, -1, -1, -1, -1);
  tk.WinPlace(kHistoryUnit, 1, 1, 52, 28, 1);
  p.raster().selectFont("n11");
  const int nsel = std::clamp(r.NSEL, 0, 8);
  const int g = nsel + 1;
  long s1, s2;
  plotRange(w, s1, s2);
  const double span = w.hist->HTIME(s2) - w.hist->HTIME(s1);
  Frame f{tk,
          w,
          v.IBACK == 1 ? kGray : kWhite,
          s1,
          s2,
          span,
          span / 10,
          s1 == 1 ? 0.0 : w.hist->HTIME(s1),
          498 / g,
          (498 / g) / g,
          p.raster().fontMetrics().pixHeight};
  if (v.IGROUP == 5) {
    if (nsel >= 1) singleStrip(f, 1, 1);
    if (nsel >= 4) panel(f, 2, 2);
    if (nsel >= 7) panel(f, 5, 5);
  } else {
    for (int c = 1; c <= nsel; ++c) singleStrip(f, c, c);
  }
  timeAxis(f, g);
  p.update();
}

void historyWindow(plot::Toolkit& tk, Viewer& w) {
  drawHistoryWindow(tk, w);
  tk.platform().closeUnit(kHistoryUnit, true);
}

void statisticsPanel(plot::Toolkit& tk, const Viewer& w) {
  plot::Platform& p = tk.platform();
  plot::Raster& r = p.raster();
  const Colours& colours = w.v.IBACK == 1 ? kGray : kWhite;
  const int nsel = std::clamp(w.run.NSEL, 0, 8);
  const int g = nsel + 1, h = 498 / g, b = h / g;
  r.selectFont("n11");
  const int fh = std::max(r.fontMetrics().pixHeight, 1);
  // Beside the strips, where only their labels reach: the strips end at
  // column 400 and the names and units at their right stop short of it.
  const int left = kStatsLeft;
  for (int c = 1; c <= nsel; ++c) {
    const int top = c * b + (c - 1) * h + 2;
    int x2 = tk.LastPixel[0], y2 = c * b + c * h + 2;
    tk.ViewPaint(left, top, x2, y2, colours.background);
    const std::vector<std::string> lines = statisticsLines(w, c);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const int y = 2 + static_cast<int>(k) * fh;
      if (y + fh > y2 - top + 1) break;  // a strip too low for every line
      r.setColour(k == 0 ? colours.curve[c - 1] : colours.text);
      r.moveToPixel(4, y);
      r.drawText(lines[k]);
    }
  }
  p.update();
}

}  // namespace korb::viewer
