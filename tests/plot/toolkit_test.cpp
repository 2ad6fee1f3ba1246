// The drawing layer: tick rules, label texts, array helpers with their stop
// codes, and where axes, ticks and markers land on the raster.
#include "plot/toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "plot/baked_fonts.h"
#include "plot/script/script_platform.h"
#include "tests/support/label_ink.h"

namespace korb::plot {
namespace {

// Every glyph a filled 5x7 block, advance 6; lines 10 pixels high.
class BlockFont : public GlyphSource {
 public:
  BlockFont() {
    g_.width = 5;
    g_.height = 7;
    g_.left = 0;
    g_.top = 1;
    g_.advance = 6;
    g_.mask.assign(35, 1);
  }
  FontMetrics metrics(int) override { return {1, 8, 0, 10, 6}; }
  const Glyph& glyph(int, char32_t c) override { return c == ' ' ? blank_ : g_; }

 private:
  Glyph g_;
  Glyph blank_{0, 0, 0, 0, 6, {}};
};

struct Canvas {
  std::istringstream script;
  std::ostringstream out, err;
  BlockFont font;
  ScriptPlatform p{script, out, err, "", &font};
  Toolkit tk{p};
  Canvas(int w, int h) {
    p.openGraphics(30, "test");
    tk.WinConfig(w, h, -1, -1, -1, -1, -1);
  }
  Raster& r() { return p.raster(); }
};

std::string stopCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const Stop& s) {
    return s.code;
  }
  return "none";
}

