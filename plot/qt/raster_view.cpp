/*
 * Translates key presses into integer codes, paints an indexed raster at a chosen zoom and keeps
 * that zoom fitted to the surrounding scroll area. GraphicsWindow owns the raster and lends it to
 * its RasterView as a plain pointer, so the pointer is cleared before the raster is replaced or
 * destroyed. New records and zoom changes end in refresh(), which schedules a repaint when the
 * raster's generation or the shown size differs, or when forced. paintEvent then wraps the
 * raster's bytes in a QImage and picks one of three drawing paths by zoom.
 */
#include "plot/qt/raster_view.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "plot/png.h"

namespace korb::plot {

std::vector<int> keyCodes(int qtKey, const QString& text) {
  struct Extended {
    int key, prefix, code;
  };
  static constexpr Extended kExtended[] = {
      {Qt::Key_Left, 224, 75},   {Qt::Key_Right, 224, 77},    {Qt::Key_Up, 224, 72},
      {Qt::Key_Down, 224, 80},   {Qt::Key_Home, 224, 71},     {Qt::Key_End, 224, 79},
      {Qt::Key_PageUp, 224, 73}, {Qt::Key_PageDown, 224, 81}, {Qt::Key_Insert, 224, 82},
      {Qt::Key_Delete, 224, 83}, {Qt::Key_F11, 224, 133},     {Qt::Key_F12, 224, 134},
  };
  for (const Extended& x : kExtended)
    if (x.key == qtKey) return {x.prefix, x.code};
  // Qt numbers F1 to F10 consecutively, so F3 gives 0 and then 59 + 2 = 61. F11 and F12 do not
  // continue this run and come from the table.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F10) return {0, 59 + (qtKey - Qt::Key_F1)};
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return {13};
    case Qt::Key_Escape:
      return {27};
    case Qt::Key_Backspace:
      return {8};
    case Qt::Key_Tab:
      return {9};
    default:
      break;
  }
  // A modifier alone has no text, and a character beyond 16 bits has two units; both give nothing.
  // A zero is dropped too, since 0 announces a function key.
  if (text.size() != 1) return {};
  const char16_t c = text.at(0).unicode();
  if (c == 0 || c > 255) return {};
  return {static_cast<int>(c)};
}

// ---------------------------------------------------------------- RasterView

RasterView::RasterView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background first, so paintEvent has to cover the damaged area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A pixel byte can index any of 256 entries; those from kColours on stay black.
  colours_.fill(qRgb(0, 0, 0), 256);
  const auto& pal = korb::plot::palette();  // not QWidget::palette()
  for (int i = 0; i < kColours; ++i) colours_[i] = qRgb(pal[i].r, pal[i].g, pal[i].b);
}

void RasterView::setRaster(const Raster* raster) {
  raster_ = raster;
  // Forced, because a new raster may have the same size and generation as the old one.
  refresh(true);
}

void RasterView::setZoom(double zoom) {
  zoom = std::clamp(zoom, 0.125, 16.0);
  // Within a hair of a whole number it is that number: sharp pixels.
  if (std::abs(zoom - std::round(zoom)) < 0.02 && zoom >= 0.98) zoom = std::round(zoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  refresh(true);
}

bool RasterView::sharp() const {
  return zoom_ == std::round(zoom_) && zoom_ >= 1;
}

QSize RasterView::shown() const {
  if (!raster_) return QSize(0, 0);
  // At least one pixel each way: 3 raster pixels at zoom 0.125 would round to 0.
  return QSize(std::max(1, static_cast<int>(std::lround(raster_->width() * zoom_))),
               std::max(1, static_cast<int>(std::lround(raster_->height() * zoom_))));
}

void RasterView::refresh(bool force) {
  const QSize want = shown();
  const bool resized = size() != want;
  if (resized) setFixedSize(want);
  const std::uint64_t gen = raster_ ? raster_->generation() : 0;
  if (force || resized || gen != shownGeneration_) {
    shownGeneration_ = gen;
    update();
  }
}

QSize RasterView::sizeHint() const {
  return shown();
}

void RasterView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (!raster_) {
    p.fillRect(e->rect(), Qt::black);
    return;
  }
  // The raster's own bytes, wrapped: nothing is copied until painted.
  QImage img(raster_->pixels().data(), raster_->width(), raster_->height(), raster_->width(),
             QImage::Format_Indexed8);
  img.setColorTable(colours_);
  if (zoom_ == 1) {
    const QRect r = e->rect() & img.rect();
    p.drawImage(r.topLeft(), img, r);
  } else if (sharp()) {
    // Only the raster pixels under the damaged area, each drawn as a
    // zoom x zoom block.
    const int z = static_cast<int>(zoom_);
    // The + 2 makes up for both divisions rounding down. With z = 3 and damage over 10..14, the
    // source starts at 3 and is 5 / 3 + 2 = 3 wide, which covers the needed pixels 3 and 4.
    const QRect src = QRect(e->rect().left() / z, e->rect().top() / z, e->rect().width() / z + 2,
                            e->rect().height() / z + 2) &
                      img.rect();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(src.topLeft() * z, src.size() * z), img, src);
  } else {
    // Between whole factors nearest neighbour would make strokes uneven;
    // the picture is resampled smoothly instead.
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Smoothing has to blend colours, not palette indexes, so the picture is expanded to RGB
    // first.
    p.drawImage(QRect(QPoint(0, 0), size()), img.convertToFormat(QImage::Format_RGB32));
  }
  // The raster may have changed since the refresh that asked for this paint; noting its present
  // generation saves a second repaint.
  shownGeneration_ = raster_->generation();
}

