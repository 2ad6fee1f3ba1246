/*
 * Draws lines, rectangles, pixels and text into an image of one byte per pixel, each byte an index
 * into a fixed palette. Drawing coordinates count from the viewport's top left corner; they are
 * turned into absolute pixels and cut to the effective clip, the part of the clip that lies in the
 * image, before anything is written. The text window works apart from this, in character cells
 * numbered from 1 over the whole image, and ignores viewport and clip. Writes to the pixels raise
 * gen_, so a viewer can tell whether to repaint. Setting the viewport resets the clip, so a
 * different clip has to be set afterwards.
 */
#include "plot/raster.h"

#include <algorithm>
#include <cmath>

namespace korb::plot {

namespace {

// The classic VGA text-mode colours; 16 is a grey between 7 and 8.
constexpr std::array<Rgb, kColours> kPalette{{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
    {0x80, 0x80, 0x80},  // 16 mid grey
}};

long long clampPixel(long long v) {
  return std::clamp<long long>(v, -kPixelLimit, kPixelLimit);
}

// Zero and negative sizes become 1, so the image has at least one pixel and w_ - 1 and h_ - 1 are
// valid indexes.
int clampSize(int v) {
  return std::clamp(v, 1, Raster::kMaxSize);
}

bool validColour(int c) {
  return c >= 0 && c < kColours;
}

int sign(int v) {
  return (v > 0) - (v < 0);
}

}  // namespace

const std::array<Rgb, kColours>& palette() {
  return kPalette;
}

// px_ is sized from the clamped w_ and h_, not from the arguments, so both must be initialised
// before it. glyphs may be null: measuring then gives defaults or zero, and no glyphs are drawn.
Raster::Raster(int w, int h, GlyphSource* glyphs)
    : w_(clampSize(w)),
      h_(clampSize(h)),
      glyphs_(glyphs),
      px_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_), 0) {
  setViewport(0, 0, w_ - 1, h_ - 1);
  resetTextWindow();
}

// Outside the image this gives 0, which is also black; getPixelAt returns -1 there instead.
std::uint8_t Raster::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
  return px_[static_cast<std::size_t>(y) * w_ + x];
}

// Keeps the overlapping top left part and fills new area with colour 0. Rows are copied one by one
// because the row length changes. Real window, position, viewport, clip and text window are reset,
// while colours, font and line style stay.
void Raster::resize(int w, int h) {
  const int nw = clampSize(w), nh = clampSize(h);
  std::vector<std::uint8_t> n(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh), 0);
  for (int y = 0; y < std::min(h_, nh); ++y)
    std::copy_n(px_.begin() + static_cast<std::ptrdiff_t>(y) * w_, std::min(w_, nw),
                n.begin() + static_cast<std::ptrdiff_t>(y) * nw);
  px_.swap(n);
  w_ = nw;
  h_ = nh;
  hasWindow_ = false;
  posx_ = posy_ = 0;
  setViewport(0, 0, w_ - 1, h_ - 1);
  resetTextWindow();
  ++gen_;
}

void Raster::clear(int c) {
  if (!validColour(c)) return;
  std::fill(px_.begin(), px_.end(), static_cast<std::uint8_t>(c));
  ++gen_;
}

// ---- viewport, clip, real window -------------------------------------------

void Raster::setViewport(int x1, int y1, int x2, int y2) {
  // The corners may come in either order and may lie outside the image. The drawing position is
  // stored relative to the viewport, so it moves along with it.
  vx1_ = static_cast<int>(clampPixel(std::min(x1, x2)));
  vx2_ = static_cast<int>(clampPixel(std::max(x1, x2)));
  vy1_ = static_cast<int>(clampPixel(std::min(y1, y2)));
  vy2_ = static_cast<int>(clampPixel(std::max(y1, y2)));
  setClip(vx1_, vy1_, vx2_, vy2_);
}

void Raster::setClip(int x1, int y1, int x2, int y2) {
  cx1_ = static_cast<int>(clampPixel(std::min(x1, x2)));
  cx2_ = static_cast<int>(clampPixel(std::max(x1, x2)));
  cy1_ = static_cast<int>(clampPixel(std::min(y1, y2)));
  cy2_ = static_cast<int>(clampPixel(std::max(y1, y2)));
  updateEffectiveClip();
}

