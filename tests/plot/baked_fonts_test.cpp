// The baked bitmap fonts: every digit keeps its strokes at the sizes the
// graph layouts use, the table is read with the right bit order and row
// offsets, and the text cells' font stays inside its cells.
#include "plot/baked_fonts.h"

#include <gtest/gtest.h>

#include <string>

namespace korb::plot {
namespace {

// The ink of text drawn at (1,1) in colour 15, as rows of '#' and '.'.
std::string drawn(int font, std::string_view text, int w, int h) {
  BakedGlyphs glyphs;
  Raster r(w + 2, h + 2, &glyphs);
  r.selectFont(font == 12 ? "n12" : "n11");
  r.setColour(15);
  r.moveTo(1, 1);
  r.drawText(text);
  std::string s;
  for (int y = 1; y <= h; ++y) {
    for (int x = 1; x <= w; ++x) s += r.at(x, y) == 15 ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(BakedFonts, SmallDigitsKeepTheirStrokes) {
  // "1" and "8" were the digits a thresholded outline font lost ("_", "B").
  EXPECT_EQ(drawn(11, "18", 12, 10),
            "............\n"
            "..#....###..\n"
            ".##...#...#.\n"
            "#.#...#...#.\n"
            "..#....###..\n"
            "..#...#...#.\n"
            "..#...#...#.\n"
            "#####..###..\n"
            "............\n"
            "............\n");
}

TEST(BakedFonts, EveryDigitOfBothGraphFontsHasItsInk) {
  // Pixels of ink of 0..9: a lost stroke or a misread row changes them.
  struct Case {
    int font;
    int ink[10];
  };
  const Case cases[] = {
      {11, {12, 13, 15, 15, 14, 18, 15, 11, 17, 15}},
      {12, {18, 15, 20, 20, 19, 23, 21, 14, 24, 21}},
  };
  BakedGlyphs g;
  for (const Case& c : cases) {
    const FontMetrics m = g.metrics(c.font);
    for (int d = 0; d < 10; ++d) {
      SCOPED_TRACE(testing::Message() << "font " << c.font << " digit " << d);
      const Glyph& gl = g.glyph(c.font, static_cast<char32_t>('0' + d));
      int ink = 0;
      for (std::uint8_t on : gl.mask) ink += on;
      EXPECT_EQ(ink, c.ink[d]);
      EXPECT_EQ(gl.advance, m.pixWidth) << "a fixed-width font";
      EXPECT_GE(gl.top, 0);
      EXPECT_LE(gl.top + gl.height, m.ascent) << "digits stand on the baseline";
      EXPECT_LE(gl.left + gl.width, gl.advance) << "no digit runs into the next";
    }
  }
  EXPECT_EQ(g.metrics(11).pixHeight, 10);
  EXPECT_EQ(g.metrics(12).pixHeight, 13);
}

TEST(BakedFonts, CellFontFillsButNeverOverrunsItsCell) {
  BakedGlyphs g;
  const FontMetrics m = g.metrics(kCellFont);
  ASSERT_LE(m.pixHeight, kCellHeight);
  for (char c = '!'; c <= '~'; ++c) {
    SCOPED_TRACE(std::string(1, c));
    const Glyph& gl = g.glyph(kCellFont, static_cast<unsigned char>(c));
    EXPECT_EQ(gl.advance, kCellWidth);
    EXPECT_GT(gl.width, 0);
    EXPECT_GE(gl.left, 0);
    EXPECT_LE(gl.left + gl.width, kCellWidth);
    EXPECT_LE(gl.top + gl.height, kCellHeight);
  }
}

TEST(BakedFonts, ControlsDrawNothingAndOtherCodePointsKeepTheirPlace) {
  BakedGlyphs g;
  for (char32_t ch : {U'\t', U'\x7f', U'\x85'}) {
    const Glyph& gl = g.glyph(11, ch);
    EXPECT_EQ(gl.advance, 0);
    EXPECT_TRUE(gl.mask.empty());
  }
  EXPECT_EQ(g.glyph(11, U'\u0394').advance, 6) << "beyond Latin-1: a blank cell";
  EXPECT_GT(g.glyph(11, U'\u00c5').width, 0) << "Latin-1 letters are drawn";
}

}  // namespace
}  // namespace korb::plot
