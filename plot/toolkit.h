// The drawing layer both programs share, on top of the platform: window
// placement, viewports, real-coordinate windows, numbered line styles, text,
// markers, axes with tick labels, and PlotCurve, which draws a whole graph
// of one curve. Every routine works on the window that is active for
// drawing (WinSelect mode 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plot/platform.h"

namespace korb::plot {

// Line-style masks by style number; any number outside 0..9 is solid.
std::uint16_t styleMask(int style);

// Rounds a raw step to 1, 2 or 5 times a power of ten; e receives the power.
void NiceStep(double& step, double& e);
// Copies a number text, putting "0" before a bare decimal point. A source
// over 80 characters stops the program with code 2121.
std::string LeadZero(std::string_view src);

// Extremes of a(i1..i2) (1-based); both a(i1) when i2 < i1.
void MinMax1(const double* a, double& mn, double& mx, int i1, int i2);
// The same over an ld-row column-major array: mode 1 down column k, mode 2
// along row k, mode 0 leaves mn and mx; others stop with code 7001.
void MinMax2(const double* a, int ld, int mode, int k, double& mn, double& mx, int i1, int i2);
// Mode 1 copies v into column k (orient 1) or row k (orient 2) of the ld x m
// array a, mode 2 the other way; others stop with code 7010.
void RowColCopy(int mode, double* v, int n, double* a, int ld, int m, int orient, int k);

struct PlotCurveArgs {
  int unit = 0;
  const double* x = nullptr;  // x(1) is x[0]
  int i1 = 1, i2 = 1;
  const double* y = nullptr;
  int curveColour = 15, style = 0;
  int wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;  // window placement, character cells
  int vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;  // viewport, pixels
  int background = 0;
  int nx = 5;
  std::string xtitle;
  int ny = 5;
  std::string ytitle;
  int* nspare = nullptr;  // set to 5 when below 1
  std::string font = "n11";
  int axisColour = 15;
};

// The toolkit's shared state: last pixel column and row of the active
// window, and the last real window (x left, y bottom, x right, y top). A
// program keeps one instance for its whole run, so that what one graph
// window set is still known when the next toolkit is made.
struct ToolkitState {
  int LastPixel[2] = {0, 0};
  double PlotRange[4] = {0, 0, 1, 1};
};

// Makes a NiceStep step finer along 1, 2, 5 (e following the step's power
// of ten) until at least `want` ticks lie in lo..hi, the first as NiceStep's
// callers place it: far below 1 the rounding can give a step as wide as the
// whole range.
void FinerStep(double lo, double hi, int want, double& step, double& e);

// Where to start a label so that its ink (leading and trailing blanks and
// the glyphs' own margins left out) stands centred on pixel column px: a
// fixed-width number field keeps its blanks, but the eye centres the digits.
int CentredLeft(const Raster& r, int px, std::string_view label);

class Toolkit {
  ToolkitState own_;  // used when no program state is given (tests, one-off drawings)

 public:
  explicit Toolkit(Platform& p) : LastPixel(own_.LastPixel), PlotRange(own_.PlotRange), p_(p) {}
  Toolkit(Platform& p, ToolkitState& s) : LastPixel(s.LastPixel), PlotRange(s.PlotRange), p_(p) {}
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;
  Platform& platform() { return p_; }

  int (&LastPixel)[2];
  double (&PlotRange)[4];

  void WinConfig(int xpix, int ypix, int cols, int rows, int colours, int fontsize, int bits);
  void WinPlace(int unit, int x1, int y1, int x2, int y2, int mode);
  void WinSelect(int unit, int mode);
  void ViewPaint(int x1, int y1, int& x2, int& y2, int colour);
  void PlotWindow(double xleft, double ybottom, double xright, double ytop);
  void MoveTo(double x, double y);
  void LineStyled(double x, double y, int style);
  void ColourSet(int colour);
  void TextAt(double x, double y, int colour, std::string_view font, std::string_view text);
  void FontMetrics(int& type, int& ascent, int& pixwidth, int& pixheight, int& avgwidth);
  void ViewToWin(int px, int py, double& x, double& y);
  void WinToView(double x, double y, int& px, int& py);
  void MarkBox(double x, double y, double w, double h, int fill);
  void AxisY(double ymin, double ymax, double xaxis, double tickhalf, int ny, int colour,
             std::string_view font, std::string_view title, double& e);
  void PlotCurve(const PlotCurveArgs& a);

 private:
  Raster& r() { return p_.raster(); }
  // Text with its top-left corner at a viewport pixel.
  void textAtPixel(int px, int py, std::string_view text);
  void axisX(double xmin, double xmax, double ymin, double ymax, int nx, int colour,
             std::string_view font, std::string_view title);

  Platform& p_;
};

}  // namespace korb::plot