// Must run again whenever the clip or the image size changes. A clip wholly outside the image
// leaves a low bound above its high bound: 700..800 on a width of 640 gives 700..639, and inClip
// then rejects every point.
void Raster::updateEffectiveClip() {
  ex1_ = std::max(cx1_, 0);
  ey1_ = std::max(cy1_, 0);
  ex2_ = std::min(cx2_, w_ - 1);
  ey2_ = std::min(cy2_, h_ - 1);
}

bool Raster::inClip(long long ax, long long ay) const {
  return ax >= ex1_ && ax <= ex2_ && ay >= ey1_ && ay <= ey2_;
}

bool Raster::setWindow(double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
    return false;
  // Reversed bounds are allowed and flip the axis, but equal ones leave no span to scale by. A
  // refused call keeps the previous window.
  if (x1 == x2 || y1 == y2) return false;
  // A span too wide for a double cannot be mapped either.
  if (!std::isfinite(x2 - x1) || !std::isfinite(y2 - y1)) return false;
  wx1_ = x1;
  wy1_ = y1;
  wx2_ = x2;
  wy2_ = y2;
  hasWindow_ = true;
  return true;
}

void Raster::toReal(int px, int py, double& x, double& y) const {
  if (!hasWindow_) {
    x = px;
    y = py;
    return;
  }
  const int sx = vx2_ - vx1_, sy = vy2_ - vy1_;  // W - 1, H - 1
  // The last pixel maps exactly to the far bound: with 640 columns and a window from 0 to 10,
  // pixel 0 gives 0 and pixel 639 gives 10. Rows count downwards, so row 0 gives wy2_ and the last
  // row wy1_. A viewport one pixel wide or high would divide by zero and gets a fixed bound.
  x = sx == 0 ? wx1_ : wx1_ + static_cast<double>(px) * (wx2_ - wx1_) / sx;
  y = sy == 0 ? wy2_ : wy2_ - static_cast<double>(py) * (wy2_ - wy1_) / sy;
}

// ---- colour, style, lines --------------------------------------------------

int Raster::setColour(int c) {
  // The old colour is returned so a caller can restore it. An invalid number changes nothing, so
  // it can be used just to read the colour.
  const int old = colour_;
  if (validColour(c)) colour_ = c;
  return old;
}

void Raster::setLineStyle(std::uint16_t mask) {
  // Setting the same mask again lets the dash pattern run on from one line into the next.
  if (mask != style_) stylePhase_ = 0;
  style_ = mask;
}

void Raster::plot(int ax, int ay) {
  if (!inClip(ax, ay)) return;
  px_[static_cast<std::size_t>(ay) * w_ + ax] = static_cast<std::uint8_t>(colour_);
  ++gen_;
}

void Raster::moveTo(double x, double y) {
  int px, py;
  toPixel(x, y, px, py);
  moveToPixel(px, py);
}

void Raster::lineTo(double x, double y) {
  int px, py;
  toPixel(x, y, px, py);
  lineToPixel(px, py);
}

void Raster::moveToPixel(int px, int py) {
  posx_ = static_cast<int>(clampPixel(px));
  posy_ = static_cast<int>(clampPixel(py));
  stylePhase_ = 0;
}

