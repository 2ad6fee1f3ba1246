// The graph fonts "n11" and "n12" as glyph masks, rendered by Qt's font
// engine from DejaVu Sans: font 11 at 12 pixels, font 12 at 15 pixels.
// Each character is drawn once into an image, its coverage thresholded at
// 50% to an on/off mask, and kept; the raster stamps the masks in its
// current colour, so a drawn text is made of palette indices only.
//
// The font file is registered with the application directly, so the
// glyphs do not depend on which fonts fontconfig happens to know.
//
// Needs a QGuiApplication (a QApplication is one) for its whole life, and
// must be used on that application's thread. The windowed front end has
// its QApplication; the scripted one creates a QGuiApplication on the
// "offscreen" platform, so no window system is needed.
#pragma once

#include <memory>
#include <string>

#include "plot/raster.h"

namespace korb::plot {

class QtGlyphs : public GlyphSource {
 public:
  // The condensed face: the graph layouts put tick labels such as "10.00"
  // at fixed pixel positions, and the normal face runs neighbours together.
  static constexpr const char* kDefaultFontFile =
      "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";

  // Throws std::logic_error when no QGuiApplication exists. A font file
  // that cannot be loaded falls back to the family "DejaVu Sans" as the
  // system knows it (fromFile() tells which).
  explicit QtGlyphs(const std::string& fontFile = kDefaultFontFile);
  ~QtGlyphs() override;
  QtGlyphs(const QtGlyphs&) = delete;
  QtGlyphs& operator=(const QtGlyphs&) = delete;

  // Font 12 is 12 pixels high; every other font number is font 11 (10 px):
  // small enough that a row of F5.2 tick labels 0.1 nm apart does not overlap.
  FontMetrics metrics(int font) override;
  // Control characters are blank with no advance; a character the font
  // lacks is left to the font engine (no fallback font is merged in).
  const Glyph& glyph(int font, char32_t ch) override;

  static int pixelSize(int font) { return font == 12 ? 12 : 10; }
  bool fromFile() const;
  std::string family() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace korb::plot
