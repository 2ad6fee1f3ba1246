// The picture of a graphics window: an 8-bit colour-index raster with the
// drawing state the plotting code expects of its window platform (viewport,
// clip rectangle, real-coordinate window, colour, line-style mask, graphics
// position, font, text direction, text window). Plain C++: the front ends
// only show it (Qt) or save it (PNG); reading a pixel back returns exactly
// the index that was drawn.
//
// Coordinates come in three kinds:
//  - window pixels: absolute, origin at the window's top-left pixel;
//  - viewport pixels: relative to the viewport's top-left pixel, y down;
//  - real coordinates: the window laid over the viewport, y up.
// Pixel coordinates that come out of a conversion, or are handed in, are
// held within +-kPixelLimit, so nothing overflows and a huge or non-finite
// real value becomes a pixel far outside any window rather than undefined
// behaviour.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korb::plot {

// 16 classic console colours plus 16, a mid grey.
inline constexpr int kColours = 17;
struct Rgb {
  std::uint8_t r, g, b;
};
const std::array<Rgb, kColours>& palette();

// The text cells of a text window inside a graphics window.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

// Every pixel coordinate is kept within +-kPixelLimit.
inline constexpr int kPixelLimit = 1 << 28;

// Real pixel value to an int, halves up; NaN goes far outside, to the
// positive side, so it is never drawn.
inline int roundPixel(double v) {
  if (v != v) return kPixelLimit;
  const double r = __builtin_floor(v + 0.5);
  if (r <= -kPixelLimit) return -kPixelLimit;
  if (r >= kPixelLimit) return kPixelLimit;
  return static_cast<int>(r);
}

// The real window's mapping onto viewport pixels (Raster::toPixel), apart
// from the raster, so that a curve of a million points can be mapped
// inline and on two threads.
struct PixelMap {
  bool window = false;
  int sx = 0, sy = 0;  // viewport width and height less one
  double wx1 = 0, wy1 = 0, wx2 = 1, wy2 = 1;
  void operator()(double x, double y, int& px, int& py) const {
    if (!window) {
      px = roundPixel(x);
      py = roundPixel(y);
      return;
    }
    // Infinite or NaN inputs give a NaN or infinite product; roundPixel
    // takes both far outside without undefined conversion.
    px = sx == 0 ? (x != x ? kPixelLimit : 0) : roundPixel((x - wx1) * sx / (wx2 - wx1));
    py = sy == 0 ? (y != y ? kPixelLimit : 0) : roundPixel((wy2 - y) * sy / (wy2 - wy1));
  }
};

// Font metrics as the toolkit asks for them.
struct FontMetrics {
  int type = 1;       // 1: scalable outline font
  int ascent = 0;     // pixels above the baseline
  int pixWidth = 0;   // 0 for a proportional font
  int pixHeight = 0;  // line height in pixels
  int avgWidth = 0;   // average character width in pixels
};

// One character as a coverage mask, already thresholded to on/off.
struct Glyph {
  int width = 0, height = 0;       // mask size
  int left = 0, top = 0;           // mask's top-left relative to the pen (top of the text line)
  int advance = 0;                 // pen advance in pixels
  std::vector<std::uint8_t> mask;  // width*height, row-major, 0 or 1
};

// The font of the text window's character cells: a monospaced face whose
// characters fill the 8 x 16 cells, so a status line reads cleanly.
inline constexpr int kCellFont = 0;

// Supplies glyphs of the fonts "n11" and "n12" (font numbers 11 and 12),
// and of the cell font (kCellFont).
// The Qt side renders DejaVu Sans; tests use a small synthetic font.
// Characters are the bytes of the text taken as Latin-1 code points.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  virtual FontMetrics metrics(int font) = 0;
  virtual const Glyph& glyph(int font, char32_t ch) = 0;
};

// An inclusive pixel rectangle.
struct PixelRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class Raster {
 public:
  // A window of w x h pixels, all colour 0, viewport and clip the whole
  // window, no real window (real coordinates are viewport pixels), text
  // window of all whole cells. Sizes are held to 1..kMaxSize.
  static constexpr int kMaxSize = 16384;
  Raster(int w, int h, GlyphSource* glyphs = nullptr);

