/*
 * Passes the frame's close and first activation on to handlers, and makes a child window refuse to
 * close until it is marked closable.
 */
#include "plot/qt/frame_window.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace korb::plot {

FrameWindow::FrameWindow() : mdi_(new QMdiArea) {
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
}

void FrameWindow::closeEvent(QCloseEvent* e) {
  e->accept();
  if (onClose_) onClose_();
}

bool FrameWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && onFirstActivation_) {
    // Emptied before the call, so an activation arriving while the handler runs cannot start it
    // again.
    auto handler = std::move(onFirstActivation_);
    onFirstActivation_ = nullptr;
    handler();
  }
  return QMainWindow::event(e);
}

UnitSubWindow::UnitSubWindow(QWidget* content) {
  setWidget(content);
  // An accepted close frees the window together with its content.
  setAttribute(Qt::WA_DeleteOnClose);
}

void UnitSubWindow::closeEvent(QCloseEvent* e) {
  if (!closable_) {
    e->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(e);
}

}  // namespace korb::plot
