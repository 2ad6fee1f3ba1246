#include "plot/raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korb::plot {
namespace {

// Rows of window pixels x1..x2, y1..y2 joined by '\n': '.' for colour 0,
// otherwise the index as a base-36 digit (15 is 'f').
std::string picture(const Raster& r, int x1, int y1, int x2, int y2) {
  std::string s;
  for (int y = y1; y <= y2; ++y) {
    if (y > y1) s += '\n';
    for (int x = x1; x <= x2; ++x) {
      const int c = r.at(x, y);
      s += c == 0 ? '.' : "0123456789abcdefghijklmnopqrstuvwxyz"[c];
    }
  }
  return s;
}

int countColour(const Raster& r, int c) {
  int n = 0;
  for (const auto p : r.pixels()) n += p == c;
  return n;
}

// A tiny font: every character of font 11 is a filled 5x7 box advancing 6,
// of font 12 a 7x9 box one pixel right and two down from the pen advancing
// 9; 'r' is a lopsided 3x2 shape (its orientation shows how it was turned)
// and ' ' is empty.
class BoxFont : public GlyphSource {
 public:
  FontMetrics metrics(int font) override {
    return font == 12 ? FontMetrics{1, 10, 0, 12, 9} : FontMetrics{1, 6, 0, 8, 6};
  }
  const Glyph& glyph(int font, char32_t ch) override {
    if (ch == U'r') return r_;
    if (ch == U' ') return space_;
    return font == 12 ? box12_ : box11_;
  }

