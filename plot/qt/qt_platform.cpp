#include "plot/qt/qt_platform.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QEventLoop>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "plot/qt/console_widget.h"
#include "plot/qt/dialog_window.h"
#include "plot/qt/frame_window.h"
#include "plot/qt/raster_view.h"

namespace korb::plot {

namespace {

// Thrown out of a waiting call when the program is ending (Exit, the frame
// closed, a stop shown), to unwind the program's frames; the boundaries
// catch it without a word. Not a std::exception, so program code that
// handles its own errors lets it pass.
struct ProgramEnding {};

constexpr const char* kMonoFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The menu whose items stay usable while a command runs.
bool isHelpMenu(const QString& title) {
  QString t = title;
  t.remove(QLatin1Char('&'));
  return t.trimmed().compare(QStringLiteral("Help"), Qt::CaseInsensitive) == 0;
}

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace

struct QtPlatform::Waiter {
  QEventLoop loop;
};

// ---------------------------------------------------------------- set-up

QtPlatform::QtPlatform(std::string programName) : programName_(std::move(programName)) {
  // The text windows' font, from its file like the graph fonts.
  monoFontId_ = QFontDatabase::addApplicationFont(QString::fromLatin1(kMonoFontFile));
}

QtPlatform::~QtPlatform() {
  frame_.reset();  // windows (and their rasters) before the glyphs they use
  if (monoFontId_ >= 0) QFontDatabase::removeApplicationFont(monoFontId_);
}

QMainWindow* QtPlatform::frame() const {
  return frame_.get();
}

QMdiArea* QtPlatform::mdiArea() const {
  return frame_ ? frame_->mdiArea() : nullptr;
}

void QtPlatform::buildFrame() {
  if (frame_) return;
  frame_ = std::make_unique<FrameWindow>();
  frame_->setWindowTitle(qs(programName_));
  frame_->resize(800, 640);  // until the program places it
  frame_->setCloseHandler([this] { finish(0); });
  // A menu's item tips take the status bar while it is open; the hint of
  // the graph that still waits comes back when the bar is cleared.
  QObject::connect(frame_->statusBar(), &QStatusBar::messageChanged, frame_.get(),
                   [this](const QString& text) {
                     if (text.isEmpty() && !hint_.isEmpty())
                       QTimer::singleShot(0, frame_.get(), [this] {
                         if (frame_ && !hint_.isEmpty() && frame_->statusBar()->currentMessage().isEmpty())
                           frame_->statusBar()->showMessage(hint_);
                       });
                   });
  // Ctrl+Q ends the program as the frame's close button and File's exit do.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), frame_.get());
  quit->setContext(Qt::ApplicationShortcut);
  QObject::connect(quit, &QShortcut::activated, frame_.get(), [this] { finish(0); });
  buildWindowMenu();
  for (const MenuItem& item : menuItems_) addMenuItem(item);

  console_ = new ConsoleWidget;
  console_->setLineHandler([this](const std::string& line) { onLineEntered(line); });
  // Typing into the console while a graph waits for its keys would go
  // nowhere: the waiting window comes to the front instead.
  console_->setIdleKeyHandler([this] {
    if (keyWaiting_) showKeyWait();
  });
  consoleSub_ = addChild(console_, programName_, true);
  consoleSub_->setGeometry(0, 0, 84 * kCellW, 30 * kCellH);
  applyFramePlacement();
  updateConsoleInput();
  updateMenus();
}

void QtPlatform::showFrame() {
  buildFrame();
  if (!framePlace_.set) {
    // Not placed by the program: most of the screen, so graphs have room
    // beside the main window.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect room = screen->availableGeometry();
      frame_->resize(std::max(room.width() * 9 / 10, 640), std::max(room.height() * 9 / 10, 480));
      frame_->move(room.topLeft() + QPoint(room.width() / 20, room.height() / 20));
    }
  }
  applyFramePlacement();
  switch (framePlace_.mode) {
    case Placement::Minimize:
      frame_->showMinimized();
      break;
    case Placement::Maximize:
      frame_->showMaximized();
      break;
    default:
      frame_->show();
      break;
  }
  // Decorations are known once the window is shown, on some window systems
  // only when it is first activated: the outer size is set again each time.
  applyFramePlacement();
  frame_->setFirstActivationHandler([this] { applyFramePlacement(); });
  QTimer::singleShot(0, frame_.get(), [this] { applyFramePlacement(); });
  frame_->mdiArea()->setActiveSubWindow(consoleSub_);
  console_->setFocus();
}

void QtPlatform::applyFramePlacement() {
  if (!frame_ || !framePlace_.set) return;
  if (frame_->isMaximized() || frame_->isMinimized()) return;
  // The placement counts the outer size, decorations included.
  const QRect outer = frame_->frameGeometry(), inner = frame_->geometry();
  const int dw = outer.width() - inner.width(), dh = outer.height() - inner.height();
  frame_->resize(std::max(framePlace_.w - dw, 100), std::max(framePlace_.h - dh, 100));
  frame_->move(framePlace_.x, framePlace_.y);
}

UnitSubWindow* QtPlatform::addChild(QWidget* content, std::string_view title, bool activate) {
  QMdiArea* mdi = frame_->mdiArea();
  QMdiSubWindow* before = mdi->activeSubWindow();
  auto* sub = new UnitSubWindow(content);
  mdi->addSubWindow(sub);
  sub->setWindowTitle(qs(title));
  sub->show();
  if (activate) {
    mdi->setActiveSubWindow(sub);
    sub->raise();
  } else if (before) {
    // A window for reading leaves the keyboard where it was.
    mdi->setActiveSubWindow(before);
    if (before->widget()) before->widget()->setFocus();
  }
  return sub;
}

QRect QtPlatform::consoleRect() const {
  return consoleSub_ && consoleSub_->isVisible() && !consoleSub_->isMinimized()
             ? consoleSub_->geometry()
             : QRect();
}

void QtPlatform::fitGraph(QMdiSubWindow* sub) {
  // At least the picture's natural size where the area has room (a smaller
  // place would only shrink it); fully visible; and clear of the main
  // window's last lines (the pending question) when there is room beside
  // it: to its right where a third or more of the width fits (the picture
  // then scales to that room), else inside the area where it lies.
  const QSize area = frame_->mdiArea()->viewport()->size();
  QRect g = sub->geometry();
  auto* gfx = dynamic_cast<GraphicsWindow*>(sub->widget());
  QSize natural, decor;
  if (gfx && gfx->raster()) {
    const int fw = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int th = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    natural = gfx->naturalSize();
    decor = QSize(2 * fw, th + fw);
    g.setSize(g.size().expandedTo(natural + decor).boundedTo(area));
  }
  const QRect console = consoleRect();
  if (!console.isNull() && g.intersects(console)) {
    const int right = console.right() + 1;
    if (area.width() - right >= std::max(g.width() / 3, 240)) {
      g.moveLeft(right);
      g.setWidth(std::min(g.width(), area.width() - right));
      // Narrowed, the picture scales down: the window loses the rows it
      // would only fill with margin.
      if (natural.width() > 0 && g.width() < natural.width() + decor.width()) {
        const double f = double(g.width() - decor.width()) / natural.width();
        g.setHeight(std::min(g.height(), int(std::ceil(natural.height() * f)) + decor.height() + 2));
      }
    }
  }
  g.setWidth(std::min(g.width(), area.width()));
  g.setHeight(std::min(g.height(), area.height()));
  g.moveLeft(std::clamp(g.left(), 0, std::max(0, area.width() - g.width())));
  g.moveTop(std::clamp(g.top(), 0, std::max(0, area.height() - g.height())));
  sub->setGeometry(g);
}

void QtPlatform::placeBeside(QMdiSubWindow* sub) {
  // Text windows for reading go beside the main window, one below the
  // other's title, not over the question it asks.
  const QRect console = consoleRect();
  const QSize area = frame_->mdiArea()->viewport()->size();
  const int n = static_cast<int>(std::count_if(units_.begin(), units_.end(), [](const auto& u) {
    return !u.second.graphics && u.second.sub;
  }));
  const int x = console.isNull() ? 0 : console.right() + 1;
  const int left = area.width() - x >= 320 ? x : std::max(0, area.width() - sub->width());
  sub->move(left + 24 * n, (console.isNull() ? 0 : console.top()) + 24 * n);
}

// ---------------------------------------------------------------- boundaries

// Program code runs inside this at every boundary with Qt: a stop or any
// other exception is reported here and never crosses an event handler.
void QtPlatform::guarded(const std::function<void()>& code) {
  try {
    code();
  } catch (const korb::Stop& s) {
    reportStop(s);
  } catch (const ProgramEnding&) {
  } catch (const std::exception& e) {
    reportStop(korb::Stop{std::string("Unexpected error: ") + e.what(), {}, true});
  } catch (...) {
    reportStop(korb::Stop{"Unexpected error", {}, true});
  }
}

bool QtPlatform::runInitialSettings(const std::function<bool(Platform&)>& settings) {
  guarded([&] { settings(*this); });  // a false result leaves the platform's defaults
  return !ending_;
}

void QtPlatform::runMain(const std::function<void(Platform&)>& main) {
  if (mainRunning_ || ending_) return;
  mainRunning_ = true;
  guarded([&] {
    main(*this);
    finish(0);  // a main program that returns ends the program normally
  });
  mainRunning_ = false;
}

void QtPlatform::runMenuRoutine(const MenuRoutine& routine, bool anytime) {
  if (ending_) return;
  if (commandRunning_) {
    // Help stays at hand while a command waits (for the keys of a graph,
    // say); it runs nested and leaves the command's state alone.
    if (!anytime) return;
    if (routine.builtIn == BuiltIn::Help) {
      showHelp();
    } else if (routine.builtIn == BuiltIn::None && routine.run) {
      guarded(routine.run);
      settle();
    }
    return;
  }
  switch (routine.builtIn) {
    case BuiltIn::NoAction:
      return;
    case BuiltIn::Exit:
      finish(0);
      return;
    case BuiltIn::Help:
      showHelp();
      return;
    case BuiltIn::None:
      break;
  }
  if (!routine.run) return;
  commandRunning_ = true;
  updateMenus();
  guarded(routine.run);
  commandRunning_ = false;
  updateMenus();
  settle();
}

void QtPlatform::runGuarded(const std::function<void()>& code) {
  try {
    code();
  } catch (...) {
    if (!pending_) pending_ = std::current_exception();
  }
  wakeAll();
}

void QtPlatform::reportStop(const korb::Stop& stop) {
  if (ending_) return;
  const int status = stop.error ? 1 : 0;
  const QString last =
      stop.code.empty() ? QStringLiteral("Stop - Program terminated.")
                        : QStringLiteral("Stop - Program terminated. Code %1").arg(qs(stop.code));
  if (!stop.message.empty() || !stop.code.empty() || stop.error) {
    if (!stop.message.empty()) std::cerr << programName_ << ": " << stop.message << '\n';
    std::cerr << programName_ << ": " << last.toStdString() << '\n';
    QMessageBox box(stop.error ? QMessageBox::Critical : QMessageBox::Information, qs(programName_),
                    stop.message.empty() ? last : qs(stop.message) + QStringLiteral("\n\n") + last,
                    QMessageBox::Ok, frame_.get());
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  finish(status);
}

void QtPlatform::finish(int status) {
  if (ending_) return;
  ending_ = true;
  exitStatus_ = status;
  updateConsoleInput();
  updateMenus();
  for (DialogWindow* d : dialogs_) d->hide();
  wakeAll();
  if (endsApplication_) QCoreApplication::exit(status);
}

// ---------------------------------------------------------------- waiting

void QtPlatform::wait(const std::function<bool()>& ready) {
  settle();
  if (!ready() && !ending_ && !pending_) {
    Waiter w;
    waiters_.push_back(&w);
    ScopeExit pop([this] { waiters_.pop_back(); });
    while (!ready() && !ending_ && !pending_) w.loop.exec();
  }
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  throwIfEnding();
}

void QtPlatform::wakeAll() {
  // An outer wait whose answer came returns as soon as the inner ones have.
  for (Waiter* w : waiters_) w->loop.exit();
}

void QtPlatform::throwIfEnding() const {
  if (ending_) throw ProgramEnding{};
}

void QtPlatform::settle() {
  for (DialogWindow* d : dialogs_) d->hideIfEnded();
  for (auto& [unit, u] : units_)
    if (u.graphics && u.gfx) u.gfx->view()->refresh();
}

// ---------------------------------------------------------------- console

void QtPlatform::updateConsoleInput() {
  if (console_) console_->setAccepting(!ending_ && !reads_.empty() && !reads_.back()->answer);
}

void QtPlatform::onLineEntered(const std::string& line) {
  // The innermost read takes the line.
  if (reads_.empty() || reads_.back()->answer) return;
  reads_.back()->answer = line;
  updateConsoleInput();
  wakeAll();
}

void QtPlatform::prompt(std::string_view text) {
  buildFrame();
  console_->writePrompt(text);
}

std::string QtPlatform::readLine() {
  std::string line;
  int key = 0;
  readTyped(line, key, false);
  return line;
}

bool QtPlatform::readLineOrKey(std::string& line, int& key) {
  return readTyped(line, key, activeGraphics() != nullptr);
}

bool QtPlatform::readTyped(std::string& line, int& key, bool orKey) {
  buildFrame();
  throwIfEnding();
  Read r;
  reads_.push_back(&r);
  updateConsoleInput();
  ScopeExit pop([this] {
    reads_.pop_back();
    updateConsoleInput();
  });
  // The graph that also listens for keys says so in the status bar.
  if (orKey && !keyHint_.empty()) showHint(qs(keyHint_));
  ScopeExit hint([this, orKey] {
    if (orKey) showHint(QString());
  });
  wait([this, &r, orKey] { return r.answer.has_value() || (orKey && !keys_.empty()); });
  if (r.answer) {
    line = *r.answer;
    return false;
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void QtPlatform::pause(std::string_view text) {
  prompt(text);
  readLine();
}

// ---------------------------------------------------------------- windows

QtPlatform::Unit* QtPlatform::find(int unit) {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : &it->second;
}

const QtPlatform::Unit* QtPlatform::find(int unit) const {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : &it->second;
}

QtPlatform::Unit* QtPlatform::activeGraphics() {
  Unit* u = find(active_);
  return u && u->graphics && u->gfx ? u : nullptr;
}

QWidget* QtPlatform::subWindow(int unit) const {
  if (isMainUnit(unit)) return consoleSub_;
  const Unit* u = find(unit);
  return u ? u->sub.data() : nullptr;
}

RasterView* QtPlatform::rasterView(int unit) const {
  const Unit* u = find(unit);
  return u && u->gfx ? u->gfx->view() : nullptr;
}

ConsoleWidget* QtPlatform::textView(int unit) const {
  if (isMainUnit(unit)) return console_;
  const Unit* u = find(unit);
  return u ? u->text : nullptr;
}

void QtPlatform::openText(int unit, std::string_view title) {
  buildFrame();
  if (isMainUnit(unit)) {
    consoleSub_->setWindowTitle(qs(title));
    return;
  }
  if (Unit* u = find(unit)) {
    if (!u->graphics) {
      u->sub->setWindowTitle(qs(title));
      return;
    }
    closeUnit(unit, false);
  }
  Unit u;
  u.text = new ConsoleWidget;
  u.sub = addChild(u.text, title, false);
  u.sub->resize(80 * kCellW, 25 * kCellH);
  placeBeside(u.sub);
  units_[unit] = u;
}

void QtPlatform::openGraphics(int unit, std::string_view title) {
  buildFrame();
  if (isMainUnit(unit))
    stopProgram("Unit " + std::to_string(unit) + " is the main text window, not a graphics window");
  if (find(unit)) closeUnit(unit, false);
  Unit u;
  u.graphics = true;
  u.gfx = new GraphicsWindow;
  u.gfx->view()->setKeyHandler([this](const std::vector<int>& codes) { onKeys(codes); });
  u.gfx->view()->setPictureName(qs(title));
  u.sub = addChild(u.gfx, title, true);
  u.sub->resize(kDefaultXPix / 2, kDefaultYPix / 2);
  fitGraph(u.sub);
  units_[unit] = u;
  active_ = unit;
}

void QtPlatform::closeUnit(int unit, bool keep) {
  if (isMainUnit(unit)) return;  // the main text window stays
  auto it = units_.find(unit);
  if (it == units_.end()) return;
  Unit u = it->second;
  units_.erase(it);
  if (active_ == unit) active_ = -1;
  if (!u.sub) return;
  u.sub->setClosable(true);
  if (u.gfx) {
    u.gfx->view()->setKeyHandler(nullptr);  // its keys no longer reach the program
    u.gfx->view()->refresh();
  }
  if (!keep) u.sub->close();  // freed with the event loop's deferred deletes
}

void QtPlatform::writeUnit(int unit, std::string_view record) {
  buildFrame();
  if (isMainUnit(unit)) {
    console_->writeRecord(record);
    return;
  }
  Unit* u = find(unit);
  if (!u) {
    // A unit that was never opened: the record is not lost, it is shown
    // with its unit number in the main window.
    console_->writeRecord("unit " + std::to_string(unit) + "| " + std::string(record));
  } else if (u->graphics) {
    u->gfx->writeRecord(record);
  } else {
    u->text->writeRecord(record);
  }
}

void QtPlatform::place(int unit, Placement mode, int x, int y, int w, int h) {
  if (unit == kFrameUnit) {
    if (mode == Placement::Minimize || mode == Placement::Maximize || mode == Placement::Restore) {
      framePlace_.mode = mode;
    } else {
      framePlace_ = FramePlace{true, x, y, w, h, Placement::Restore};
    }
    if (!frame_ || !frame_->isVisible()) return;  // applied when the frame is shown
    switch (framePlace_.mode) {
      case Placement::Minimize:
        frame_->showMinimized();
        return;
      case Placement::Maximize:
        frame_->showMaximized();
        return;
      default:
        frame_->showNormal();
        applyFramePlacement();
        return;
    }
  }
  buildFrame();
  QMdiSubWindow* sub = isMainUnit(unit) ? consoleSub_.data() : nullptr;
  if (Unit* u = find(unit)) {
    sub = u->sub.data();
    if (mode != Placement::Minimize && mode != Placement::Maximize && mode != Placement::Restore)
      u->placed = true;
  }
  if (!sub) return;
  switch (mode) {
    case Placement::Minimize:
      sub->showMinimized();
      break;
    case Placement::Maximize:
      sub->showMaximized();
      break;
    case Placement::Restore:
      sub->showNormal();
      break;
    default:  // Set, and any other value
      if (sub->isMinimized() || sub->isMaximized()) sub->showNormal();
      sub->setGeometry(x * kCellW, y * kCellH, std::max(w, 1) * kCellW, std::max(h, 1) * kCellH);
      if (Unit* g = find(unit); g && g->graphics) fitGraph(sub);
      break;
  }
}

void QtPlatform::setActive(int unit) {
  if (isMainUnit(unit) || find(unit)) active_ = unit;
}

void QtPlatform::setFocus(int unit) {
  buildFrame();
  QMdiSubWindow* sub = nullptr;
  if (isMainUnit(unit)) {
    sub = consoleSub_;
  } else if (Unit* u = find(unit)) {
    active_ = unit;  // as the scripted front end: the focused window is drawn in
    sub = u->sub;
  }
  if (!sub) return;
  frame_->mdiArea()->setActiveSubWindow(sub);
  if (sub->widget()) sub->widget()->setFocus();
}

WindowConfig QtPlatform::configure(const WindowConfig& wanted) {
  Unit* u = activeGraphics();
  if (!u) stopProgram("Graphics routine called without an active graphics window");
  WindowConfig c = wanted;
  if (c.xpix <= 0) c.xpix = kDefaultXPix;
  if (c.ypix <= 0) c.ypix = kDefaultYPix;
  const Raster* old = u->gfx->raster();
  if (!old || old->width() != c.xpix || old->height() != c.ypix)
    u->gfx->setRaster(std::make_unique<Raster>(c.xpix, c.ypix, &glyphs_));
  // Read back: the raster holds sizes to its limits.
  c.xpix = u->gfx->raster()->width();
  c.ypix = u->gfx->raster()->height();
  if (c.cols <= 0) c.cols = c.xpix / kCellW;
  if (c.rows <= 0) c.rows = c.ypix / kCellH;
  if (c.colours <= 0) c.colours = 256;
  if (c.fontsize <= 0) c.fontsize = kCellH;
  if (c.bits <= 0) c.bits = 8;
  u->config = c;
  if (!u->placed) {
    // Not placed by the program: show the whole picture where there is room.
    QMdiSubWindow* sub = u->sub;
    const int fw = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
    const int th = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
    const int sw = 2 * u->gfx->frameWidth();
    const QSize room = frame_->mdiArea()->viewport()->size();
    sub->resize(std::min(c.xpix + sw + 2 * fw, std::max(room.width(), 200)),
                std::min(c.ypix + sw + th + fw, std::max(room.height(), 150)));
  }
  fitGraph(u->sub);
  return c;
}

Raster& QtPlatform::raster() {
  Unit* u = activeGraphics();
  if (!u || !u->gfx->raster())
    stopProgram("Graphics routine called without a configured graphics window");
  return *u->gfx->raster();
}

void QtPlatform::update() {
  if (Unit* u = activeGraphics()) u->gfx->view()->refresh(true);
}

// ---------------------------------------------------------------- keys

void QtPlatform::onKeys(const std::vector<int>& codes) {
  // Keys typed ahead are kept, within reason.
  constexpr std::size_t kMaxQueued = 256;
  if (keys_.size() + codes.size() > kMaxQueued) return;
  keys_.insert(keys_.end(), codes.begin(), codes.end());
  wakeAll();
}

int QtPlatform::waitKey() {
  buildFrame();
  throwIfEnding();
  if (keys_.empty()) {
    keyWaiting_ = true;
    showKeyWait();
    ScopeExit done([this] {
      keyWaiting_ = false;
      showHint(QString());
    });
    wait([this] { return !keys_.empty(); });
  }
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void QtPlatform::setKeyHint(std::string_view hint) {
  keyHint_ = std::string(hint);
}

void QtPlatform::setPictureName(int unit, std::string_view name) {
  if (RasterView* v = rasterView(unit)) v->setPictureName(qs(name));
}

void QtPlatform::showKeyWait() {
  Unit* u = activeGraphics();
  if (!u || !u->sub) return;
  QMdiSubWindow* sub = u->sub;
  if (sub->isMinimized()) sub->showNormal();
  frame_->mdiArea()->setActiveSubWindow(sub);
  sub->raise();
  u->gfx->view()->setFocus();
  const QString title = sub->windowTitle();
  showHint(keyHint_.empty() ? title + QStringLiteral(": waiting for a key") : qs(keyHint_));
}

void QtPlatform::showHint(const QString& hint) {
  hint_ = hint;
  if (!frame_) return;
  if (hint.isEmpty())
    frame_->statusBar()->clearMessage();
  else
    frame_->statusBar()->showMessage(hint);
}

// ---------------------------------------------------------------- menus

bool QtPlatform::appendMenu(const MenuItem& item) {
  if (item.menu < 1) return false;
  menuItems_.push_back(item);
  addMenuItem(item);
  return true;
}

void QtPlatform::addMenuItem(const MenuItem& item) {
  if (!frame_) return;  // recorded; built with the frame
  QMenuBar* bar = frame_->menuBar();
  auto it = menus_.find(item.menu);
  if (it == menus_.end()) {
    // The first item of a menu number is its title; menus stand in number order.
    auto* menu = new QMenu(qs(item.text), bar);
    menu->setSeparatorsCollapsible(false);
    QObject::connect(menu, &QMenu::aboutToHide, frame_.get(), [this] {
      if (console_) console_->showEnd();
    });
    // The Window menu stays last.
    auto next = menus_.upper_bound(item.menu);
    QAction* before = next == menus_.end() ? (windowMenu_ ? windowMenu_->menuAction() : nullptr)
                                           : next->second->menuAction();
    if (before)
      bar->insertMenu(before, menu);
    else
      bar->addMenu(menu);
    menus_[item.menu] = menu;
    menuOn_[item.menu] = (item.flags & kMenuEnabled) != 0;
    updateMenus();
    return;
  }
  QMenu* menu = it->second;
  if (item.flags & kMenuSeparator) {
    menu->addSeparator();
    return;
  }
  QAction* action = menu->addAction(qs(item.text));
  action->setEnabled((item.flags & kMenuEnabled) != 0);
  const MenuRoutine routine = item.routine;
  const bool anytime = isHelpMenu(menu->title());
  QObject::connect(action, &QAction::triggered, frame_.get(),
                   [this, routine, anytime] { runMenuRoutine(routine, anytime); });
}

void QtPlatform::updateMenus() {
  if (!frame_) return;
  // While a command runs only Help and Window can be used; the commands of
  // the other menus would start a second analysis inside the first.
  for (auto& [number, menu] : menus_) {
    const bool wanted = !ending_ && (!commandRunning_ || isHelpMenu(menu->title()));
    menu->menuAction()->setEnabled(menuOn_[number] && wanted);
  }
  if (windowMenu_) windowMenu_->menuAction()->setEnabled(!ending_);
}

void QtPlatform::buildWindowMenu() {
  windowMenu_ = frame_->menuBar()->addMenu(QStringLiteral("&Window"));
  QObject::connect(windowMenu_, &QMenu::aboutToShow, frame_.get(), [this] { fillWindowMenu(); });
  fillWindowMenu();
}

void QtPlatform::fillWindowMenu() {
  QMenu* m = windowMenu_;
  QMdiArea* mdi = frame_->mdiArea();
  m->clear();
  m->addAction(QStringLiteral("&Cascade"), frame_.get(), [this] { cascade(); });
  m->addAction(QStringLiteral("&Tile"), frame_.get(), [this, mdi] {
    mdi->tileSubWindows();
    if (console_) console_->showEnd();
  });
  const QList<QMdiSubWindow*> subs = mdi->subWindowList(QMdiArea::CreationOrder);
  if (!subs.isEmpty()) m->addSeparator();
  int n = 0;
  for (QMdiSubWindow* sub : subs) {
    ++n;
    const QString text = n < 10 ? QStringLiteral("&%1 %2").arg(n).arg(sub->windowTitle())
                                : QStringLiteral("%1 %2").arg(n).arg(sub->windowTitle());
    QAction* a = m->addAction(text);
    a->setCheckable(true);
    a->setChecked(sub == mdi->activeSubWindow());
    QPointer<QMdiSubWindow> target(sub);
    QObject::connect(a, &QAction::triggered, mdi, [mdi, target] {
      if (!target) return;
      if (target->isMinimized()) target->showNormal();
      mdi->setActiveSubWindow(target);
      target->raise();
    });
  }
}

void QtPlatform::cascade() {
  // Each child one title bar below and right of the one before, at a usable
  // size: a graph at least its picture's natural size where that fits, a
  // text window as it is; the main window's end stays in view.
  QMdiArea* mdi = frame_->mdiArea();
  const QSize area = mdi->viewport()->size();
  const int step = std::max(mdi->style()->pixelMetric(QStyle::PM_TitleBarHeight), 16) + 4;
  int k = 0;
  for (QMdiSubWindow* sub : mdi->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isVisible() || sub->isMinimized()) continue;
    if (sub->isMaximized()) sub->showNormal();
    QSize size = sub->size();
    if (auto* g = dynamic_cast<GraphicsWindow*>(sub->widget())) {
      const int fw = sub->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, sub);
      const int th = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub);
      const QSize natural = g->naturalSize() + QSize(2 * fw, th + fw);
      size = size.expandedTo(natural);
    }
    size = size.boundedTo(area);
    const int x = std::min(k * step, std::max(0, area.width() - size.width()));
    const int y = std::min(k * step, std::max(0, area.height() - size.height()));
    sub->setGeometry(x, y, size.width(), size.height());
    sub->raise();
    ++k;
  }
  if (QMdiSubWindow* active = mdi->activeSubWindow()) active->raise();
  if (console_) console_->showEnd();
}

void QtPlatform::showHelp() {
  // Lines as written, in the text windows' monospaced font: no wrapping
  // that would break the columns of the examples.
  QDialog box(frame_.get());
  box.setWindowTitle(qs(programName_) + QStringLiteral(" - Help"));
  auto* text = new QPlainTextEdit(&box);
  text->setReadOnly(true);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setFont(ConsoleWidget::textFont());
  text->setPlainText(qs(platformHelpText()));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  auto* layout = new QVBoxLayout(&box);
  layout->addWidget(text);
  layout->addWidget(buttons);
  const QFontMetrics fm(text->font());
  int widest = 0, lines = 0;
  for (const QString& line : text->toPlainText().split(QLatin1Char('\n'))) {
    widest = std::max(widest, fm.horizontalAdvance(line));
    ++lines;
  }
  text->setMinimumSize(std::min(widest + 40, 1000), std::min(fm.lineSpacing() * (lines + 1) + 16, 700));
  box.exec();
  if (console_) console_->showEnd();
}

// ---------------------------------------------------------------- dialogs

int QtPlatform::runDialog(Dialog& dialog) {
  buildFrame();
  throwIfEnding();
  // A routine that ended its dialog and opens one now (perhaps the same
  // one again) takes the ended one off the screen first.
  settle();
  dialog.restart();
  auto window = std::make_unique<DialogWindow>(
      dialog, [this](const std::function<void()>& code) { runGuarded(code); }, frame_.get());
  window->setChangeHandler([this] { wakeAll(); });
  dialogs_.push_back(window.get());
  ScopeExit pop([this] { dialogs_.pop_back(); });
  window->show();
  ScopeExit end([this] {
    if (console_) console_->showEnd();
  });
  wait([&dialog] { return dialog.ended(); });
  return dialog.exitValue();
}

// ---------------------------------------------------------------- start-up

int runWindowed(const Program& program, int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);  // the platform decides when it ends
  QApplication::setApplicationName(qs(program.name));
  QtPlatform platform(program.name);
  platform.setEndsApplication(true);
  if (program.initialSettings && !platform.runInitialSettings(program.initialSettings))
    return platform.exitStatus();
  platform.showFrame();
  QTimer::singleShot(0, &app, [&platform, &program] {
    if (program.main) platform.runMain(program.main);
  });
  if (!platform.ending()) QApplication::exec();
  return platform.exitStatus();
}

}  // namespace korb::plot
