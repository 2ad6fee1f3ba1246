// A test's user: steps that run in order from timers while the code under
// test waits in its nested event loops. A step runs once its condition
// holds; when a step does not come in time, the timeout handler ends the
// waiting program so the test fails instead of hanging.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QPushButton;
class QWidget;

namespace korb::plot::testing {

class UiSteps {
 public:
  using Ready = std::function<bool()>;
  using Act = std::function<void()>;

  explicit UiSteps(std::function<void()> onTimeout, int timeoutMs = 10000);

  UiSteps& when(Ready ready, Act act);
  UiSteps& then(Act act);
  // Starts the timers; the steps run while the caller waits.
  void start();
  bool finished() const { return next_ == steps_.size(); }
  bool timedOut() const { return timedOut_; }

 private:
  void schedule();
  void tick();

  QObject context_;  // pending ticks die with the steps
  std::vector<std::pair<Ready, Act>> steps_;
  std::size_t next_ = 0;
  QElapsedTimer clock_;
  int timeoutMs_;
  std::function<void()> onTimeout_;
  bool timedOut_ = false;
};

// The modal window on top (a dialog or a message box), or null.
QWidget* modalWindow();
// A push button of `root` with exactly this text, or null.
QPushButton* buttonWithText(QWidget* root, const QString& text);
// Types the text into the widget, key by key, then Enter.
void typeLine(QWidget* widget, const QString& text);

}  // namespace korb::plot::testing