// Draws from the current position to the given one, both ends included. Step i runs along the
// longer axis and writes at most one pixel, with its sideways offset m computed from i alone. The
// position moves to the end point even when nothing is visible.
void Raster::lineToPixel(int px, int py) {
  px = static_cast<int>(clampPixel(px));
  py = static_cast<int>(clampPixel(py));
  // Absolute end points; |coordinates| stay below 2^29 + 2^14, so the
  // products below stay far inside 64 bits.
  const long long x0 = static_cast<long long>(vx1_) + posx_,
                  y0 = static_cast<long long>(vy1_) + posy_;
  const long long x1 = static_cast<long long>(vx1_) + px, y1 = static_cast<long long>(vy1_) + py;
  posx_ = px;
  posy_ = py;

  const long long adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
  const long long smaj = std::max(adx, ady), smin = std::min(adx, ady);
  const bool xMajor = adx >= ady;
  // Steps along the major and minor axis.
  const long long maj0 = xMajor ? x0 : y0, min0 = xMajor ? y0 : x0;
  const int majDir = xMajor ? (x1 >= x0 ? 1 : -1) : (y1 >= y0 ? 1 : -1);
  const int minDir = xMajor ? (y1 >= y0 ? 1 : -1) : (x1 >= x0 ? 1 : -1);
  const long long majLo = xMajor ? ex1_ : ey1_, majHi = xMajor ? ex2_ : ey2_;
  const long long minLo = xMajor ? ey1_ : ex1_, minHi = xMajor ? ey2_ : ex2_;
  const int phase = stylePhase_;
  // A line of smaj steps covers smaj + 1 pixels: after 10 steps from phase 0 the next line starts
  // at phase 11. This comes before the clip test so that hidden lines advance the pattern as well.
  stylePhase_ = static_cast<int>((phase + smaj + 1) % 16);
  if (ex1_ > ex2_ || ey1_ > ey2_) return;

  // Only the steps that can fall inside the clip are walked; the mask bit
  // and the minor offset of step i are computed directly, so skipping the
  // outside part changes nothing.
  long long iLo = 0, iHi = smaj;
  if (majDir > 0) {
    iLo = std::max(iLo, majLo - maj0);
    iHi = std::min(iHi, majHi - maj0);
  } else {
    // Going towards lower coordinates the bounds swap roles: from 100 leftwards with a clip of
    // 0..50, only steps 50 to 100 are kept.
    iLo = std::max(iLo, maj0 - majHi);
    iHi = std::min(iHi, maj0 - majLo);
  }
  // Minor offset m(i) = round(i * smin / smaj), halves up; monotone in i.
  if (smin > 0) {
    const long long mLo = minDir > 0 ? minLo - min0 : min0 - minHi;
    const long long mHi = minDir > 0 ? minHi - min0 : min0 - minLo;
    // Turns the range of m back into steps, widened on both sides so that rounding cannot lose a
    // visible pixel; inClip in the loop drops the surplus. With smaj = 10, smin = 5 and mLo = 3
    // the walk starts at step 3, while m first reaches 3 at step 5. A straight line has smin = 0
    // and skips this, which also avoids the division by zero.
    iLo = std::max(iLo, (mLo - 1) * smaj / smin - 1);
    iHi = std::min(iHi, (mHi + 1) * smaj / smin + 1);
  }
  for (long long i = iLo; i <= iHi; ++i) {
    // The mask's highest bit belongs to the first pixel, so 0xFF00 draws eight pixels and then
    // skips eight.
    if (((style_ >> (15 - (phase + i) % 16)) & 1) == 0) continue;
    const long long m = smaj == 0 ? 0 : (2 * i * smin + smaj) / (2 * smaj);
    const long long a = maj0 + majDir * i, b = min0 + minDir * m;
    const long long ax = xMajor ? a : b, ay = xMajor ? b : a;
    // Tested in 64 bits before the values are narrowed to int.
    if (inClip(ax, ay)) plot(static_cast<int>(ax), static_cast<int>(ay));
  }
}

// Takes absolute pixels, both ends included, and does no clipping: a non-empty area must already
// lie inside the image.
void Raster::fillAbs(int x1, int y1, int x2, int y2, int c) {
  for (int y = y1; y <= y2; ++y)
    std::fill_n(px_.begin() + static_cast<std::ptrdiff_t>(y) * w_ + x1, x2 - x1 + 1,
                static_cast<std::uint8_t>(c));
  if (x1 <= x2 && y1 <= y2) ++gen_;
}

void Raster::rectangle(bool fill, int x1, int y1, int x2, int y2) {
  const long long ax1 = vx1_ + clampPixel(std::min(x1, x2)),
                  ax2 = vx1_ + clampPixel(std::max(x1, x2));
  const long long ay1 = vy1_ + clampPixel(std::min(y1, y2)),
                  ay2 = vy1_ + clampPixel(std::max(y1, y2));
  const int l = static_cast<int>(std::max<long long>(ax1, ex1_));
  const int r = static_cast<int>(std::min<long long>(ax2, ex2_));
  const int t = static_cast<int>(std::max<long long>(ay1, ey1_));
  const int b = static_cast<int>(std::min<long long>(ay2, ey2_));
  if (l > r || t > b) return;
  if (fill) {
    fillAbs(l, t, r, b, colour_);
    return;
  }
  // Each side is drawn only if its true place lies inside the clip; otherwise a cut rectangle
  // would get a false border along the clip's edge. With a clip of 0..99 and x from 50 to 150, top
  // and bottom run 50..99, the left side is drawn and the right one is not. The line style does
  // not apply here.
  if (ay1 >= ey1_) fillAbs(l, static_cast<int>(ay1), r, static_cast<int>(ay1), colour_);
  if (ay2 <= ey2_) fillAbs(l, static_cast<int>(ay2), r, static_cast<int>(ay2), colour_);
  if (ax1 >= ex1_) fillAbs(static_cast<int>(ax1), t, static_cast<int>(ax1), b, colour_);
  if (ax2 <= ex2_) fillAbs(static_cast<int>(ax2), t, static_cast<int>(ax2), b, colour_);
}

