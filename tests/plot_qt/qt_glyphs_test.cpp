// The graph fonts from Qt's font engine: sane, stable metrics, masks that
// agree with them, and text drawn into a raster where the metrics say.
#include "plot/fonts/qt_glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korb::plot {
namespace {

int widthOf(QtGlyphs& g, int font, std::string_view text) {
  int w = 0;
  for (char c : text) w += g.glyph(font, static_cast<unsigned char>(c)).advance;
  return w;
}

TEST(QtGlyphs, MetricsOfBothFontsAreSaneAndStable) {
  QtGlyphs g;
  EXPECT_TRUE(g.fromFile()) << "DejaVu Sans is read from " << QtGlyphs::kDefaultFontFile;
  for (int font : {11, 12}) {
    SCOPED_TRACE(font);
    const FontMetrics m = g.metrics(font);
    EXPECT_EQ(m.type, 1);
    EXPECT_GT(m.ascent, 0);
    EXPECT_GT(m.pixHeight, m.ascent);
    EXPECT_GE(m.pixHeight, QtGlyphs::pixelSize(font)) << "the line holds the pixel size";
    EXPECT_EQ(m.pixWidth, 0) << "a proportional font";
    EXPECT_GT(m.avgWidth, 0);
    EXPECT_GT(widthOf(g, font, "0.5"), 0);

    // A second source over the same file gives the same numbers.
    QtGlyphs again;
    const FontMetrics n = again.metrics(font);
    EXPECT_EQ(n.ascent, m.ascent);
    EXPECT_EQ(n.pixHeight, m.pixHeight);
    EXPECT_EQ(n.avgWidth, m.avgWidth);
    EXPECT_EQ(widthOf(again, font, "0.5"), widthOf(g, font, "0.5"));
    EXPECT_EQ(again.glyph(font, '8').mask, g.glyph(font, '8').mask);
  }
  EXPECT_GT(g.metrics(12).pixHeight, g.metrics(11).pixHeight);
  EXPECT_GT(widthOf(g, 12, "0.5"), widthOf(g, 11, "0.5"));
}

TEST(QtGlyphs, CellFontFillsButNeverOverrunsItsCell) {
  // Every printable character of the text window's font lies inside one
  // 8 x 16 cell when centred as the raster places it, so no character of a
  // status line is cut or runs into its neighbour; and each one shows ink.
  QtGlyphs g;
  const FontMetrics m = g.metrics(kCellFont);
  ASSERT_LE(m.pixHeight, 16);
  for (char c = '!'; c <= '~'; ++c) {
    const Glyph& gl = g.glyph(kCellFont, static_cast<unsigned char>(c));
    SCOPED_TRACE(std::string(1, c));
    EXPECT_LE(gl.advance, 8);
    EXPECT_GT(gl.width, 0);
    const int offx = std::max(0, (8 - gl.advance) / 2), offy = (16 - m.pixHeight) / 2;
    EXPECT_GE(offx + gl.left, 0);
    EXPECT_LE(offx + gl.left + gl.width, 8);
    EXPECT_GE(offy + gl.top, 0);
    EXPECT_LE(offy + gl.top + gl.height, 16);
  }
}

TEST(QtGlyphs, GlyphMasksLieWithinTheLine) {
  QtGlyphs g;
  for (int font : {11, 12}) {
    const FontMetrics m = g.metrics(font);
    for (char32_t ch : {U'0', U'5', U'.', U'x', U'g', U'M', U'^', U'|'}) {
      SCOPED_TRACE(testing::Message() << "font " << font << " char " << static_cast<char>(ch));
      const Glyph& gl = g.glyph(font, ch);
      ASSERT_GT(gl.width, 0);
      ASSERT_GT(gl.height, 0);
      ASSERT_EQ(gl.mask.size(), static_cast<std::size_t>(gl.width * gl.height));
      // Tight masks: the first and last rows and columns each have ink.
      auto on = [&](int x, int y) { return gl.mask[static_cast<std::size_t>(y * gl.width + x)]; };
      bool top = false, bottom = false, left = false, right = false;
      for (int x = 0; x < gl.width; ++x) top |= on(x, 0) != 0, bottom |= on(x, gl.height - 1) != 0;
      for (int y = 0; y < gl.height; ++y) left |= on(0, y) != 0, right |= on(gl.width - 1, y) != 0;
      EXPECT_TRUE(top && bottom && left && right);
      EXPECT_TRUE(std::all_of(gl.mask.begin(), gl.mask.end(), [](auto v) { return v <= 1; }));
      EXPECT_GE(gl.top, 0);
      EXPECT_LE(gl.top + gl.height, m.pixHeight);
      EXPECT_GT(gl.advance, 0);
    }
    // The same character comes from the cache, not drawn again.
    EXPECT_EQ(&g.glyph(font, U'0'), &g.glyph(font, U'0'));
    const Glyph& blank = g.glyph(font, U' ');
    EXPECT_GT(blank.advance, 0);
    EXPECT_TRUE(blank.mask.empty());
    EXPECT_EQ(g.glyph(font, U'\n').advance, 0);
  }
}

TEST(QtGlyphs, TextDrawnInARasterStaysInItsLine) {
  QtGlyphs g;
  for (int font : {11, 12}) {
    SCOPED_TRACE(font);
    Raster r(120, 40, &g);
    ASSERT_TRUE(r.selectFont(font == 11 ? "n11" : "n12"));
    EXPECT_EQ(r.textWidth("0.5"), widthOf(g, font, "0.5"));
    r.setColour(14);
    r.moveToPixel(5, 3);
    r.drawText("0.5");
    const FontMetrics m = g.metrics(font);
    int inked = 0, minX = r.width(), maxX = -1, minY = r.height(), maxY = -1;
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x) {
        const int c = r.at(x, y);
        if (c == 0) continue;
        EXPECT_EQ(c, 14);
        ++inked;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
    EXPECT_GT(inked, 10);
    EXPECT_GE(minY, 3);
    EXPECT_LT(maxY, 3 + m.pixHeight);
    EXPECT_GE(minX, 5 - 1);
    EXPECT_LT(maxX, 5 + r.textWidth("0.5") + 1);
  }
}

}  // namespace
}  // namespace korb::plot