TEST(Toolkit, NiceStepRoundsToOneTwoFive) {
  struct Case {
    double raw, step, e;
  } cases[] = {{0.6, 0.5, -1}, {1.43, 1, 0},   {3.0, 2, 0},      {45, 50, 1},
               {100, 50, 1},   {250, 200, 2},  {0.013, 0.01, -2}, {0.0004, 0.001, -3},
               {-0.6, 0.5, -1}};
  for (const Case& c : cases) {
    double s = c.raw, e = 99;
    NiceStep(s, e);
    EXPECT_DOUBLE_EQ(s, c.step) << c.raw;
    EXPECT_EQ(e, c.e) << c.raw;
  }
  double s = 0, e = 7;
  NiceStep(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
}

TEST(Toolkit, LeadZeroAndStopCodes) {
  EXPECT_EQ(LeadZero("  .50"), " 0.50");
  EXPECT_EQ(LeadZero(" -.5"), " -.5");
  EXPECT_EQ(LeadZero("12.25"), "12.25");
  EXPECT_EQ(LeadZero(" . ."), " .0.");  // only the last point counts
  EXPECT_EQ(LeadZero("x10^ -1"), "x10^ -1");
  EXPECT_EQ(stopCode([] { LeadZero(std::string(81, ' ')); }), "2121");
  EXPECT_EQ(stopCode([] { LeadZero(std::string(80, ' ')); }), "none");

  double a[6] = {1, 2, 3, 4, 5, 6};  // 3 rows x 2 columns
  double mn = -1, mx = -1;
  MinMax2(a, 3, 1, 2, mn, mx, 1, 3);
  EXPECT_EQ(mn, 4);
  EXPECT_EQ(mx, 6);
  MinMax2(a, 3, 2, 2, mn, mx, 1, 2);
  EXPECT_EQ(mn, 2);
  EXPECT_EQ(mx, 5);
  MinMax2(a, 3, 0, 1, mn, mx, 1, 3);
  EXPECT_EQ(mn, 2);
  MinMax1(a, mn, mx, 3, 2);
  EXPECT_EQ(mn, 3);
  EXPECT_EQ(mx, 3);
  EXPECT_EQ(stopCode([&] { MinMax2(a, 3, 3, 1, mn, mx, 1, 3); }), "7001");

  double v[3] = {7, 8, 9};
  RowColCopy(1, v, 3, a, 3, 2, 1, 2);
  EXPECT_EQ(a[3], 7);
  EXPECT_EQ(a[5], 9);
  double row[2];
  RowColCopy(2, row, 2, a, 3, 2, 2, 1);
  EXPECT_EQ(row[0], 1);
  EXPECT_EQ(row[1], 7);
  EXPECT_EQ(stopCode([&] { RowColCopy(0, v, 3, a, 3, 2, 1, 1); }), "7010");
}

TEST(Toolkit, ViewPaintClampsAndHandsBack) {
  Canvas c(100, 50);
  EXPECT_EQ(c.tk.LastPixel[0], 99);
  EXPECT_EQ(c.tk.LastPixel[1], 49);
  int x2 = 200, y2 = 30;
  c.tk.ViewPaint(10, 5, x2, y2, 4);
  EXPECT_EQ(x2, 99);
  EXPECT_EQ(y2, 30);
  EXPECT_EQ(c.r().at(99, 20), 4);
  EXPECT_EQ(c.r().at(10, 5), 4);
  EXPECT_EQ(c.r().at(9, 20), 0);
  EXPECT_EQ(c.r().at(50, 4), 0);

  x2 = 40, y2 = 40;
  c.tk.ViewPaint(20, 20, x2, y2, -2);  // framed
  EXPECT_EQ(c.r().at(20, 30), 2);
  EXPECT_EQ(c.r().at(30, 30), 4);  // inside keeps the earlier fill
}

TEST(Toolkit, StyleNumbersOutsideTheTableAreSolid) {
  for (int s : {12, -1, 0}) EXPECT_EQ(styleMask(s), 0xFFFF) << s;
  EXPECT_EQ(styleMask(4), 0xAAAA);
  EXPECT_EQ(styleMask(9), 0xF57A);
}

TEST(Toolkit, AxisYTicksAtStepMultiples) {
  Canvas c(400, 300);
  int x2 = 399, y2 = 299;
  c.tk.ViewPaint(0, 0, x2, y2, 1);
  c.tk.PlotWindow(-1, -0.5, 4, 3.5);
  double e = 0;
  c.tk.AxisY(0, 3, 0, 0.2, 5, 15, "n11", "", e);
  EXPECT_EQ(e, -1);
  for (double t = 0; t <= 3.0001; t += 0.5) {
    int px, py;
    c.tk.WinToView(0, t, px, py);
    EXPECT_EQ(c.r().at(px + 2, py), 15) << t;    // the tick
    EXPECT_EQ(c.r().at(px + 2, py - 3), 1) << t;  // between ticks: background
  }
}

TEST(Toolkit, XAxisTickAtZeroOnlyWhenTheRangeStartsThere) {
  for (double start : {0.0, 0.2}) {
    Canvas c(500, 300);
    double x[6], y[6] = {0, 1, 2, 1, 0.5, 0.2};
    for (int i = 0; i < 6; ++i) x[i] = start + 0.2 * i;
    PlotCurveArgs a;
    a.unit = 30;
    a.x = x;
    a.y = y;
    a.i1 = 1;
    a.i2 = 6;
    a.vx1 = 0, a.vy1 = 0, a.vx2 = 499, a.vy2 = 299;
    a.background = 1;
    a.curveColour = 10;
    a.axisColour = 15;
    a.nx = 5;
    c.tk.PlotCurve(a);
    // Ticks stand below and above the axis line; look just below it.
    const double dy = 0.2, axisH = -dy / 4;
    int px, py;
    c.tk.WinToView(start, axisH - dy / 8, px, py);
    EXPECT_EQ(c.r().at(px, py) == 15, start == 0.0) << start;
    c.tk.WinToView(start + 0.2, axisH - dy / 8, px, py);
    EXPECT_EQ(c.r().at(px, py), 15) << start;
    // PlotRange starts at -dx whatever the data.
    EXPECT_DOUBLE_EQ(c.tk.PlotRange[0], -0.1);
    EXPECT_DOUBLE_EQ(c.tk.PlotRange[3], 2.2);
  }
}

TEST(Toolkit, SpectrumGraphHasSeveralYLabelsAndXLabelsOnTheirTicks) {
  // An amplitude spectrum as the viewer's Fourier window draws it:
  // frequencies up to 3e14 rad/s, amplitudes of a few 1e-12. The y step
  // rounds to the whole range; it is made finer until labels show.
  std::istringstream script;
  std::ostringstream out, err;
  BakedGlyphs glyphs;
  ScriptPlatform p{script, out, err, "", &glyphs};
  Toolkit tk{p};
  p.openGraphics(30, "FT-1");
  tk.WinConfig(640, 540, -1, -1, -1, -1, -1);
  double x[60], y[60];
  for (int i = 0; i < 60; ++i) {
    x[i] = 5e12 * (i + 1);
    y[i] = 5.3e-12 * std::exp(-i / 12.0) + 1e-14;
  }
  PlotCurveArgs a;
  a.unit = 30;
  a.x = x;
  a.y = y;
  a.i1 = 1;
  a.i2 = 60;
  a.vx1 = 10, a.vy1 = 90, a.vx2 = 600, a.vy2 = 525;
  a.background = 15;
  a.curveColour = 1;
  a.axisColour = 0;
  a.nx = 5;
  a.ny = 5;
  a.font = "n11";
  a.ytitle = "|FT| Temp. (K)";
  tk.PlotCurve(a);
  const Raster& r = p.raster();
  const PixelRect vp = r.viewport();
  const int fh = glyphs.metrics(11).pixHeight;
  // y labels: ink left of the axis at three or more tick rows.
  int yLabels = 0;
  for (double t = 1e-12; t <= 5.3e-12; t += 1e-12) {
    int px, py;
    tk.WinToView(0, t, px, py);
    if (korb::testing::labelAt(r, vp.x1 + px - 18, vp.y1 + py - 2, vp.y1 + py + 2, 0, 14))
      ++yLabels;
  }
  EXPECT_GE(yLabels, 3);
  // x labels centred on the ticks 5, 10, ... x 10^13.
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(::testing::Message() << "tick " << k);
    int px, py;
    tk.WinToView(5e13 * k, 0, px, py);
    px += vp.x1;
    int axis = vp.y1 + py;
    while (axis < vp.y2 && r.at(px, axis) != 0) ++axis;  // down to the tick
    int bottom = axis;
    while (r.at(px, bottom + 1) == 0) ++bottom;
    const auto label = korb::testing::labelAt(r, px, bottom + 1, bottom + fh, 0);
    ASSERT_TRUE(label.has_value());
    EXPECT_NEAR(label->centre(), px, 1.0);
  }
}