// ---- single pixels ---------------------------------------------------------

int Raster::getPixel(double x, double y) const {
  int px, py;
  toPixel(x, y, px, py);
  return getPixelAt(px, py);
}

int Raster::setPixel(double x, double y) {
  int px, py;
  toPixel(x, y, px, py);
  return setPixelAt(px, py);
}

int Raster::getPixelAt(int px, int py) const {
  const long long ax = vx1_ + clampPixel(px), ay = vy1_ + clampPixel(py);
  // -1 marks a point outside the effective clip and cannot be mistaken for a colour. setPixelAt
  // relies on it to decide whether to write.
  if (!inClip(ax, ay)) return -1;
  return px_[static_cast<std::size_t>(ay) * w_ + static_cast<std::size_t>(ax)];
}

int Raster::setPixelAt(int px, int py) {
  const int old = getPixelAt(px, py);
  if (old >= 0)
    plot(static_cast<int>(vx1_ + clampPixel(px)), static_cast<int>(vy1_ + clampPixel(py)));
  return old;
}

// ---- fonts and text --------------------------------------------------------

bool Raster::selectFont(std::string_view option) {
  // Option strings may name a typeface in quotes (t'...'); only the part
  // outside quotes selects the font.
  bool quoted = false;
  for (std::size_t i = 0; i < option.size(); ++i) {
    const char c = option[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    // The first n11 or n12 outside quotes wins: t'abc n12'n11 selects font 11. If none is found,
    // the font stays as it was.
    if (quoted || (c != 'n' && c != 'N') || i + 2 >= option.size()) continue;
    if (option[i + 1] == '1' && (option[i + 2] == '1' || option[i + 2] == '2')) {
      font_ = option[i + 2] == '1' ? 11 : 12;
      return true;
    }
  }
  return false;
}

FontMetrics Raster::fontMetrics() const {
  if (glyphs_ == nullptr) return FontMetrics{};
  return glyphs_->metrics(font_);
}

int Raster::textWidth(std::string_view text) const {
  if (glyphs_ == nullptr) return 0;
  int w = 0;
  // The cast keeps characters above 127 from becoming negative glyph numbers.
  for (const char c : text) w += glyphs_->glyph(font_, static_cast<unsigned char>(c)).advance;
  return w;
}

bool Raster::inkSpan(std::string_view text, int& left, int& right) const {
  if (glyphs_ == nullptr) return false;
  int pen = 0;
  bool any = false;
  for (const char c : text) {
    const Glyph& g = glyphs_->glyph(font_, static_cast<unsigned char>(c));
    if (g.width > 0) {
      // left comes from the first glyph with ink and right from the last, so blanks at either end
      // do not count. Two glyphs with advance 8, left 1 and width 6 give 1 and 8 + 1 + 6 - 1 = 14.
      // Without ink the function returns false and leaves both untouched.
      if (!any) left = pen + g.left;
      right = pen + g.left + g.width - 1;
      any = true;
    }
    pen += g.advance;
  }
  return any;
}

void Raster::setTextDirection(int dx, int dy) {
  // A zero vector has no direction and is ignored. Otherwise only the signs count, leaving eight
  // directions: (5, -3) becomes (1, -1), to the right and down, as positive dy points up.
  if (dx == 0 && dy == 0) return;
  dirx_ = sign(dx);
  diry_ = sign(dy);
}

void Raster::stampGlyph(const Glyph& g, double penx, double peny, int dx, int dy, int c,
                        const PixelRect& limit) {
  // A blank glyph, or one whose mask does not match its size, draws nothing; the match keeps the
  // mask index below in range.
  if (g.width <= 0 || g.height <= 0 ||
      g.mask.size() != static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height))
    return;
  // Unit vectors in window pixels (y down): d along the line, n down the
  // glyph; a glyph point (u, v) relative to the pen lands at pen + u d + v n.
  const double k = (dx != 0 && dy != 0) ? std::sqrt(0.5) : 1.0;
  // For text running up, dx = 0 and dy = 1 give d = (0, -1) and n = (1, 0), so the glyph's
  // downward side faces right. Diagonals are scaled by the root of one half to keep both vectors
  // at length 1.
  const double dX = dx * k, dY = -dy * k, nX = dy * k, nY = dx * k;
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const double u : {double(g.left), double(g.left + g.width)})
    for (const double v : {double(g.top), double(g.top + g.height)}) {
      const double X = penx + u * dX + v * nX, Y = peny + u * dY + v * nY;
      minX = std::min(minX, X);
      maxX = std::max(maxX, X);
      minY = std::min(minY, Y);
      maxY = std::max(maxY, Y);
    }
  // The pen runs along a text that may start far outside; keep the box in
  // the limit before converting to int.
  const double x1 = std::max<double>(std::floor(minX), limit.x1);
  const double x2 = std::min<double>(std::ceil(maxX) - 1, limit.x2);
  const double y1 = std::max<double>(std::floor(minY), limit.y1);
  const double y2 = std::min<double>(std::ceil(maxY) - 1, limit.y2);
  if (!(x1 <= x2 && y1 <= y2)) return;
  bool drawn = false;
  // Walks the target pixels and looks each one up in the mask, so turned glyphs get no holes. The
  // limit must lie inside the image, as the write has no other bounds check.
  for (int Y = static_cast<int>(y1); Y <= static_cast<int>(y2); ++Y)
    for (int X = static_cast<int>(x1); X <= static_cast<int>(x2); ++X) {
      // Sample the mask at the pixel's centre turned back into the glyph.
      const double rx = X + 0.5 - penx, ry = Y + 0.5 - peny;
      // d and n are perpendicular unit vectors, so two dot products undo the rotation.
      const double u = rx * dX + ry * dY, v = rx * nX + ry * nY;
      const double fi = std::floor(u - g.left), fj = std::floor(v - g.top);
      if (fi < 0 || fj < 0 || fi >= g.width || fj >= g.height) continue;
      const std::size_t idx = static_cast<std::size_t>(fj) * g.width + static_cast<std::size_t>(fi);
      if (g.mask[idx] == 0) continue;
      px_[static_cast<std::size_t>(Y) * w_ + X] = static_cast<std::uint8_t>(c);
      drawn = true;
    }
  if (drawn) ++gen_;
}