  int width() const { return w_; }
  int height() const { return h_; }
  const std::vector<std::uint8_t>& pixels() const { return px_; }
  // Window pixel (absolute, origin top-left); 0 outside.
  std::uint8_t at(int x, int y) const;
  // Bumped by every change, so a front end knows when to repaint.
  std::uint64_t generation() const { return gen_; }

  // A new size: the picture keeps its top-left part (new pixels colour 0),
  // viewport and clip become the whole window, the real window is dropped,
  // the text window becomes all whole cells.
  void resize(int w, int h);
  // Fills the whole window (not only the clip) with colour c.
  void clear(int c = 0);
  void setGlyphSource(GlyphSource* glyphs) { glyphs_ = glyphs; }

  // Viewport: pixel origin (x1,y1) of all viewport coordinates, extent up to
  // (x2,y2) inclusive (corners in either order). Also sets the clip
  // rectangle to the same area. The real window, if any, stays and is laid
  // over the new viewport.
  void setViewport(int x1, int y1, int x2, int y2);
  void setClip(int x1, int y1, int x2, int y2);  // absolute window pixels, inclusive
  PixelRect viewport() const { return {vx1_, vy1_, vx2_, vy2_}; }
  PixelRect clip() const { return {cx1_, cy1_, cx2_, cy2_}; }

  // Real-coordinate window over the viewport, y growing upward: x1 at the
  // viewport's left pixel, x2 at its right pixel, y1 at its bottom pixel,
  // y2 at its top pixel. Refused (false, nothing changes) when x1 == x2 or
  // y1 == y2, or when a bound is not finite.
  bool setWindow(double x1, double y1, double x2, double y2);
  bool hasWindow() const { return hasWindow_; }
  // Viewport pixel <-> real coordinates. With W x H viewport pixels,
  //   px = round((x - x1) * (W - 1) / (x2 - x1)),
  //   py = round((y2 - y) * (H - 1) / (y2 - y1)),
  // halves rounding up; toReal is the exact inverse, so
  // toPixel(toReal(p)) == p. A one-pixel-wide viewport maps every x to 0.
  void toReal(int px, int py, double& x, double& y) const;
  void toPixel(double x, double y, int& px, int& py) const { pixelMap()(x, y, px, py); }
  PixelMap pixelMap() const {
    return {hasWindow_, vx2_ - vx1_, vy2_ - vy1_, wx1_, wy1_, wx2_, wy2_};
  }

  int colour() const { return colour_; }
  // Returns the previous index. An index outside 0..kColours-1 is ignored
  // (the colour stays), so every pixel holds a palette index.
  int setColour(int c);
  // Line style: a 16-bit mask whose bit 15 goes with the first pixel of a
  // line; a pixel is drawn where its bit is 1. The mask runs on from one
  // line to the next (each line uses one bit per pixel, both end points
  // included, so the joint of two lines uses a bit in each). It restarts at
  // bit 15 on moveTo and when a different mask is set; setting the mask
  // already in use leaves the run alone, so a curve drawn segment by segment
  // with its style re-selected each time keeps its dashes.
  void setLineStyle(std::uint16_t mask);
  std::uint16_t lineStyle() const { return style_; }

  void moveTo(double x, double y);
  void lineTo(double x, double y);   // current colour and style; clipped
  void moveToPixel(int px, int py);  // viewport pixels
  // Bresenham from the graphics position to the pixel, both ends drawn
  // (subject to the mask), each pixel clipped; the graphics position
  // becomes the end point.
  void lineToPixel(int px, int py);
  // Graphics position in viewport pixels.
  int posX() const { return posx_; }
  int posY() const { return posy_; }

  // Rectangle in viewport pixels, inclusive corners (either order), in the
  // current colour; filled, or framed with a solid one-pixel border (the
  // line style does not apply, so a marker never comes out broken).
  void rectangle(bool fill, int x1, int y1, int x2, int y2);
  // Pixel at real coordinates: colour index, -1 outside the clip.
  int getPixel(double x, double y) const;
  // Sets it to the current colour; returns the old index (-1 outside the clip).
  int setPixel(double x, double y);
  int getPixelAt(int px, int py) const;  // viewport pixels
  int setPixelAt(int px, int py);

