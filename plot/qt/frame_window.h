// The frame window: menu bar and the MDI area holding the child windows.
// Closing it ends the program, which the platform decides; the frame only
// reports it.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <functional>

class QMdiArea;

namespace korb::plot {

class FrameWindow : public QMainWindow {
 public:
  FrameWindow();

  QMdiArea* mdiArea() const { return mdi_; }
  void setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }
  // Called once when the window system first activates the frame, when
  // its decoration sizes are known.
  void setFirstActivationHandler(std::function<void()> handler) {
    onFirstActivation_ = std::move(handler);
  }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  QMdiArea* mdi_;
  std::function<void()> onClose_;
  std::function<void()> onFirstActivation_;
};

// A child window. While its unit is open the program may still write or
// draw into it, so the user cannot close it; once the unit is closed with
// its window kept, it closes like any window (and is freed).
class UnitSubWindow : public QMdiSubWindow {
 public:
  explicit UnitSubWindow(QWidget* content);
  void setClosable(bool on) { closable_ = on; }
  bool closable() const { return closable_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool closable_ = false;
};

}  // namespace korb::plot
