/*
 * Serves glyphs and metrics from the built-in bitmap fonts. A font number is mapped to one of
 * three slots, and the slot picks the bitmap, the glyph table, the blank and the once-flag
 * together. The first glyph asked of a slot cuts its whole table, and later calls only look it up;
 * metrics come straight from the bitmap and need no cutting.
 */
#include "plot/baked_fonts.h"

namespace korb::plot {

namespace {

int slot(int font) {
  return font == 12 ? 1 : font == kCellFont ? 2 : 0;
}

// The tight mask of one character cell, placed relative to the pen at the
// top of the text line (where the raster stamps it).
Glyph cut(const baked::BitmapFont& f, unsigned code) {
  Glyph g;
  g.advance = f.width;
  const std::uint8_t* rows = f.rows + static_cast<std::size_t>(code - baked::BitmapFont::kFirst) *
                                          static_cast<std::size_t>(f.height);
  // The bounds start inside out, so `x2` stays -1 when no pixel is set. Ink in columns 1 to 4 and
  // rows 2 to 8 gives left 1, top 2, width 4 and height 7.
  int x1 = f.width, x2 = -1, y1 = f.height, y2 = -1;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if (rows[y] & (0x80u >> x)) {
        x1 = std::min(x1, x), x2 = std::max(x2, x);
        y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
  if (x2 < 0) return g;  // a blank
  g.left = x1;
  g.top = y1;
  g.width = x2 - x1 + 1;
  g.height = y2 - y1 + 1;
  g.mask.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      g.mask[static_cast<std::size_t>(y * g.width + x)] =
          (rows[y1 + y] & (0x80u >> (x1 + x))) ? 1 : 0;
  return g;
}

}  // namespace

const baked::BitmapFont& BakedGlyphs::face(int font) {
  switch (slot(font)) {
    case 1:
      return baked::kLarge;
    case 2:
      return baked::kCell;
    default:
      return baked::kSmall;
  }
}

void BakedGlyphs::cutFont(int font) {
  const int k = slot(font);
  const baked::BitmapFont& f = face(font);
  auto& table = glyphs_[static_cast<std::size_t>(k)];
  for (unsigned c = baked::BitmapFont::kFirst; c <= baked::BitmapFont::kLast; ++c)
    table[c - baked::BitmapFont::kFirst] = cut(f, c);
  // DEL and the C1 controls are not characters to draw.
  for (unsigned c = 127; c < 160; ++c) table[c - baked::BitmapFont::kFirst] = Glyph{};
  blank_[k].advance = f.width;
}

FontMetrics BakedGlyphs::metrics(int font) {
  const baked::BitmapFont& f = face(font);
  FontMetrics m;
  m.type = 0;  // a bitmap font
  m.ascent = f.ascent;
  m.pixWidth = f.width;
  m.pixHeight = f.height;
  m.avgWidth = f.width;
  return m;
}

const Glyph& BakedGlyphs::glyph(int font, char32_t ch) {
  static const Glyph kNothing{};
  if (ch < baked::BitmapFont::kFirst) return kNothing;
  const int k = slot(font);
  // This must come before the blank is returned below, because cutFont() also sets the blank's
  // advance. Each slot is cut once, even with several threads, so returned references stay valid
  // as long as this object lives.
  std::call_once(cut_[k], [this, font] { cutFont(font); });
  if (ch > baked::BitmapFont::kLast) return blank_[k];
  return glyphs_[static_cast<std::size_t>(k)][ch - baked::BitmapFont::kFirst];
}

}  // namespace korb::plot