void Raster::drawText(std::string_view text) {
  if (glyphs_ == nullptr || ex1_ > ex2_ || ey1_ > ey2_) return;
  const PixelRect limit{ex1_, ey1_, ex2_, ey2_};
  const double k = (dirx_ != 0 && diry_ != 0) ? std::sqrt(0.5) : 1.0;
  const double startX = static_cast<double>(vx1_) + posx_,
               startY = static_cast<double>(vy1_) + posy_;
  double run = 0;  // pen distance along the line
  for (const char c : text) {
    const Glyph& g = glyphs_->glyph(font_, static_cast<unsigned char>(c));
    // The pen is computed from the total distance each time. On a diagonal an advance of 8 moves
    // it about 5.66 pixels each way. The stored drawing position does not change.
    stampGlyph(g, startX + run * dirx_ * k, startY - run * diry_ * k, dirx_, diry_, colour_, limit);
    run += g.advance;
  }
}

// ---- text window -----------------------------------------------------------

void Raster::resetTextWindow() {
  // Whole cells only, but at least one, even when the image is smaller than a cell.
  setTextWindow(1, 1, std::max(1, h_ / kCellHeight), std::max(1, w_ / kCellWidth));
}

void Raster::setTextWindow(int r1, int c1, int r2, int c2) {
  // Cells are kept where their pixels still fit in an int.
  const int maxRow = kPixelLimit / kCellHeight, maxCol = kPixelLimit / kCellWidth;
  tr1_ = std::clamp(std::min(r1, r2), 1, maxRow);
  tr2_ = std::clamp(std::max(r1, r2), 1, maxRow);
  tc1_ = std::clamp(std::min(c1, c2), 1, maxCol);
  tc2_ = std::clamp(std::max(c1, c2), 1, maxCol);
  // The cursor counts from 1 inside the text window, so every new window starts at its own top
  // left cell.
  trow_ = tcol_ = 1;
}