  // Fonts: select 11 or 12 by an option string that contains "n11" or
  // "n12" (the first one found); false, and no change, otherwise.
  bool selectFont(std::string_view option);
  int font() const { return font_; }
  // Metrics of the current font; all zero sizes without a glyph source.
  FontMetrics fontMetrics() const;
  // Sum of the advances; 0 without a glyph source.
  int textWidth(std::string_view text) const;
  // First and last column with ink of a horizontal text, from its pen
  // start; false when it draws nothing.
  bool inkSpan(std::string_view text, int& left, int& right) const;
  // Direction in 45-degree steps, by the signs of dx and dy (dy > 0 is up):
  // (1,0) horizontal, (1,1) rising, (0,1) up, (-1,0) upside down...
  // (0,0) is ignored.
  void setTextDirection(int dx, int dy);
  int textDirX() const { return dirx_; }
  int textDirY() const { return diry_; }
  // Draws text with its top-left at the graphics position, current colour,
  // transparent background, clipped; the position is not moved. The pen
  // starts at the top-left corner of the position's pixel and moves along
  // the direction by each advance (advance/sqrt2 across and up for (1,1));
  // every glyph is turned about its pen point with the line, sampled by
  // nearest neighbour. Nothing is drawn without a glyph source.
  void drawText(std::string_view text);

  // A text window inside the graphics window: rows r1..r2, columns c1..c2
  // (1-based character cells of 8x16 pixels counted from the window's
  // top-left pixel, not from the viewport). Text written there is clipped
  // to the text window only, not to the graphics clip. outText writes at
  // the text cursor, each character in its own cell: the cell is filled
  // with the background colour, then the glyph of font 11 stamped in the
  // text colour. '\n' goes to the start of the next row; a line running
  // past the last column goes on at the next row; going below the last row
  // scrolls the window up one row. scrollText(n) moves the window's content
  // up n rows (down for n < 0) and blanks the rows that come free, so it
  // blanks a one-row window.
  void setTextWindow(int r1, int c1, int r2, int c2);
  PixelRect textWindow() const { return {tc1_, tr1_, tc2_, tr2_}; }  // cells: x=column, y=row
  void setTextPosition(int row, int col);  // relative to the text window, clamped into it
  int textRow() const { return trow_; }
  int textCol() const { return tcol_; }
  void outText(std::string_view text);
  void scrollText(int rows);
  // Both ignore an index outside 0..kColours-1.
  void setTextColour(int c);
  void setBackground(int c);
  int textColour() const { return textColour_; }
  int background() const { return background_; }
  void clearTextWindow();  // background colour; cursor to (1,1)

 private:
  void plot(int ax, int ay);  // absolute pixel, clipped, current colour
  bool inClip(long long ax, long long ay) const;
  void updateEffectiveClip();
  void resetTextWindow();
  void fillAbs(int x1, int y1, int x2, int y2, int c);  // absolute, already in the window
  // Stamps g with its pen point at absolute (penx, peny), turned to the
  // direction (dx, dy), within limit (absolute, inside the window).
  void stampGlyph(const Glyph& g, double penx, double peny, int dx, int dy, int c,
                  const PixelRect& limit);
  void newTextLine();
  int w_, h_;
  GlyphSource* glyphs_;
  std::vector<std::uint8_t> px_;
  std::uint64_t gen_ = 0;
  int vx1_ = 0, vy1_ = 0, vx2_ = 0, vy2_ = 0;
  int cx1_ = 0, cy1_ = 0, cx2_ = 0, cy2_ = 0;
  int ex1_ = 0, ey1_ = 0, ex2_ = -1, ey2_ = -1;  // clip within the window; empty when ex1_ > ex2_
  double wx1_ = 0, wy1_ = 0, wx2_ = 1, wy2_ = 1;
  bool hasWindow_ = false;
  int colour_ = 15;
  std::uint16_t style_ = 0xFFFF;
  int stylePhase_ = 0;       // bit of the mask for the next pixel, 0 = bit 15
  int posx_ = 0, posy_ = 0;  // graphics position, viewport pixels
  int font_ = 11;
  int dirx_ = 1, diry_ = 0;
  int tr1_ = 1, tc1_ = 1, tr2_ = 1, tc2_ = 1;
  int trow_ = 1, tcol_ = 1;
  int textColour_ = 15, background_ = 0;
};

}  // namespace korb::plot
