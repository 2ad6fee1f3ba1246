#include "ui_steps.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

namespace korb::plot::testing {

UiSteps::UiSteps(std::function<void()> onTimeout, int timeoutMs)
    : timeoutMs_(timeoutMs), onTimeout_(std::move(onTimeout)) {}

UiSteps& UiSteps::when(Ready ready, Act act) {
  steps_.emplace_back(std::move(ready), std::move(act));
  return *this;
}

UiSteps& UiSteps::then(Act act) {
  return when([] { return true; }, std::move(act));
}

void UiSteps::start() {
  clock_.start();
  schedule();
}

void UiSteps::schedule() {
  // A fresh timer for every tick: a step that blocks (it runs code that
  // waits) must not hold up the ticks of the steps after it.
  QTimer::singleShot(5, &context_, [this] { tick(); });
}

void UiSteps::tick() {
  if (finished() || timedOut_) return;
  if (clock_.elapsed() > timeoutMs_) {
    timedOut_ = true;
    if (onTimeout_) onTimeout_();
    return;
  }
  auto& [ready, act] = steps_[next_];
  if (!ready()) {
    schedule();
    return;
  }
  ++next_;
  schedule();
  act();
}

QWidget* modalWindow() {
  return QApplication::activeModalWidget();
}

QPushButton* buttonWithText(QWidget* root, const QString& text) {
  if (!root) return nullptr;
  for (QPushButton* b : root->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void typeLine(QWidget* widget, const QString& text) {
  QTest::keyClicks(widget, text);
  QTest::keyClick(widget, Qt::Key_Return);
}

}  // namespace korb::plot::testing
