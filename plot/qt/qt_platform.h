// The windowed front end: a frame window with a menu bar and MDI child
// windows (the main text window as console, child text windows, graphics
// windows), modal dialogs, and program stops shown in a message box.
//
// All program code runs on the GUI thread. A call that waits for the user
// (a typed line, a key, a dialog) runs a nested event loop until it is
// answered. Exceptions never cross Qt's event handling: program code called
// from an event (a menu item, a dialog button, the start of the main
// program) runs inside a guard; a stop thrown in a bound dialog routine is
// carried out of the dialog's event loop and rethrown by runDialog, so it
// unwinds the program's own frames up to the menu routine or main program,
// where it is shown and the program ends.
#pragma once

#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plot/baked_fonts.h"
#include "plot/platform.h"

class QEventLoop;
class QWidget;
class QMainWindow;
class QMdiArea;
class QMenu;

namespace korb::plot {

class ConsoleWidget;
class DialogWindow;
class FrameWindow;
class GraphicsWindow;
class RasterView;
class UnitSubWindow;

// Runs a program in a window: QApplication, initial settings, the frame,
// then the main program. Returns the process exit status (0 normal end,
// 1 a stop after an error).
int runWindowed(const Program& program, int argc, char** argv);

class QtPlatform : public Platform {
 public:
  // Needs a QApplication. Nothing is shown until the frame is built.
  explicit QtPlatform(std::string programName);
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  // --- frame and program boundary
  // Builds the frame from the menu items and placement recorded so far
  // (later items are added as they come). Any window call builds it too.
  void buildFrame();
  void showFrame();
  // Runs the main program in a guard; its end (normal or a stop) ends the
  // program.
  void runMain(const std::function<void(Platform&)>& main);
  // Runs the initial-settings routine in a guard; false when it stopped.
  bool runInitialSettings(const std::function<bool(Platform&)>& settings);
  // Ends the program: every waiting call returns (unwinding the program),
  // and, when endsApplication is set, QApplication::exec returns.
  void finish(int status);
  bool ending() const { return ending_; }
  int exitStatus() const { return exitStatus_; }
  void setEndsApplication(bool on) { endsApplication_ = on; }
  bool commandRunning() const { return commandRunning_; }

  // --- what the windows are (for the smoke test and the start-up)
  QMainWindow* frame() const;
  QMdiArea* mdiArea() const;
  QMenu* windowMenu() const { return windowMenu_; }
  bool waitingForKey() const { return keyWaiting_; }
  ConsoleWidget* console() const { return console_; }
  QWidget* subWindow(int unit) const;  // the MDI child of an open unit (5 and 6: the console)
  RasterView* rasterView(int unit) const;
  ConsoleWidget* textView(int unit) const;
  DialogWindow* activeDialog() const { return dialogs_.empty() ? nullptr : dialogs_.back(); }

  // --- Console
  void prompt(std::string_view text) override;
  std::string readLine() override;
  void pause(std::string_view text) override;

  // --- Platform
  void openText(int unit, std::string_view title) override;
  void openGraphics(int unit, std::string_view title) override;
  void closeUnit(int unit, bool keep) override;
  void writeUnit(int unit, std::string_view record) override;
  void place(int unit, Placement mode, int x, int y, int w, int h) override;
  void setActive(int unit) override;
  void setFocus(int unit) override;
  WindowConfig configure(const WindowConfig& wanted) override;
  Raster& raster() override;
  void update() override;
  int waitKey() override;
  bool readLineOrKey(std::string& line, int& key) override;
  void setKeyHint(std::string_view hint) override;
  void setPictureName(int unit, std::string_view name) override;
  bool appendMenu(const MenuItem& item) override;
  int runDialog(Dialog& dialog) override;
  GlyphSource& glyphs() override { return glyphs_; }

  // Graphics window defaults when configure() is given -1.
  static constexpr int kDefaultXPix = 640, kDefaultYPix = 480;
  static constexpr int kCellW = 8, kCellH = 16;  // character cells of child placements

 private:
  struct Unit {
    bool graphics = false;
    QPointer<UnitSubWindow> sub;
    ConsoleWidget* text = nullptr;
    GraphicsWindow* gfx = nullptr;
    WindowConfig config;
    bool placed = false;  // the program has set its geometry
  };
  struct Read {
    std::optional<std::string> answer;
  };
  struct Waiter;
  struct FramePlace {
    bool set = false;
    int x = 0, y = 0, w = 0, h = 0;
    Placement mode = Placement::Restore;
  };

  static bool isMainUnit(int unit) { return unit == kMainUnit || unit == kInputUnit; }
  Unit* find(int unit);
  const Unit* find(int unit) const;
  Unit* activeGraphics();
  // A child window; `activate` brings it to the front with the keyboard,
  // else the active window stays so.
  UnitSubWindow* addChild(QWidget* content, std::string_view title, bool activate);
  QRect consoleRect() const;
  // A graphics window inside the area, clear of the main window where
  // there is room.
  void fitGraph(QMdiSubWindow* sub);
  // A text window's first place: beside the main window.
  void placeBeside(QMdiSubWindow* sub);
  // The status bar's message while a graph waits (empty: none).
  void showHint(const QString& hint);

  // Waits in a nested event loop until ready() holds; throws the stop of a
  // bound routine that ran meanwhile, or ends the program's frames when it
  // is ending.
  void wait(const std::function<bool()>& ready);
  void wakeAll();
  void throwIfEnding() const;
  // Before waiting: repaint changed rasters, take ended dialogs off screen.
  void settle();
  // Runs program code called from an event; an exception is kept for the
  // innermost wait.
  void runGuarded(const std::function<void()>& code);

  // A typed line, or with orKey a key in the active graphics window,
  // whichever comes first; true for a key.
  bool readTyped(std::string& line, int& key, bool orKey);
  void addMenuItem(const MenuItem& item);
  void runMenuRoutine(const MenuRoutine& routine, bool anytime);
  void buildWindowMenu();
  void fillWindowMenu();
  // Brings the graphics window that waits for a key to the top, with the
  // keyboard focus, and says in the status bar what it waits for.
  void showKeyWait();
  void updateMenus();
  void showHelp();
  void cascade();
  // Shows a stop and ends the program with its status.
  void reportStop(const korb::Stop& stop);
  void guarded(const std::function<void()>& code);

  void applyFramePlacement();
  void updateConsoleInput();
  void onLineEntered(const std::string& line);
  void onKeys(const std::vector<int>& codes);

  std::string programName_;
  BakedGlyphs glyphs_;
  int monoFontId_ = -1;
  std::unique_ptr<FrameWindow> frame_;
  ConsoleWidget* console_ = nullptr;
  QPointer<UnitSubWindow> consoleSub_;
  std::map<int, QMenu*> menus_;
  std::map<int, bool> menuOn_;  // the program's enabled flag of each menu title
  QMenu* windowMenu_ = nullptr;
  std::string keyHint_;
  QString hint_;
  bool keyWaiting_ = false;
  std::vector<MenuItem> menuItems_;
  FramePlace framePlace_;

  std::map<int, Unit> units_;
  int active_ = -1;
  std::deque<int> keys_;
  std::vector<Read*> reads_;
  std::vector<Waiter*> waiters_;
  std::vector<DialogWindow*> dialogs_;
  std::exception_ptr pending_;

  bool commandRunning_ = false;
  bool mainRunning_ = false;
  bool ending_ = false;
  bool endsApplication_ = false;
  int exitStatus_ = 0;
};

}  // namespace korb::plot
