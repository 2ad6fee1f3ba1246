// What the programs require of their window platform: units (the main text
// window, child text windows, graphics windows), window placement and focus,
// the graphics raster, key waits, menus, dialogs and fonts. Program code is
// written straight: a read, a key wait or a modal dialog returns only when
// the user has answered. Two front ends implement it: Qt (windowed) and a
// session script (headless, for tests and batch runs).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/console.h"
#include "plot/dialog.h"
#include "plot/raster.h"

namespace korb::plot {

inline constexpr int kMainUnit = 6;   // records to the main text window
inline constexpr int kInputUnit = 5;  // typed lines from the main text window
inline constexpr int kFrameUnit = 0;  // the frame window in placement calls

// Graphics window configuration; -1 asks for the platform default.
struct WindowConfig {
  int xpix = -1, ypix = -1;  // pixel width and height
  int cols = -1, rows = -1;  // text columns and rows
  int colours = -1;
  int fontsize = -1;
  int bits = -1;
};

enum class Placement { Set = 1, Minimize = 2, Maximize = 3, Restore = 4 };

// Menu item flags.
inline constexpr int kMenuEnabled = 4;
inline constexpr int kMenuSeparator = 8;

// The platform's own routines that a menu item may name.
enum class BuiltIn { None, NoAction, Exit, Help };

struct MenuRoutine {
  BuiltIn builtIn = BuiltIn::None;
  std::function<void()> run;  // used when builtIn is None
};

struct MenuItem {
  int menu;
  int flags;
  std::string text;  // "&" marks the access key; trailing blanks kept
  MenuRoutine routine;
};

// Text of the platform's own help (the "help contents" routine).
std::string_view platformHelpText();

class Platform : public korb::Console {
 public:
  // --- windows and units
  // A child text window on `unit` with a title (records written to the unit
  // appear in it).
  virtual void openText(int unit, std::string_view title) = 0;
  // A graphics child window on `unit`; it becomes the drawing target. Its
  // raster exists once configure() has been called.
  virtual void openGraphics(int unit, std::string_view title) = 0;
  // Closes the unit. With keep, the window and its drawing stay on screen.
  virtual void closeUnit(int unit, bool keep) = 0;
  // A record to a unit: 6 is the main text window, others child windows.
  virtual void writeUnit(int unit, std::string_view record) = 0;

  // Unit 0: the frame window, values in pixels (outer position and size).
  // Other units: character cells of 8x16.
  virtual void place(int unit, Placement mode, int x, int y, int w, int h) = 0;
  virtual void setActive(int unit) = 0;  // drawing target
  virtual void setFocus(int unit) = 0;   // keyboard focus

  // Applies a configuration to the active graphics window and returns it as
  // read back (defaults resolved).
  virtual WindowConfig configure(const WindowConfig& wanted) = 0;
  // The active graphics window's raster (created by configure()).
  virtual Raster& raster() = 0;
  // The raster changed: show it.
  virtual void update() = 0;
  // Waits for a key in the active window; an extended key comes as 0 or
  // 224 on one call, then its code on the next.
  virtual int waitKey() = 0;
  // A typed line or a key pressed in the active graphics window, whichever
  // comes first: for a question in the main window that a key in an open
  // graph may interrupt (the key does not answer it). True and `key` set
  // for a key (an extended key comes as 0 or 224, its code on the next
  // call); false and `line` set for a line. Without an open graphics
  // window it is readLine().
  virtual bool readLineOrKey(std::string& line, int& key) {
    (void)key;
    line = readLine();
    return false;
  }
  // What the key waits that follow are for, in a few words (a windowed
  // front end shows it in its status bar); empty for a plain key wait.
  virtual void setKeyHint(std::string_view hint) { (void)hint; }
  // The name proposed when the user saves the picture of the window on
  // `unit` (its title when none is set).
  virtual void setPictureName(int unit, std::string_view name) {
    (void)unit;
    (void)name;
  }

  // --- menus and dialogs
  virtual bool appendMenu(const MenuItem& item) = 0;
  // Runs the dialog modally until a bound routine (or a plain OK/Cancel)
  // ends it; returns its exit value.
  virtual int runDialog(Dialog& dialog) = 0;

  // --- fonts
  virtual GlyphSource& glyphs() = 0;

  // --- Console (unit 6 / unit 5)
  void write(std::string_view record) override { writeUnit(kMainUnit, record); }
};

// A program on the platform: the initial-settings routine runs before the
// frame exists (placement, menus); the main program runs after it.
struct Program {
  std::string name;
  std::function<bool(Platform&)> initialSettings;
  std::function<void(Platform&)> main;
};

}  // namespace korb::plot
