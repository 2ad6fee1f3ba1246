// A text window that works like a console: records are appended line by
// line, a prompt leaves its line open, and while input is accepted the
// user's typing continues the last line until Enter hands it over. Child
// text windows use it without input.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace korb::plot {

class ConsoleWidget : public QPlainTextEdit {
 public:
  explicit ConsoleWidget(QWidget* parent = nullptr);

  // A whole record: continues an open prompt line, then ends the line.
  void writeRecord(std::string_view record);
  // Text that leaves its line open for the typed answer.
  void writePrompt(std::string_view text);

  // Whether typed input is taken now (a read is waiting for it). Keys typed
  // while nothing is read are ignored, not stored.
  void setAccepting(bool on);
  bool accepting() const { return accepting_; }
  // What has been typed on the open line and not yet entered.
  const QString& pendingInput() const { return input_; }
  // Called with the typed line when Enter is pressed while accepting.
  void setLineHandler(std::function<void(const std::string&)> handler) {
    onLine_ = std::move(handler);
  }

  // Called when the user types while no input is taken.
  void setIdleKeyHandler(std::function<void()> handler) { onIdleKey_ = std::move(handler); }

  // Scrolls to the last line and keeps it in view from then on.
  void showEnd();

  // The monospaced font of all text windows.
  static QFont textFont();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  // Typing is kept at the end of the document; a record written while the
  // user is half-way through a line is put before the typed text.
  void withInputLifted(const std::function<void(QTextCursor&)>& edit);
  void type(const QString& text);
  void enter();
  void scrollToEnd();

  QString input_;
  bool accepting_ = false;
  bool atEnd_ = true;
  std::function<void(const std::string&)> onLine_;
  std::function<void()> onIdleKey_;
};

}  // namespace korb::plot
