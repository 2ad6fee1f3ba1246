#include "plot/qt/dialog_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korb::plot {

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// A one-line caption wider than its control would wrap out of sight or be
// cut: it takes the condensed face, then smaller sizes, until it fits.
void fitCaption(QWidget* w, const QString& text, const QFont& base) {
  QFont f = base;
  w->setFont(f);
  const int room = w->width() - 2;
  if (text.isEmpty() || QFontMetrics(f).lineSpacing() * 2 <= w->height()) return;
  if (QFontMetrics(f).horizontalAdvance(text) <= room) return;
  f.setStretch(QFont::SemiCondensed);
  for (int px = base.pixelSize(); px >= 8; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(text) <= room) break;
  }
  w->setFont(f);
}

// Leading blanks or a run of blanks inside the text: columns.
bool showsColumns(const QString& text) {
  const QString t = text.trimmed();
  return !t.isEmpty() && (text.startsWith(QLatin1Char(' ')) || t.contains(QStringLiteral("  ")));
}

QFont monoFont(const QFont& base) {
  QFont f(QStringLiteral("DejaVu Sans Mono"));
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  f.setPixelSize(base.pixelSize());
  return f;
}

}  // namespace

QRect DialogWindow::toPixels(int x, int y, int w, int h) {
  return QRect(dluToPixelsX(x), dluToPixelsY(y), dluToPixelsX(w), dluToPixelsY(h));
}

DialogWindow::DialogWindow(Dialog& dialog, Runner runner, QWidget* parent)
    : QDialog(parent), dialog_(dialog), runner_(std::move(runner)) {
  setModal(true);
  setWindowTitle(qs(dialog_.caption()));
  // Dialog units assume a font with characters about 6 by 13 pixels.
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(11);
  setFont(f);
  build();
  refresh();
}

void DialogWindow::build() {
  const DialogDef& def = dialog_.def();
  setFixedSize(toPixels(0, 0, def.w, def.h).size());
  for (const ControlDef& c : def.controls) {
    QWidget* w = nullptr;
    switch (c.type) {
      case ControlType::Text: {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = label;
        break;
      }
      case ControlType::Button:
      case ControlType::DefaultButton: {
        auto* button = new QPushButton(this);
        const bool isDefault = c.type == ControlType::DefaultButton;
        // Every button presses itself on Enter when it has the focus; the
        // default button answers Enter from elsewhere (an edit field).
        button->setAutoDefault(true);
        button->setDefault(isDefault);
        const int id = c.id;
        connect(button, &QPushButton::clicked, this, [this, id] { press(id); });
        w = button;
        break;
      }
      case ControlType::Edit:
        w = new QLineEdit(this);
        break;
      case ControlType::Group:
        w = new QGroupBox(this);
        break;
      case ControlType::Bitmap: {
        // No pictures are shipped; a frame keeps the layout's place.
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Box | QFrame::Sunken);
        w = label;
        break;
      }
    }
    w->setGeometry(toPixels(c.x, c.y, c.w, c.h));
    w->setObjectName(QStringLiteral("control%1").arg(c.id));
    widgets_.push_back(w);
    ++idCount_[c.id];
  }
  // Group frames lie under the controls they hold.
  for (std::size_t i = 0; i < def.controls.size(); ++i)
    if (def.controls[i].type == ControlType::Group) widgets_[i]->lower();
  // Tab walks the controls as they are laid out: row by row (controls whose
  // tops lie within half a line count as one row), left to right.
  std::vector<QWidget*> order;
  for (QWidget* w : widgets_)
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
  const int row = toPixels(0, 0, 0, 4).height();
  std::stable_sort(order.begin(), order.end(), [row](QWidget* a, QWidget* b) {
    const int ra = a->y() / std::max(row, 1), rb = b->y() / std::max(row, 1);
    return ra != rb ? ra < rb : a->x() < b->x();
  });
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

QWidget* DialogWindow::control(int id) const {
  const auto& controls = dialog_.def().controls;
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].id == id) return widgets_[i];
  return nullptr;
}

void DialogWindow::refresh() {
  const auto& controls = dialog_.def().controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlDef& c = controls[i];
    QWidget* w = widgets_[i];
    const QString text = qs(idCount_.at(c.id) == 1 ? dialog_.text(c.id) : c.text);
    switch (c.type) {
      case ControlType::Text: {
        static_cast<QLabel*>(w)->setText(text);
        // A text laid out in columns (a file layout, an example) keeps its
        // columns in the monospaced face.
        fitCaption(w, text, showsColumns(text) ? monoFont(font()) : font());
        break;
      }
      case ControlType::Button:
      case ControlType::DefaultButton:
        static_cast<QPushButton*>(w)->setText(text);
        break;
      case ControlType::Edit: {
        auto* edit = static_cast<QLineEdit*>(w);
        if (edit->text() != text) edit->setText(text);  // keeps the cursor while typing
        break;
      }
      case ControlType::Group:
        static_cast<QGroupBox*>(w)->setTitle(text);
        break;
      case ControlType::Bitmap:
        break;
    }
    w->setEnabled(dialog_.enabled(c.id));
  }
}

void DialogWindow::storeEdits() {
  const auto& controls = dialog_.def().controls;
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].type == ControlType::Edit) {
      const std::string typed = static_cast<QLineEdit*>(widgets_[i])->text().toStdString();
      if (typed != dialog_.text(controls[i].id)) dialog_.setText(controls[i].id, typed);
    }
}

void DialogWindow::hideIfEnded() {
  if (dialog_.ended() && isVisible()) done(dialog_.exitValue());
}

void DialogWindow::press(int id) {
  storeEdits();
  runner_([this, id] { dialog_.press(id); });
  refresh();
  hideIfEnded();
  if (onChange_) onChange_();
}

void DialogWindow::reject() {
  storeEdits();
  runner_([this] { dialog_.close(); });
  refresh();
  hideIfEnded();  // a routine that keeps the dialog open keeps it on screen
  if (onChange_) onChange_();
}

void DialogWindow::accept() {}

}  // namespace korb::plot