 private:
  static Glyph box(int w, int h, int left, int top, int advance) {
    return Glyph{w, h, left, top, advance, std::vector<std::uint8_t>(w * h, 1)};
  }
  Glyph box11_ = box(5, 7, 0, 0, 6);
  Glyph box12_ = box(7, 9, 1, 2, 9);
  Glyph r_{3, 2, 0, 0, 4, {1, 1, 1, 1, 0, 0}};
  Glyph space_{0, 0, 0, 0, 6, {}};
};

// ---- window, viewport, clip --------------------------------------------------

TEST(RasterTest, NewWindowIsBlackWithTheWholeViewport) {
  Raster r(40, 30);
  EXPECT_EQ(r.width(), 40);
  EXPECT_EQ(r.height(), 30);
  EXPECT_EQ(countColour(r, 0), 40 * 30);
  EXPECT_EQ(r.getPixelAt(0, 0), 0);
  EXPECT_EQ(r.getPixelAt(39, 29), 0);
  EXPECT_EQ(r.getPixelAt(40, 0), -1);
  EXPECT_EQ(r.getPixelAt(0, -1), -1);
  EXPECT_EQ(r.at(-1, 0), 0);
  EXPECT_EQ(r.at(0, 30), 0);

  Raster tiny(0, -5);  // a window has at least one pixel
  EXPECT_EQ(tiny.width(), 1);
  EXPECT_EQ(tiny.height(), 1);
}

TEST(RasterTest, ViewportPixelsAreOffsetAndClipped) {
  struct Case {
    int vx1, vy1, vx2, vy2;  // viewport (either corner order)
    int px, py;              // viewport pixel set
    int ax, ay;              // expected window pixel, or -1 when clipped
  };
  const Case cases[] = {
      {10, 5, 29, 24, 0, 0, 10, 5},     // origin at the viewport's top-left
      {10, 5, 29, 24, 19, 19, 29, 24},  // last pixel is inclusive
      {10, 5, 29, 24, 20, 0, -1, -1},   // one right of the viewport
      {10, 5, 29, 24, 0, 20, -1, -1},   // one below
      {10, 5, 29, 24, -1, 3, -1, -1},   // left of the origin
      {29, 24, 10, 5, 3, 4, 13, 9},     // corners given the other way round
      {30, 20, 60, 50, 9, 9, 39, 29},   // viewport running off the window...
      {30, 20, 60, 50, 10, 9, -1, -1},  // ...is clipped by the window
      {-5, -5, 10, 10, 5, 5, 0, 0},     // origin left of and above the window
      {-5, -5, 10, 10, 4, 5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "viewport " << c.vx1 << "," << c.vy1 << "," << c.vx2 << ","
                                    << c.vy2 << " pixel " << c.px << "," << c.py);
    Raster r(40, 30);
    r.setViewport(c.vx1, c.vy1, c.vx2, c.vy2);
    r.setColour(12);
    const bool inside = c.ax >= 0;
    EXPECT_EQ(r.setPixelAt(c.px, c.py), inside ? 0 : -1);
    EXPECT_EQ(countColour(r, 12), inside ? 1 : 0);
    if (inside) {
      EXPECT_EQ(r.at(c.ax, c.ay), 12);
      EXPECT_EQ(r.getPixelAt(c.px, c.py), 12);
    }
  }
}

TEST(RasterTest, ClipRectangleIsSeparateFromTheViewportOrigin) {
  Raster r(40, 30);
  r.setViewport(5, 5, 34, 24);
  r.setClip(10, 10, 19, 19);  // absolute pixels
  r.setColour(3);
  EXPECT_EQ(r.setPixelAt(4, 4), -1);  // window pixel (9,9): outside the clip
  EXPECT_EQ(r.setPixelAt(5, 5), 0);   // window pixel (10,10)
  EXPECT_EQ(r.setPixelAt(14, 14), 0);
  EXPECT_EQ(r.setPixelAt(15, 14), -1);
  EXPECT_EQ(r.at(10, 10), 3);
  EXPECT_EQ(r.at(19, 19), 3);
  EXPECT_EQ(countColour(r, 3), 2);
  // A new viewport resets the clip to itself.
  r.setViewport(0, 0, 39, 29);
  EXPECT_EQ(r.setPixelAt(0, 0), 0);
}

TEST(RasterTest, GenerationCountsChangesOnly) {
  Raster r(10, 10);
  const auto g0 = r.generation();
  r.getPixelAt(1, 1);
  r.setClip(0, 0, 3, 3);
  EXPECT_EQ(r.generation(), g0);
  r.setPixelAt(8, 8);  // clipped: nothing drawn
  EXPECT_EQ(r.generation(), g0);
  r.setPixelAt(1, 1);
  EXPECT_GT(r.generation(), g0);
}

TEST(RasterTest, ResizeKeepsTheTopLeftAndResetsTheViewport) {
  Raster r(10, 10);
  r.setViewport(2, 2, 5, 5);
  r.setColour(9);
  r.setPixelAt(0, 0);  // window (2,2)
  ASSERT_TRUE(r.setWindow(0, 0, 1, 1));
  r.resize(4, 20);
  EXPECT_EQ(r.width(), 4);
  EXPECT_EQ(r.height(), 20);
  EXPECT_EQ(r.at(2, 2), 9);
  EXPECT_FALSE(r.hasWindow());
  EXPECT_EQ(r.getPixelAt(3, 19), 0);
  EXPECT_EQ(r.getPixelAt(4, 0), -1);
  r.clear(4);
  EXPECT_EQ(countColour(r, 4), 4 * 20);
}

// ---- real window ---------------------------------------------------------

TEST(RasterWindow, BoundsSitOnTheViewportEdges) {
  Raster r(200, 100);
  r.setViewport(10, 20, 109, 70);  // 100 x 51 pixels
  ASSERT_TRUE(r.setWindow(-1, 0, 1, 5));
  struct Case {
    double x, y;
    int px, py;
  };
  const Case cases[] = {
      {-1, 0, 0, 50},         // x1 left, y1 bottom
      {1, 5, 99, 0},          // x2 right, y2 top
      {-1, 5, 0, 0},          // x1 left, y2 top
      {0, 2.5, 50, 25},       // 49.5 rounds up
      {1.04, -0.1, 101, 51},  // a little outside on both sides
      {-3, 10, -99, -50},
  };
  for (const Case& c : cases) {
    int px = 0, py = 0;
    r.toPixel(c.x, c.y, px, py);
    EXPECT_EQ(px, c.px) << c.x << "," << c.y;
    EXPECT_EQ(py, c.py) << c.x << "," << c.y;
  }
  r.setColour(7);
  EXPECT_EQ(r.setPixel(-1, 5), 0);
  EXPECT_EQ(r.at(10, 20), 7);
  EXPECT_EQ(r.setPixel(1, 0), 0);
  EXPECT_EQ(r.at(109, 70), 7);
  EXPECT_EQ(r.getPixel(1, 0), 7);
  EXPECT_EQ(r.setPixel(1.02, 0), -1);  // one pixel right of the viewport
}

TEST(RasterWindow, EveryPixelSurvivesARoundTrip) {
  struct Case {
    int vx1, vy1, vx2, vy2;
    double x1, y1, x2, y2;
  };
  const Case cases[] = {
      {10, 5, 450, 250, -0.1, -0.3, 1.2, 2.5},           // a PCF graph's layout
      {2, 10, 500, 80, -0.1, -0.5, 1.2, 5.5},            // one strip of the all-pairs window
      {0, 0, 6, 4, 3, 7, -3, -7},                        // reversed axes
      {0, 0, 99, 99, 1e6, 1e6, 1e6 + 1e-3, 1e6 + 2e-3},  // narrow range far from 0
      {0, 0, 99, 99, 0, 0, 1e-12, 1e-12},
      {5, 5, 5, 40, 0, 0, 1, 1},  // one pixel wide
      {5, 5, 40, 5, 0, 0, 1, 1},  // one pixel high
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "window " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
    Raster r(600, 300);
    r.setViewport(c.vx1, c.vy1, c.vx2, c.vy2);
    ASSERT_TRUE(r.setWindow(c.x1, c.y1, c.x2, c.y2));
    const int w = c.vx2 - c.vx1 + 1, h = c.vy2 - c.vy1 + 1;
    int bad = 0;
    for (int py = -3; py < h + 3; ++py)
      for (int px = (w == 1 ? 0 : -3); px < (w == 1 ? 1 : w + 3); ++px) {
        if (h == 1 && py != 0) continue;
        double x = 0, y = 0;
        int qx = 0, qy = 0;
        r.toReal(px, py, x, y);
        r.toPixel(x, y, qx, qy);
        if (qx != px || qy != py) ++bad;
      }
    EXPECT_EQ(bad, 0);
  }
}

TEST(RasterWindow, RefusesEqualOrNonFiniteBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x1, y1, x2, y2;
  };
  const Case refused[] = {
      {1, 0, 1, 5},   {0, 2, 5, 2},   {3, 3, 3, 3},
      {nan, 0, 1, 1}, {0, 0, inf, 1}, {-1e308, 0, 1e308, 1},  // the span overflows a double
  };
  for (const Case& c : refused) {
    Raster r(50, 50);
    ASSERT_TRUE(r.setWindow(0, 0, 49, 49));
    EXPECT_FALSE(r.setWindow(c.x1, c.y1, c.x2, c.y2)) << c.x1 << "," << c.y1 << "," << c.x2;
    int px = 0, py = 0;
    r.toPixel(10, 10, px, py);  // the earlier window still holds
    EXPECT_EQ(px, 10);
    EXPECT_EQ(py, 39);
  }
  Raster fresh(50, 50);
  EXPECT_FALSE(fresh.setWindow(2, 0, 2, 1));
  EXPECT_FALSE(fresh.hasWindow());
}

