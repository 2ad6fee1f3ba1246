// The graph and cell fonts as bitmaps baked into the programs at build time
// (from the public-domain fixed fonts of the X11 misc collection): every
// stroke is a designed pixel, so small digits stay legible, and a picture
// comes out the same on every machine with no font engine at run time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include "plot/raster.h"

namespace korb::plot {

namespace baked {

// A fixed-width bitmap font of Latin-1 code points 32..255: `height` row
// bytes a character, the leftmost pixel in the top bit.
struct BitmapFont {
  int width = 0, height = 0, ascent = 0;
  const std::uint8_t* rows = nullptr;
  static constexpr unsigned kFirst = 32, kLast = 255;
};

extern const BitmapFont kSmall;  // font 11: 6 x 10 cells
extern const BitmapFont kLarge;  // font 12: 7 x 13 cells
extern const BitmapFont kCell;   // the text cells: 8 x 16

}  // namespace baked

// The glyph source of both front ends. Font 12 is the larger graph font,
// kCellFont the text cells' font, every other number the small graph font.
// Code points outside 32..255 draw as blanks of one cell's advance, control
// characters as nothing.
class BakedGlyphs : public GlyphSource {
 public:
  FontMetrics metrics(int font) override;
  const Glyph& glyph(int font, char32_t ch) override;

  static const baked::BitmapFont& face(int font);

 private:
  static constexpr std::size_t kCount = baked::BitmapFont::kLast - baked::BitmapFont::kFirst + 1;
  // A font's glyphs are cut from its bitmaps when it is first drawn with: a
  // scripted run that draws no graph never needs them (cutting all three
  // fonts took some 0.4 ms of its start).
  void cutFont(int font);
  std::array<std::array<Glyph, kCount>, 3> glyphs_;
  Glyph blank_[3];
  std::once_flag cut_[3];
};

}  // namespace korb::plot
