#include "plot/qt/console_widget.h"

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace korb::plot {

namespace {

QString fromRecord(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isPrint() && !c.isSurrogate()) return false;
  return true;
}

}  // namespace

ConsoleWidget::ConsoleWidget(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(textFont());
  setUndoRedoEnabled(false);
  setAcceptDrops(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);  // records keep their columns
  setMaximumBlockCount(20000);
  setFocusPolicy(Qt::StrongFocus);
  setCursorWidth(0);
  // The last line holds the pending question: while the view shows the end
  // it keeps showing it, whatever changes the room (a horizontal scroll bar
  // that appears, a resize by Tile or Cascade, a record written).
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this,
          [this, bar](int v) { atEnd_ = v >= bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
    if (atEnd_) bar->setValue(max);
  });
}

void ConsoleWidget::showEnd() {
  atEnd_ = true;
  scrollToEnd();
}

void ConsoleWidget::resizeEvent(QResizeEvent* e) {
  const bool wasAtEnd = atEnd_;
  QPlainTextEdit::resizeEvent(e);
  if (wasAtEnd) showEnd();
}

bool ConsoleWidget::event(QEvent* e) {
  // A key with Alt opens a menu by its access key (or is some other
  // shortcut); the editor must not claim it as typing.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->modifiers() & Qt::AltModifier) {
      e->ignore();
      return false;
    }
  }
  return QPlainTextEdit::event(e);
}

QFont ConsoleWidget::textFont() {
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(13);  // an advance of 8 pixels: the 8x16 cells of placements
  return f;
}

void ConsoleWidget::withInputLifted(const std::function<void(QTextCursor&)>& edit) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  if (!input_.isEmpty()) {
    const int end = c.position();
    c.setPosition(end - static_cast<int>(input_.size()), QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  edit(c);
  if (!input_.isEmpty()) c.insertText(input_);
  scrollToEnd();
}

void ConsoleWidget::writeRecord(std::string_view record) {
  const QString text = fromRecord(record);
  withInputLifted([&](QTextCursor& c) {
    c.insertText(text);
    c.insertBlock();
  });
}

void ConsoleWidget::writePrompt(std::string_view text) {
  const QString t = fromRecord(text);
  withInputLifted([&](QTextCursor& c) { c.insertText(t); });
}

void ConsoleWidget::setAccepting(bool on) {
  accepting_ = on;
  setCursorWidth(on ? 2 : 0);
  if (on) scrollToEnd();
}

void ConsoleWidget::scrollToEnd() {
  moveCursor(QTextCursor::End);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // The start of the lines stays in view unless the typing runs beyond the
  // window's width.
  horizontalScrollBar()->setValue(0);
  if (cursorRect().right() >= viewport()->width()) ensureCursorVisible();
}

void ConsoleWidget::type(const QString& text) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.insertText(text);
  input_ += text;
  scrollToEnd();
}

void ConsoleWidget::enter() {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.insertBlock();
  const std::string line = input_.toUtf8().toStdString();
  input_.clear();
  scrollToEnd();
  if (onLine_) onLine_(line);
}

void ConsoleWidget::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::AltModifier) {
    e->ignore();  // the menu bar's, never typing
    return;
  }
  e->accept();
  if (e->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (e->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  if (e->matches(QKeySequence::Paste)) {
    if (accepting_) paste();
    return;
  }
  QScrollBar* bar = verticalScrollBar();
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  switch (e->key()) {
    case Qt::Key_PageUp:
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      return;
    case Qt::Key_PageDown:
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      return;
    case Qt::Key_Up:
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      return;
    case Qt::Key_Down:
      bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      return;
    case Qt::Key_Home:
      if (ctrl) bar->triggerAction(QAbstractSlider::SliderToMinimum);
      return;
    case Qt::Key_End:
      if (ctrl) bar->triggerAction(QAbstractSlider::SliderToMaximum);
      return;
    default:
      break;
  }
  if (!accepting_) {
    // Typing that nothing reads: tell the platform, which knows whether some
    // other window is waiting for it.
    const bool typing = printable(e->text()) || e->key() == Qt::Key_Return ||
                        e->key() == Qt::Key_Enter;
    if (typing && onIdleKey_) onIdleKey_();
    return;
  }
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      enter();
      return;
    case Qt::Key_Backspace:
      if (!input_.isEmpty()) {
        const int n = input_.size() >= 2 && input_.back().isLowSurrogate() ? 2 : 1;
        withInputLifted([this, n](QTextCursor&) { input_.chop(n); });
      }
      return;
    case Qt::Key_Escape:
      withInputLifted([this](QTextCursor&) { input_.clear(); });
      return;
    default:
      break;
  }
  if ((e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) != 0) return;
  if (printable(e->text())) type(e->text());
}

void ConsoleWidget::inputMethodEvent(QInputMethodEvent* e) {
  if (accepting_ && printable(e->commitString())) type(e->commitString());
  e->accept();
}

bool ConsoleWidget::canInsertFromMimeData(const QMimeData* source) const {
  return accepting_ && source->hasText();
}

void ConsoleWidget::insertFromMimeData(const QMimeData* source) {
  if (!accepting_ || !source->hasText()) return;
  // One line at a time: a pasted line break counts as Enter, and whatever
  // follows it would answer a question not yet asked, so it is dropped.
  QString text = source->text();
  const qsizetype nl = text.indexOf(QLatin1Char('\n'));
  const bool complete = nl >= 0;
  if (complete) text.truncate(nl);
  text.remove(QLatin1Char('\r'));
  QString clean;
  for (QChar c : text) clean += c == QLatin1Char('\t') ? QLatin1Char(' ') : c;
  if (printable(clean)) type(clean);
  if (complete) enter();
}

void ConsoleWidget::contextMenuEvent(QContextMenuEvent* e) {
  // The standard editor menu would offer Cut and Delete on the history.
  QMenu menu(this);
  QAction* copyAct = menu.addAction(tr("&Copy"), this, &QPlainTextEdit::copy);
  copyAct->setEnabled(textCursor().hasSelection());
  QAction* pasteAct = menu.addAction(tr("&Paste"), this, &QPlainTextEdit::paste);
  pasteAct->setEnabled(accepting_);
  menu.addSeparator();
  menu.addAction(tr("Select &All"), this, &QPlainTextEdit::selectAll);
  menu.exec(e->globalPos());
}

}  // namespace korb::plot
