// A graphics window: the raster scaled to fit the window with its aspect
// ratio kept (sharp at whole-number factors, smoothed between them), the
// keys typed into it turned into the key codes the programs expect, and a
// context menu that saves the picture.
#pragma once

#include <QScrollArea>
#include <QString>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "plot/raster.h"

namespace korb::plot {

// Codes of a key press: an ordinary key gives its character code (Enter 13,
// Esc 27, Backspace 8, Tab 9); an extended key gives 224 and then its scan
// code (Left 75, Right 77, Up 72, Down 80, Home 71, End 79, PgUp 73,
// PgDn 81, Ins 82, Del 83, F11 133, F12 134); F1..F10 give 0 and then
// 59..68. Modifier keys alone and characters beyond 255 give nothing.
std::vector<int> keyCodes(int qtKey, const QString& text);

// Shows a raster at its own size and repaints it when it has changed.
class RasterView : public QWidget {
 public:
  explicit RasterView(QWidget* parent = nullptr);

  // The raster shown (not owned; null shows nothing). The view takes the
  // raster's size.
  void setRaster(const Raster* raster);
  const Raster* raster() const { return raster_; }
  // Repaints when the raster's generation or size changed since it was last
  // shown; force repaints anyway.
  void refresh(bool force = false);

  void setKeyHandler(std::function<void(const std::vector<int>&)> handler) {
    onKeys_ = std::move(handler);
  }
  // Title used to suggest a file name when the picture is saved.
  void setPictureName(const QString& name) { pictureName_ = name; }
  const QString& pictureName() const { return pictureName_; }
  // Each raster pixel is shown as zoom x zoom screen pixels: nearest
  // neighbour at whole factors, smoothed otherwise; saved pictures stay 1:1.
  void setZoom(double zoom);
  double zoom() const { return zoom_; }
  bool sharp() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void savePicture();

  const Raster* raster_ = nullptr;
  double zoom_ = 1;
  QSize shown() const;
  std::uint64_t shownGeneration_ = 0;
  QVector<QRgb> colours_;
  std::function<void(const std::vector<int>&)> onKeys_;
  QString pictureName_;
};

// The child window's content: the view in a scroll area, owning the raster
// so a window kept on screen after its unit closed still shows its picture.
class GraphicsWindow : public QScrollArea {
 public:
  explicit GraphicsWindow(QWidget* parent = nullptr);
  ~GraphicsWindow() override;

  RasterView* view() const { return view_; }
  // The window content's size that shows the picture 1:1.
  QSize naturalSize() const;
  Raster* raster() const { return raster_.get(); }
  // Replaces the raster (a new configuration).
  void setRaster(std::unique_ptr<Raster> raster);

  // A record written to the window's unit goes to the raster's text window;
  // the line break between records is written before the next record, so a
  // one-row text window keeps showing the last record.
  void writeRecord(std::string_view record);

 protected:
  // The picture follows the window's size, so a maximised graph fills the
  // screen.
  void resizeEvent(QResizeEvent* e) override;

 private:
  void fitZoom();

  RasterView* view_;
  std::unique_ptr<Raster> raster_;
  bool lineOpen_ = false;
};

}  // namespace korb::plot