TEST(RasterWindow, WithoutAWindowRealCoordinatesAreViewportPixels) {
  Raster r(30, 30);
  r.setViewport(5, 5, 29, 29);
  r.setColour(6);
  EXPECT_EQ(r.setPixel(2.4, 3.6), 0);
  EXPECT_EQ(r.at(7, 9), 6);
  double x = 0, y = 0;
  r.toReal(4, 11, x, y);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 11);
}

TEST(RasterWindow, NonFiniteAndHugeCoordinatesFallOutside) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Raster r(50, 50);
  ASSERT_TRUE(r.setWindow(0, 0, 1, 1));
  r.setColour(15);
  const double bad[][2] = {{nan, 0.5},   {0.5, nan},    {inf, 0.5},   {-inf, 0.5},
                           {0.5, 1e300}, {-1e300, 0.5}, {1e18, -1e18}};
  for (const auto& p : bad) {
    EXPECT_EQ(r.getPixel(p[0], p[1]), -1) << p[0] << "," << p[1];
    EXPECT_EQ(r.setPixel(p[0], p[1]), -1) << p[0] << "," << p[1];
    int px = 0, py = 0;
    r.toPixel(p[0], p[1], px, py);
    EXPECT_TRUE(std::abs(px) >= 50 || std::abs(py) >= 50);
  }
  // A line between two far-away points outside the window leaves it blank.
  r.moveTo(nan, nan);
  r.lineTo(inf, nan);
  r.moveTo(-1e300, 5);
  r.lineTo(-1e200, -4);
  EXPECT_EQ(countColour(r, 15), 0);
}

// ---- lines ---------------------------------------------------------------

struct Segment {
  int x0, y0, x1, y1;  // viewport pixels
};

const Segment kSegments[] = {
    {0, 30, 59, 30},                   // horizontal through the clip
    {30, 0, 30, 59},                   // vertical
    {0, 0, 59, 59},                    // diagonal
    {59, 5, 3, 50},                    // shallow, right to left
    {25, 59, 33, 0},                   // steep, bottom to top
    {-40, 10, 90, 45},                 // both ends outside the window
    {21, 22, 38, 37},                  // wholly inside the clip
    {0, 19, 59, 19},                   // just above the clip: nothing inside
    {-100000, -49990, 100000, 50030},  // very long, crossing the clip
};