TEST(Toolkit, FlatAndSinglePointCurvesStillDraw) {
  Canvas c(300, 200);
  double x[3] = {0, 1, 2}, y[3] = {0.5, 0.5, 0.5};
  PlotCurveArgs a;
  a.unit = 30;
  a.x = x;
  a.y = y;
  a.i1 = 1;
  a.i2 = 3;
  a.vx1 = 0, a.vy1 = 0, a.vx2 = 299, a.vy2 = 199;
  a.curveColour = 10;
  EXPECT_NO_THROW(c.tk.PlotCurve(a));
  int px, py;
  c.tk.WinToView(1, 0.5, px, py);
  EXPECT_EQ(c.r().at(px, py), 10);
  a.i2 = 1;
  EXPECT_NO_THROW(c.tk.PlotCurve(a));
  EXPECT_LT(c.tk.PlotRange[0], c.tk.PlotRange[2]);
  EXPECT_LT(c.tk.PlotRange[1], c.tk.PlotRange[3]);
}

TEST(Toolkit, MarkBoxSquareInPixels) {
  Canvas c(200, 200);
  int x2 = 199, y2 = 199;
  c.tk.ViewPaint(0, 0, x2, y2, 0);
  c.tk.PlotWindow(0, 0, 200, 200);  // one unit a pixel (the viewport reaches x2 + 1)
  c.tk.ColourSet(11);
  c.tk.MarkBox(100, 100, 10, 0, 2);  // framed
  int px, py;
  c.tk.WinToView(100, 100, px, py);
  EXPECT_EQ(c.r().at(px - 5, py), 11);
  EXPECT_EQ(c.r().at(px + 5, py - 5), 11);
  EXPECT_EQ(c.r().at(px, py), 0);  // framed, not filled
  c.tk.MarkBox(50, 50, 10, 0, 1);
  c.tk.WinToView(50, 50, px, py);
  EXPECT_EQ(c.r().at(px, py), 11);
}

}  // namespace
}  // namespace korb::plot
