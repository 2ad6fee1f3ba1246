// Stacked strips: the column-wise curve drawing against the plain line by
// line drawing, the axis strip's ticks, and the toolkit state shared by
// toolkits of one program.
#include "plot/strips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "plot/script/script_platform.h"

namespace korb::plot {
namespace {

struct Canvas {
  std::istringstream script;
  std::ostringstream out, err;
  ScriptPlatform p{script, out, err, "", nullptr};
  Toolkit tk{p};
  explicit Canvas(int w = 420, int h = 200) {
    p.openGraphics(30, "test");
    tk.WinConfig(w, h, -1, -1, -1, -1, -1);
  }
};

// The curve drawn both ways on two canvases; the pictures must agree pixel
// for pixel.
void expectSamePicture(const std::vector<double>& x, const std::vector<double>& y, double x1,
                       double y1, double x2, double y2) {
  Canvas plain, columns;
  for (Canvas* c : {&plain, &columns}) {
    int vx2 = 400, vy2 = 150;
    c->tk.ViewPaint(2, 9, vx2, vy2, 15);
    c->tk.PlotWindow(x1, y1, x2, y2);
    c->tk.ColourSet(4);
  }
  const long n = static_cast<long>(x.size());
  plain.tk.MoveTo(x[0], y[0]);
  for (long i = 1; i < n; ++i) plain.tk.LineStyled(x[i], y[i], 0);
  CurveLines(columns.tk, x.data(), y.data(), 1, 1, n);
  EXPECT_EQ(plain.p.raster().pixels(), columns.p.raster().pixels()) << n << " points";
}

TEST(CurveLines, DrawsWhatLineByLineDrawingDraws) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 1);
  for (long n : {1L, 2L, 3L, 50L, 399L, 5000L, 40000L, 200001L}) {
    std::vector<double> x(n), y(n);
    double walk = 0;
    for (long i = 0; i < n; ++i) {
      x[i] = 1e-14 * static_cast<double>(i + 1);
      walk += noise(rng);
      y[i] = walk + 5 * noise(rng);
    }
    double lo = *std::min_element(y.begin(), y.end()), hi = *std::max_element(y.begin(), y.end());
    if (lo == hi) hi = lo + 1;
    // A window that fits the data, and one the data runs out of on every side.
    expectSamePicture(x, y, -0.2 * x.back(), lo - 1, 1.2 * x.back(), hi + 1);
    expectSamePicture(x, y, 0.3 * x.back(), lo + 0.3 * (hi - lo), 0.7 * x.back(),
                      hi - 0.3 * (hi - lo));
  }
  // Times that go back and forth, and a stride through a wider table.
  std::vector<double> x = {1, 3, 2, 2, 5, 4, 4, 4}, y = {0, 9, 1, 8, 2, 7, 3, 6};
  expectSamePicture(x, y, 0, -1, 6, 10);
  Canvas c;
  int vx2 = 400, vy2 = 150;
  c.tk.ViewPaint(2, 9, vx2, vy2, 15);
  c.tk.PlotWindow(0, -1, 6, 10);
  c.tk.ColourSet(4);
  std::vector<double> wide(2 * y.size(), 1e9);
  for (std::size_t i = 0; i < y.size(); ++i) wide[2 * i] = y[i];
  CurveLines(c.tk, x.data(), wide.data(), 2, 1, static_cast<long>(y.size()));
  Canvas ref;
  ref.tk.ViewPaint(2, 9, vx2, vy2, 15);
  ref.tk.PlotWindow(0, -1, 6, 10);
  ref.tk.ColourSet(4);
  CurveLines(ref.tk, x.data(), y.data(), 1, 1, static_cast<long>(y.size()));
  EXPECT_EQ(c.p.raster().pixels(), ref.p.raster().pixels());
}

TEST(AxisStrip, TicksStandAtTheirPixels) {
  Canvas c;
  AxisStrip a;
  a.x1 = 2, a.top = 100, a.x2 = 400, a.bottom = 131;
  a.background = 15;
  a.xleft = -2, a.xright = 12;
  a.lineFrom = 0, a.lineTo = 10;
  a.first = 0, a.step = 2, a.ticks = 5;
  a.tickLow = -1, a.tickHigh = 1;
  a.lineColour = 0;
  DrawAxisStrip(c.tk, a);
  Raster& r = c.p.raster();
  // The viewport reaches one pixel beyond the painted corner: the real
  // window maps x -2..12 onto columns 2..401 and y 1..-10 onto rows 100..132,
  // so the axis line at y = 0 is row 100 + round(32/11) = 103.
  const int row = 100 + static_cast<int>(std::lround(32.0 / 11.0));
  for (int k = 0; k <= 5; ++k) {
    const int col = 2 + static_cast<int>(std::lround((2.0 * k + 2) * 399 / 14));
    EXPECT_EQ(r.at(col, row), 0) << k;
    EXPECT_EQ(r.at(col, row - 2), 0) << k;  // the mark above the line, up to y = 1
  }
  EXPECT_EQ(r.at(2 + static_cast<int>(std::lround(3.0 * 399 / 14)), row - 2), 15);  // between ticks
  EXPECT_EQ(r.at(1, row), 0);     // left of the strip: never painted
  EXPECT_EQ(r.at(200, 120), 15);  // the strip's background
}

TEST(ToolkitState, LivesAcrossToolkits) {
  Canvas c;
  ToolkitState shared;
  {
    Toolkit first(c.p, shared);
    first.WinConfig(300, 200, -1, -1, -1, -1, -1);
    first.PlotWindow(1, 2, 3, 4);
  }
  Toolkit second(c.p, shared);
  EXPECT_EQ(second.LastPixel[0], 299);
  EXPECT_EQ(second.LastPixel[1], 199);
  EXPECT_EQ(second.PlotRange[3], 4);
  // A toolkit of its own starts afresh.
  Toolkit alone(c.p);
  EXPECT_EQ(alone.LastPixel[0], 0);
  EXPECT_EQ(alone.PlotRange[2], 1);
}

}  // namespace
}  // namespace korb::plot