TEST(RasterLines, ClippedLineIsTheFullLineCutAtTheClip) {
  for (const Segment& s : kSegments) {
    SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
    Raster full(60, 60), cut(60, 60);
    for (Raster* r : {&full, &cut}) {
      r->setColour(14);
      r->moveToPixel(s.x0, s.y0);
    }
    cut.setClip(20, 20, 39, 39);
    full.lineToPixel(s.x1, s.y1);
    cut.lineToPixel(s.x1, s.y1);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool inClip = x >= 20 && x <= 39 && y >= 20 && y <= 39;
        ASSERT_EQ(cut.at(x, y), inClip ? full.at(x, y) : 0) << "pixel " << x << "," << y;
      }
  }
}

TEST(RasterLines, EachStepHasOnePixelOnTheIdealLine) {
  for (const Segment& s : kSegments) {
    SCOPED_TRACE(testing::Message() << s.x0 << "," << s.y0 << " -> " << s.x1 << "," << s.y1);
    Raster r(60, 60);
    r.setColour(2);
    r.moveToPixel(s.x0, s.y0);
    r.lineToPixel(s.x1, s.y1);
    EXPECT_EQ(r.posX(), s.x1);
    EXPECT_EQ(r.posY(), s.y1);
    const bool xMajor = std::abs(s.x1 - s.x0) >= std::abs(s.y1 - s.y0);
    const int lo = std::max(0, std::min(xMajor ? s.x0 : s.y0, xMajor ? s.x1 : s.y1));
    const int hi = std::min(59, std::max(xMajor ? s.x0 : s.y0, xMajor ? s.x1 : s.y1));
    for (int a = lo; a <= hi; ++a) {
      // Ideal minor coordinate at major coordinate a.
      const double t = xMajor ? double(a - s.x0) / (s.x1 - s.x0) : double(a - s.y0) / (s.y1 - s.y0);
      const double ideal = xMajor ? s.y0 + t * (s.y1 - s.y0) : s.x0 + t * (s.x1 - s.x0);
      if (ideal < 1 || ideal > 58) continue;  // its pixel may lie outside
      std::vector<int> hits;
      for (int b = 0; b < 60; ++b)
        if ((xMajor ? r.at(a, b) : r.at(b, a)) == 2) hits.push_back(b);
      ASSERT_EQ(hits.size(), 1u) << "at " << a;
      EXPECT_LE(std::abs(hits[0] - ideal), 0.5) << "at " << a;
    }
    if (s.x0 >= 0 && s.x0 < 60 && s.y0 >= 0 && s.y0 < 60) {
      EXPECT_EQ(r.at(s.x0, s.y0), 2);
    }
    if (s.x1 >= 0 && s.x1 < 60 && s.y1 >= 0 && s.y1 < 60) {
      EXPECT_EQ(r.at(s.x1, s.y1), 2);
    }
  }
}

TEST(RasterLines, ZeroLengthLineIsOnePixel) {
  Raster r(10, 10);
  r.setViewport(2, 2, 9, 9);
  r.setColour(5);
  r.moveToPixel(3, 4);
  r.lineToPixel(3, 4);
  EXPECT_EQ(countColour(r, 5), 1);
  EXPECT_EQ(r.at(5, 6), 5);
}

TEST(RasterLines, RealLinesUseTheWindowAndMoveThePosition) {
  Raster r(30, 30);
  r.setViewport(5, 5, 14, 14);  // 10 x 10
  ASSERT_TRUE(r.setWindow(0, 0, 9, 9));
  r.setColour(11);
  r.moveTo(0, 9);  // viewport (0,0)
  r.lineTo(9, 9);  // along the top edge
  r.lineTo(9, 0);  // down the right edge
  EXPECT_EQ(r.posX(), 9);
  EXPECT_EQ(r.posY(), 9);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.at(5 + i, 5), 11);
    EXPECT_EQ(r.at(14, 5 + i), 11);
  }
  EXPECT_EQ(countColour(r, 11), 19);
}

TEST(RasterLines, StyleMaskStartsAtBit15) {
  struct Case {
    std::uint16_t mask;
    const char* first20;  // pixels 0..19 of a line: 'e' drawn, '.' not
  };
  const Case cases[] = {
      {0xFFFF, "eeeeeeeeeeeeeeeeeeee"}, {0xAAAA, "e.e.e.e.e.e.e.e.e.e."},
      {0x5555, ".e.e.e.e.e.e.e.e.e.e"}, {0xFF00, "eeeeeeee........eeee"},
      {0xF6F6, "eeee.ee.eeee.ee.eeee"}, {0x0000, "...................."},
      {0x8000, "e...............e..."},
  };
  for (const Case& c : cases) {
    for (const bool vertical : {false, true}) {
      Raster r(20, 20);
      r.setColour(14);
      r.setLineStyle(c.mask);
      EXPECT_EQ(r.lineStyle(), c.mask);
      r.moveToPixel(0, 0);
      r.lineToPixel(vertical ? 0 : 19, vertical ? 19 : 0);
      std::string got;
      for (int i = 0; i < 20; ++i) got += r.at(vertical ? 0 : i, vertical ? i : 0) ? 'e' : '.';
      EXPECT_EQ(got, c.first20) << std::hex << c.mask << (vertical ? " vertical" : " horizontal");
    }
  }
}

