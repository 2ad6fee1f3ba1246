#include "plot/fonts/qt_glyphs.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace korb::plot {

namespace {

struct Face {
  QFont font;
  FontMetrics metrics;
  std::unordered_map<char32_t, Glyph> cache;  // node-based: references stay valid
};

QFont makeFont(const QString& family, int pixels, int stretch) {
  QFont f(family);
  f.setPixelSize(pixels);
  // The condensed face shares its family name with the normal one; the
  // width class picks it.
  f.setStretch(stretch);
  f.setWeight(QFont::Normal);
  f.setStyle(QFont::StyleNormal);
  f.setKerning(false);  // the raster places glyph by glyph
  // Grey coverage only (no colour fringes), and no glyphs borrowed from
  // other fonts: the masks depend on this one file.
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias |
                                          QFont::NoFontMerging));
  // An explicit choice overrides the desktop's hinting settings, so the
  // same text comes out the same on every machine.
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

Glyph render(const QFont& font, char32_t ch) {
  Glyph g;
  if (ch < 32 || ch == 127) return g;
  const QString s = QString::fromUcs4(&ch, 1);
  const QFontMetrics fm(font);
  g.advance = fm.horizontalAdvance(s);

  // Room all round: italic-like overhangs and negative bearings stay inside.
  const int pad = font.pixelSize();
  const QRect box = fm.boundingRect(s);
  const int w = std::max({g.advance, box.right() + 1, 1}) + 2 * pad;
  const int h = fm.height() + 2 * pad;
  // Drawn onto transparent pixels, the alpha channel is the plain coverage
  // (Qt gamma-corrects text only over opaque pixels).
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPoint(pad, pad + fm.ascent()), s);
  }

  int x1 = w, y1 = h, x2 = -1, y2 = -1;
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (qAlpha(line[x]) < 128) continue;
      x1 = std::min(x1, x);
      x2 = std::max(x2, x);
      y1 = std::min(y1, y);
      y2 = std::max(y2, y);
    }
  }
  if (x2 < 0) return g;  // a blank
  g.width = x2 - x1 + 1;
  g.height = y2 - y1 + 1;
  g.left = x1 - pad;  // relative to the pen at the top of the text line
  g.top = y1 - pad;
  g.mask.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
  for (int y = 0; y < g.height; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y1 + y));
    for (int x = 0; x < g.width; ++x)
      g.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(g.width) +
             static_cast<std::size_t>(x)] = qAlpha(line[x1 + x]) >= 128 ? 1 : 0;
  }
  return g;
}

}  // namespace

struct QtGlyphs::Impl {
  int fontId = -1, monoId = -1;
  QString family;
  Face faces[3];  // font 11, font 12, the cell font

  Face& face(int font) { return faces[font == 12 ? 1 : font == kCellFont ? 2 : 0]; }
};

namespace {
constexpr const char* kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kCellPixels = 12;  // DejaVu Sans Mono advances 7 pixels: one 8-pixel cell
}  // namespace

QtGlyphs::QtGlyphs(const std::string& fontFile) : d_(std::make_unique<Impl>()) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
    throw std::logic_error("QtGlyphs needs a QGuiApplication; create it first");
  d_->fontId = QFontDatabase::addApplicationFont(QString::fromStdString(fontFile));
  const QStringList families =
      d_->fontId >= 0 ? QFontDatabase::applicationFontFamilies(d_->fontId) : QStringList();
  d_->family = families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first();
  const bool condensed =
      d_->fontId >= 0 && QString::fromStdString(fontFile).contains(QStringLiteral("Condensed"));
  d_->monoId = QFontDatabase::addApplicationFont(QString::fromLatin1(kMonoFile));
  const QStringList mono =
      d_->monoId >= 0 ? QFontDatabase::applicationFontFamilies(d_->monoId) : QStringList();
  for (int font : {11, 12, kCellFont}) {
    Face& f = d_->face(font);
    if (font == kCellFont)
      f.font = makeFont(mono.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : mono.first(),
                        kCellPixels, QFont::Unstretched);
    else
      f.font = makeFont(d_->family, pixelSize(font),
                        condensed ? QFont::SemiCondensed : QFont::Unstretched);
    const QFontMetrics fm(f.font);
    f.metrics.type = 1;
    f.metrics.ascent = fm.ascent();
    f.metrics.pixWidth = 0;  // proportional
    f.metrics.pixHeight = fm.height();
    f.metrics.avgWidth = fm.averageCharWidth();
  }
}

QtGlyphs::~QtGlyphs() {
  if (QCoreApplication::instance() != nullptr) {
    if (d_->fontId >= 0) QFontDatabase::removeApplicationFont(d_->fontId);
    if (d_->monoId >= 0) QFontDatabase::removeApplicationFont(d_->monoId);
  }
}

FontMetrics QtGlyphs::metrics(int font) {
  return d_->face(font).metrics;
}

const Glyph& QtGlyphs::glyph(int font, char32_t ch) {
  Face& f = d_->face(font);
  auto it = f.cache.find(ch);
  if (it == f.cache.end()) it = f.cache.emplace(ch, render(f.font, ch)).first;
  return it->second;
}

bool QtGlyphs::fromFile() const {
  return d_->fontId >= 0;
}

std::string QtGlyphs::family() const {
  return d_->family.toStdString();
}

}  // namespace korb::plot