void Raster::setTextPosition(int row, int col) {
  trow_ = std::clamp(row, 1, tr2_ - tr1_ + 1);
  tcol_ = std::clamp(col, 1, tc2_ - tc1_ + 1);
}

void Raster::setTextColour(int c) {
  if (validColour(c)) textColour_ = c;
}

void Raster::setBackground(int c) {
  if (validColour(c)) background_ = c;
}

void Raster::newTextLine() {
  tcol_ = 1;
  if (trow_ < tr2_ - tr1_ + 1)
    ++trow_;
  else
    scrollText(1);
}

void Raster::outText(std::string_view text) {
  const int cols = tc2_ - tc1_ + 1;
  for (const char ch : text) {
    if (ch == '\n') {
      newTextLine();
      continue;
    }
    if (ch == '\r') {
      tcol_ = 1;
      continue;
    }
    // The wrap waits for the next character. A record that exactly fills the row therefore does
    // not scroll by itself, and a line break after it moves down one row, not two.
    if (tcol_ > cols) newTextLine();
    const int cx = (tc1_ - 1 + tcol_ - 1) * kCellWidth, cy = (tr1_ - 1 + trow_ - 1) * kCellHeight;
    ++tcol_;
    const PixelRect cell{std::max(cx, 0), std::max(cy, 0), std::min(cx + kCellWidth - 1, w_ - 1),
                         std::min(cy + kCellHeight - 1, h_ - 1)};
    // A cell wholly outside the image is skipped, but the cursor has already moved past it.
    if (cell.x1 > cell.x2 || cell.y1 > cell.y2) continue;
    fillAbs(cell.x1, cell.y1, cell.x2, cell.y2, background_);
    if (glyphs_ == nullptr) continue;
    // The cell font in a fixed cell: a narrow glyph is centred, a wide one
    // cut. Metrics first: a glyph reference is only sure to live until the
    // source is asked again.
    const int lineH = glyphs_->metrics(kCellFont).pixHeight;
    const Glyph& g = glyphs_->glyph(kCellFont, static_cast<unsigned char>(ch));
    const int offx = std::max(0, (kCellWidth - g.advance) / 2);
    const int offy = std::max(0, (kCellHeight - lineH) / 2);
    stampGlyph(g, cx + offx, cy + offy, 1, 0, textColour_, cell);
  }
}

// Positive counts move the text up, negative ones down; the cursor stays where it is. Only the
// part of the text window inside the image is touched.
void Raster::scrollText(int rows) {
  if (rows == 0) return;
  // The text window's pixels, as far as they lie in the window.
  const long long tx1 = static_cast<long long>(tc1_ - 1) * kCellWidth;
  const long long tx2 = static_cast<long long>(tc2_) * kCellWidth - 1;
  const long long ty1 = static_cast<long long>(tr1_ - 1) * kCellHeight;
  const long long ty2 = static_cast<long long>(tr2_) * kCellHeight - 1;
  const int x1 = static_cast<int>(std::max<long long>(tx1, 0));
  const int x2 = static_cast<int>(std::min<long long>(tx2, w_ - 1));
  const int y1 = static_cast<int>(std::max<long long>(ty1, 0));
  const int y2 = static_cast<int>(std::min<long long>(ty2, h_ - 1));
  if (x1 > x2 || y1 > y2) return;
  const long long shift = static_cast<long long>(rows) * kCellHeight;
  const auto row = [&](long long y) {
    return px_.begin() + static_cast<std::ptrdiff_t>(y) * w_ + x1;
  };
  const auto moveRow = [&](int y) {
    const long long src = y + shift;
    // A source row outside the visible text area is replaced by background, which fills the rows
    // left free by the move.
    if (src >= y1 && src <= y2)
      std::copy_n(row(src), x2 - x1 + 1, row(y));
    else
      std::fill_n(row(y), x2 - x1 + 1, static_cast<std::uint8_t>(background_));
  };
  // Up: fill from the top so every source row is read before it is
  // overwritten; down: from the bottom.
  if (shift > 0)
    for (int y = y1; y <= y2; ++y) moveRow(y);
  else
    for (int y = y2; y >= y1; --y) moveRow(y);
  ++gen_;
}

void Raster::clearTextWindow() {
  const int rows = tr2_ - tr1_ + 1;
  // A shift by the window's full height leaves no row with a source, so all of it becomes
  // background.
  scrollText(rows);
  trow_ = tcol_ = 1;
}

}  // namespace korb::plot