TEST(RasterLines, StyleMaskRunsOnFromLineToLine) {
  // 0xFF00: pixels 0..4 of the first line use bits 15..11; the second line
  // starts again on pixel 4 and goes on with bits 10..5, so its pixels
  // 4, 5, 6 are on and 7, 8, 9 off.
  const auto draw = [](auto&& between) {
    Raster r(12, 1);
    r.setColour(14);
    r.setLineStyle(0xFF00);
    r.moveToPixel(0, 0);
    r.lineToPixel(4, 0);
    between(r);
    r.lineToPixel(9, 0);
    return picture(r, 0, 0, 11, 0);
  };
  EXPECT_EQ(draw([](Raster&) {}), "eeeeeee.....");
  // Setting the mask in use again keeps the run (a curve re-selects its
  // style for every segment).
  EXPECT_EQ(draw([](Raster& r) { r.setLineStyle(0xFF00); }), "eeeeeee.....");
  // A new mask and a move both start at bit 15.
  EXPECT_EQ(draw([](Raster& r) {
              r.setLineStyle(0x00FF);
              r.setLineStyle(0xFF00);
            }),
            "eeeeeeeeee..");
  EXPECT_EQ(draw([](Raster& r) { r.moveToPixel(4, 0); }), "eeeeeeeeee..");
}

TEST(RasterLines, StyleMaskCountsPixelsOutsideTheClip) {
  // The dashes of a line stay where they are when part of it is clipped.
  Raster full(40, 1), cut(40, 1);
  for (Raster* r : {&full, &cut}) {
    r->setColour(1);
    r->setLineStyle(0xF0F0);
    r->moveToPixel(-7, 0);
  }
  cut.setClip(13, 0, 30, 0);
  full.lineToPixel(39, 0);
  cut.lineToPixel(39, 0);
  EXPECT_EQ(picture(full, 0, 0, 39, 0), ".1111....1111....1111....1111....1111...");
  EXPECT_EQ(picture(cut, 0, 0, 39, 0), ".................1111....1111...........");
}

// ---- rectangles and pixels -----------------------------------------------