void RasterView::keyPressEvent(QKeyEvent* e) {
  e->accept();  // arrows move the program's cursor, not the scroll bars
  std::vector<int> codes = keyCodes(e->key(), e->text());
  if (!codes.empty() && onKeys_) onKeys_(codes);
}

bool RasterView::focusNextPrevChild(bool) {
  return false;  // Tab is a key for the program
}

void RasterView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* save = menu.addAction(tr("Save picture as PNG..."), this, &RasterView::savePicture);
  save->setEnabled(raster_ != nullptr);
  menu.exec(e->globalPos());
}

void RasterView::savePicture() {
  if (!raster_) return;
  QString name = pictureName_.trimmed();
  // Anything but letters, digits, - and _ becomes _, so "Run 3: x/y" suggests Run_3__x_y.
  for (QChar& c : name)
    if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_')) c = '_';
  if (name.isEmpty()) name = QStringLiteral("picture");
  QString path = QFileDialog::getSaveFileName(this, tr("Save picture as PNG"), name + ".png",
                                              tr("PNG images (*.png)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  std::string why;
  if (!writePng(*raster_, path.toStdString(), &why))
    QMessageBox::warning(this, tr("Save picture"), QString::fromStdString(why));
}

// ---------------------------------------------------------------- GraphicsWindow

GraphicsWindow::GraphicsWindow(QWidget* parent) : QScrollArea(parent), view_(new RasterView) {
  setWidget(view_);
  setWidgetResizable(false);
  setAlignment(Qt::AlignCenter);
  // The picture is fitted, so there is nothing to scroll. Snapping to a whole factor can overrun
  // the room slightly: 640 pixels at 1.985 need 1270, at 2 they need 1280.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setBackgroundRole(QPalette::Dark);
  setFocusProxy(view_);
}

GraphicsWindow::~GraphicsWindow() {
  view_->setRaster(nullptr);  // the view goes with the scroll area, after the raster
}

void GraphicsWindow::setRaster(std::unique_ptr<Raster> raster) {
  // The view must let go first, as the assignment below destroys the old raster.
  view_->setRaster(nullptr);
  raster_ = std::move(raster);
  lineOpen_ = false;
  view_->setRaster(raster_.get());
  fitZoom();
}

void GraphicsWindow::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  fitZoom();
}

void GraphicsWindow::fitZoom() {
  if (!raster_ || raster_->width() <= 0 || raster_->height() <= 0) return;
  const QSize room = maximumViewportSize();
  // The smaller ratio keeps the whole picture visible. A 640 x 480 raster in a room of 1280 x 720
  // gives 2 and 1.5, so it is shown at 1.5 as 960 x 720.
  view_->setZoom(std::min(static_cast<double>(room.width()) / raster_->width(),
                          static_cast<double>(room.height()) / raster_->height()));
}

QSize GraphicsWindow::naturalSize() const {
  const int f = 2 * frameWidth();
  return raster_ ? QSize(raster_->width() + f, raster_->height() + f) : QSize(0, 0);
}

void GraphicsWindow::writeRecord(std::string_view record) {
  if (!raster_) return;
  if (lineOpen_) raster_->outText("\n");
  raster_->outText(record);
  lineOpen_ = true;
  view_->refresh();
}

}  // namespace korb::plot