TEST(RasterRect, FilledAndFramedInViewportPixels) {
  struct Case {
    bool fill;
    int x1, y1, x2, y2;
    std::uint16_t style;
    const char* expect;  // window pixels 0..7, 0..5
  };
  const Case cases[] = {
      {true, 1, 1, 4, 3, 0xFFFF,
       "........\n"
       "........\n"
       "..cccc..\n"
       "..cccc..\n"
       "..cccc..\n"
       "........"},
      {false, 4, 3, 1, 1, 0xFFFF,  // corners either way round
       "........\n"
       "........\n"
       "..cccc..\n"
       "..c..c..\n"
       "..cccc..\n"
       "........"},
      {false, 1, 1, 4, 3, 0xAAAA,  // the line style does not break a frame
       "........\n"
       "........\n"
       "..cccc..\n"
       "..c..c..\n"
       "..cccc..\n"
       "........"},
      {false, 0, 0, 0, 2, 0xFFFF,
       "........\n"
       ".c......\n"
       ".c......\n"
       ".c......\n"
       "........\n"
       "........"},
  };
  for (const Case& c : cases) {
    Raster r(8, 6);
    r.setViewport(1, 1, 7, 5);
    r.setColour(12);
    r.setLineStyle(c.style);
    r.rectangle(c.fill, c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(picture(r, 0, 0, 7, 5), c.expect) << c.x1 << "," << c.y1 << " fill " << c.fill;
  }
}

TEST(RasterRect, ClippedFrameHasNoEdgeAlongTheClip) {
  Raster framed(8, 8), filled(8, 8);
  for (Raster* r : {&framed, &filled}) {
    r->setClip(0, 0, 4, 4);
    r->setColour(10);
  }
  framed.rectangle(false, 2, 2, 9, 9);
  filled.rectangle(true, 2, 2, 9, 9);
  EXPECT_EQ(picture(framed, 0, 0, 7, 7),
            "........\n"
            "........\n"
            "..aaa...\n"
            "..a.....\n"
            "..a.....\n"
            "........\n"
            "........\n"
            "........");
  EXPECT_EQ(picture(filled, 0, 0, 7, 7),
            "........\n"
            "........\n"
            "..aaa...\n"
            "..aaa...\n"
            "..aaa...\n"
            "........\n"
            "........\n"
            "........");
}

TEST(RasterPixels, SetReturnsTheOldIndexAndMinusOneOutsideTheClip) {
  Raster r(10, 10);
  r.setViewport(2, 2, 6, 6);
  EXPECT_EQ(r.setColour(4), 15);  // a new window draws in white
  EXPECT_EQ(r.setPixelAt(1, 1), 0);
  EXPECT_EQ(r.setColour(9), 4);
  EXPECT_EQ(r.setPixelAt(1, 1), 4);
  EXPECT_EQ(r.getPixelAt(1, 1), 9);
  EXPECT_EQ(r.setPixelAt(5, 1), -1);
  EXPECT_EQ(r.setPixelAt(1, -1), -1);
  EXPECT_EQ(countColour(r, 9), 1);
}

TEST(RasterPixels, ColourOutsideThePaletteIsIgnored) {
  Raster r(4, 4);
  r.setColour(16);
  EXPECT_EQ(r.setColour(17), 16);
  EXPECT_EQ(r.colour(), 16);
  EXPECT_EQ(r.setColour(-1), 16);
  EXPECT_EQ(r.setColour(255), 16);
  r.setPixelAt(0, 0);
  EXPECT_EQ(r.at(0, 0), 16);
}

TEST(RasterPixels, PaletteIsTheClassicConsoleSetPlusMidGrey) {
  const auto& p = palette();
  ASSERT_EQ(p.size(), 17u);
  const auto rgb = [&](int i) { return (p[i].r << 16) | (p[i].g << 8) | p[i].b; };
  EXPECT_EQ(rgb(0), 0x000000);
  EXPECT_EQ(rgb(1), 0x0000AA);
  EXPECT_EQ(rgb(4), 0xAA0000);
  EXPECT_EQ(rgb(6), 0xAA5500);
  EXPECT_EQ(rgb(7), 0xAAAAAA);
  EXPECT_EQ(rgb(8), 0x555555);
  EXPECT_EQ(rgb(14), 0xFFFF55);
  EXPECT_EQ(rgb(15), 0xFFFFFF);
  // 16 lies between the two greys.
  EXPECT_GT(p[16].r, p[8].r);
  EXPECT_LT(p[16].r, p[7].r);
  EXPECT_TRUE(p[16].r == p[16].g && p[16].g == p[16].b);
}

// ---- fonts and text --------------------------------------------------------

TEST(RasterText, SelectsTheFontByItsOption) {
  struct Case {
    const char* option;
    bool ok;
    int font;  // font afterwards, starting from 11
  };
  const Case cases[] = {
      {"n11", true, 11},           {"n12", true, 12},  {"t'Arial'n12", true, 12},
      {"t'Dejan12'n11", true, 11},  // a name in quotes does not count
      {"N12", true, 12},           {"h12", false, 11}, {"", false, 11},
      {"n1", false, 11},           {"n13", false, 11},
  };
  BoxFont font;
  for (const Case& c : cases) {
    Raster r(10, 10, &font);
    EXPECT_EQ(r.selectFont(c.option), c.ok) << c.option;
    EXPECT_EQ(r.font(), c.font) << c.option;
  }
}

TEST(RasterText, WidthAndMetricsComeFromTheGlyphs) {
  BoxFont font;
  Raster r(10, 10, &font);
  EXPECT_EQ(r.textWidth("ab"), 12);
  EXPECT_EQ(r.textWidth("a r"), 16);
  EXPECT_EQ(r.textWidth(""), 0);
  EXPECT_EQ(r.fontMetrics().pixHeight, 8);
  r.selectFont("n12");
  EXPECT_EQ(r.textWidth("ab"), 18);
  EXPECT_EQ(r.fontMetrics().pixHeight, 12);
  EXPECT_EQ(r.fontMetrics().ascent, 10);

  Raster bare(10, 10);  // no glyph source: nothing to measure or draw
  EXPECT_EQ(bare.textWidth("ab"), 0);
  EXPECT_EQ(bare.fontMetrics().pixHeight, 0);
  bare.drawText("ab");
  EXPECT_EQ(countColour(bare, 0), 100);
}

TEST(RasterText, HorizontalTextHasItsTopLeftAtThePosition) {
  BoxFont font;
  Raster r(30, 20, &font);
  r.setViewport(2, 3, 29, 19);
  r.setColour(2);
  r.rectangle(true, 0, 0, 27, 16);  // the text must leave this showing
  r.setColour(14);
  r.moveToPixel(1, 1);  // window (3,4)
  r.drawText("ar");
  EXPECT_EQ(r.posX(), 1);  // the position does not move
  EXPECT_EQ(picture(r, 2, 3, 13, 11),
            "222222222222\n"
            "2eeeee2eee22\n"
            "2eeeee2e2222\n"
            "2eeeee222222\n"
            "2eeeee222222\n"
            "2eeeee222222\n"
            "2eeeee222222\n"
            "2eeeee222222\n"
            "222222222222");

  // Font 12 sets its box one right and two down from the pen.
  Raster big(20, 20, &font);
  big.selectFont("n12");
  big.setColour(15);
  big.moveToPixel(3, 4);
  big.drawText("a");
  EXPECT_EQ(countColour(big, 15), 7 * 9);
  EXPECT_EQ(big.at(4, 6), 15);
  EXPECT_EQ(big.at(10, 14), 15);
  EXPECT_EQ(big.at(3, 6), 0);
  EXPECT_EQ(big.at(4, 5), 0);
}

TEST(RasterText, TextIsClipped) {
  BoxFont font;
  Raster r(20, 20, &font);
  r.setClip(0, 0, 7, 19);
  r.setColour(15);
  r.moveToPixel(5, 2);
  r.drawText("a");  // columns 5..9, only 5..7 inside
  EXPECT_EQ(countColour(r, 15), 3 * 7);
  EXPECT_EQ(r.at(8, 2), 0);
}

TEST(RasterText, UpwardTextIsTurnedAQuarterAnticlockwise) {
  BoxFont font;
  Raster r(20, 20, &font);
  r.setColour(13);
  r.setTextDirection(0, 1);
  r.moveToPixel(10, 15);
  r.drawText("ra");
  // 'r' reads upward: its top row (three pixels) becomes the left column
  // going up from the pen, its second row the column to the right. 'a'
  // follows 4 pixels higher, a 7 x 5 box.
  EXPECT_EQ(picture(r, 8, 4, 18, 15),
            "...........\n"
            "...........\n"
            "..ddddddd..\n"
            "..ddddddd..\n"
            "..ddddddd..\n"
            "..ddddddd..\n"
            "..ddddddd..\n"
            "...........\n"
            "..d........\n"
            "..d........\n"
            "..dd.......\n"
            "...........");
}

TEST(RasterText, RisingTextClimbsAt45Degrees) {
  BoxFont font;
  Raster r(60, 60, &font);
  r.setColour(15);
  r.setTextDirection(1, 1);
  EXPECT_EQ(r.textDirX(), 1);
  EXPECT_EQ(r.textDirY(), 1);
  r.moveToPixel(20, 40);
  r.drawText("aa");
  // Pixel (X,Y) belongs to a 5 x 7 box whose top-left is at the pen P and
  // whose top edge rises to the right at 45 degrees when, measured from P,
  // its centre lies u along the edge and v down from it with 0 <= u < 5
  // and 0 <= v < 7. The second pen is 6 further along the rising line.
  const double c = std::sqrt(0.5);
  const double pens[2][2] = {{20, 40}, {20 + 6 * c, 40 - 6 * c}};
  int inside = 0;
  for (int Y = 0; Y < 60; ++Y)
    for (int X = 0; X < 60; ++X) {
      bool in = false, edge = false;
      for (const auto& p : pens) {
        const double rx = X + 0.5 - p[0], ry = Y + 0.5 - p[1];
        const double u = (rx - ry) * c, v = (rx + ry) * c;
        const bool inU = u >= 0 && u < 5, inV = v >= 0 && v < 7;
        in = in || (inU && inV);
        // Centres within rounding of a box edge may go either way.
        for (const double e : {u, u - 5, v, v - 7})
          if (std::abs(e) < 1e-9) edge = true;
      }
      if (edge) continue;
      inside += in;
      ASSERT_EQ(r.at(X, Y) == 15, in) << "pixel " << X << "," << Y;
    }
  EXPECT_GT(inside, 2 * 30);  // two boxes of 35 pixels, give or take the sampling
  // Direction (0,0) means nothing and leaves the direction alone.
  r.setTextDirection(0, 0);
  EXPECT_EQ(r.textDirX(), 1);
  EXPECT_EQ(r.textDirY(), 1);
}

// ---- text window ------------------------------------------------------------

TEST(RasterTextWindow, CharactersFillTheirCellsAndScrollingBlanksOneRow) {
  BoxFont font;
  Raster r(750, 320, &font);
  r.setColour(1);
  r.rectangle(true, 0, 0, 749, 319);
  r.setViewport(10, 5, 450, 250);  // the text window ignores the graphics clip
  r.setTextWindow(14, 1, 14, 61);  // pixel rows 208..223, columns 0..487
  r.setTextColour(15);
  r.setBackground(0);
  r.outText("\nab");
  // Font 11's line is 8 pixels and its advance 6: the box is centred in
  // the 8 x 16 cell, one right and four down.
  // The line break first blanked the whole row.
  EXPECT_EQ(picture(r, 0, 207, 16, 224),
            "11111111111111111\n"
            ".................\n"
            ".................\n"
            ".................\n"
            ".................\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".fffff...fffff...\n"
            ".................\n"
            ".................\n"
            ".................\n"
            ".................\n"
            ".................\n"
            "11111111111111111");
  EXPECT_EQ(r.textRow(), 1);
  EXPECT_EQ(r.textCol(), 3);

  r.outText("\n");  // a one-row window scrolls its only row away
  EXPECT_EQ(countColour(r, 15), 0);
  EXPECT_EQ(countColour(r, 0), 488 * 16);
  EXPECT_EQ(r.at(488, 210), 1);
  EXPECT_EQ(r.at(0, 207), 1);
  EXPECT_EQ(r.at(0, 224), 1);

  r.outText("abc");
  r.scrollText(1);
  EXPECT_EQ(countColour(r, 15), 0);
  EXPECT_EQ(countColour(r, 0), 488 * 16);
}

TEST(RasterTextWindow, ScrollMovesRowsAndLongLinesWrap) {
  BoxFont font;
  Raster r(64, 80, &font);
  r.setTextWindow(2, 3, 4, 4);  // rows y 16..63, columns x 16..31
  r.setTextColour(14);
  r.setBackground(8);
  r.clearTextWindow();
  EXPECT_EQ(countColour(r, 8), 16 * 48);
  r.setTextPosition(3, 1);
  r.outText("a");  // cell x 16..23, y 48..63; box at 17..21, 52..58
  EXPECT_EQ(r.at(17, 52), 14);
  r.scrollText(1);
  EXPECT_EQ(r.at(17, 52), 8);
  EXPECT_EQ(r.at(17, 36), 14);  // one row up
  EXPECT_EQ(countColour(r, 14), 35);
  r.scrollText(-2);  // and down again, past the bottom: gone
  EXPECT_EQ(countColour(r, 14), 0);
  EXPECT_EQ(countColour(r, 8), 16 * 48);

  // Two columns: the third character goes to the next row; at the bottom
  // row that scrolls.
  r.setTextPosition(3, 1);
  r.outText("rar");
  EXPECT_EQ(r.textRow(), 3);
  EXPECT_EQ(r.textCol(), 2);
  // Row 2 (y 32..47) now holds "ra", row 3 (y 48..63) holds "r".
  const int rPixels = 4, aPixels = 35;
  int row2 = 0, row3 = 0;
  for (int y = 32; y < 48; ++y)
    for (int x = 16; x < 32; ++x) row2 += r.at(x, y) == 14;
  for (int y = 48; y < 64; ++y)
    for (int x = 16; x < 32; ++x) row3 += r.at(x, y) == 14;
  EXPECT_EQ(row2, rPixels + aPixels);
  EXPECT_EQ(row3, rPixels);
  EXPECT_EQ(r.at(24, 52), 8);  // the second cell of row 3 is blank

  // Outside the text window nothing was touched.
  EXPECT_EQ(r.at(15, 30), 0);
  EXPECT_EQ(r.at(32, 30), 0);
  EXPECT_EQ(r.at(20, 15), 0);
  EXPECT_EQ(r.at(20, 64), 0);
}

TEST(RasterTextWindow, WithoutGlyphsCellsAreStillBlankedAndTheCursorMoves) {
  Raster r(40, 40);
  r.setTextWindow(1, 1, 2, 3);
  r.setBackground(6);
  r.outText("abcd\ne");
  EXPECT_EQ(r.textRow(), 2);
  EXPECT_EQ(r.textCol(), 2);
  // The line break at the bottom scrolled "abc" away and moved "d" up:
  // the cells of "d" (row 1) and of row 2 are blank, two cells of row 1
  // never were written.
  EXPECT_EQ(countColour(r, 6), 4 * 8 * 16);
  // A text window partly off the raster is cut, not written out of bounds.
  r.setTextWindow(2, 4, 5, 9);
  r.outText("abcdefghijklmnopqrstuvwxyz");
  r.scrollText(1);
  EXPECT_EQ(r.pixels().size(), 40u * 40u);
}

}  // namespace
}  // namespace korb::plot
