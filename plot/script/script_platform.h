// The headless front end: the user's actions come from a session script,
// every text-window record goes to standard output, and graphics windows
// can be saved as PNG files. This is how tests, benchmarks and batch users
// drive the programs end to end.
//
// Script actions, one a line (empty lines and lines starting with # are
// skipped); each answers what the program waits for at that moment:
//   menu TEXT      choose a menu item (only when idle)
//   type TEXT      a line typed into the main text window ("type" alone: Enter)
//   keys CHARS     keys in the active graphics window; {Left} {Right} {Up}
//                  {Down} {Home} {End} {PgUp} {PgDn} {Enter} {Esc} name keys
//   set ID TEXT    set the text of control ID of the open dialog
//   press ID       press a button of the open dialog, by id or caption
//   close          close the open dialog with its window's close button
#pragma once

#include <array>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/platform.h"

namespace korb::plot {

// A script action that does not fit what the program waits for.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptPlatform : public Platform {
 public:
  // `script` is read line by line as the program asks; `out` receives the
  // transcript, `err` the stop messages. An empty snapshot folder saves no
  // pictures. `glyphs` may be null (text then draws nothing).
  ScriptPlatform(std::istream& script, std::ostream& out, std::ostream& err,
                 std::string snapshotDir, GlyphSource* glyphs);
  ~ScriptPlatform() override;

  // Runs the program to its end; returns the exit status (0 normal end or
  // end of script, 1 a stop after an error or a normal end after a command
  // that failed (markFailed), 2 a script that does not fit).
  int run(const Program& program);

  // Console
  void prompt(std::string_view text) override;
  std::string readLine() override;
  bool readLineOrKey(std::string& line, int& key) override;
  void pause(std::string_view text) override;

  // Platform
  void openText(int unit, std::string_view title) override;
  void openGraphics(int unit, std::string_view title) override;
  void closeUnit(int unit, bool keep) override;
  void writeUnit(int unit, std::string_view record) override;
  void place(int unit, Placement mode, int x, int y, int w, int h) override;
  void setActive(int unit) override;
  void setFocus(int unit) override;
  WindowConfig configure(const WindowConfig& wanted) override;
  Raster& raster() override;
  void update() override {}
  int waitKey() override;
  bool appendMenu(const MenuItem& item) override;
  int runDialog(Dialog& dialog) override;
  GlyphSource& glyphs() override;

  // Saved picture files, in order (for tests and the demo).
  const std::vector<std::string>& snapshots() const { return saved_; }
  // A closed window's picture is saved (with --snapshots) and then let go,
  // so a session of a thousand graphs runs in the memory of one. Tests that
  // look at the pixels ask to keep the pictures of windows closed with keep.
  void setKeepPictures(bool on) { keepPictures_ = on; }
  // Pictures of the windows closed with keep, oldest first (when kept).
  const Raster* keptPicture(std::size_t i) const {
    return i < closed_.size() ? closed_[i]->raster.get() : nullptr;
  }

 private:
  struct Action {
    int line = 0;
    std::string verb, arg;
  };
  struct Window {
    std::string title;
    bool graphics = false;
    bool open = true;
    WindowConfig config;
    std::unique_ptr<Raster> raster;
    bool textStarted = false;
  };

  bool scriptLine(std::string& text);  // false at the end of the script
  bool nextAction(Action& a);          // false at the end of the script
  Action need();               // the next action; the end of the script ends the program
  [[noreturn]] void mismatch(const Action& a, const char* awaited);
  void endLine();
  void runMenu(const Action& a);
  void snapshot(int unit, Window& w);
  static std::vector<int> parseKeys(const Action& a);

  std::istream& script_;
  std::ostream& out_;
  std::ostream& err_;
  std::string snapshotDir_;
  std::array<std::string, 3> recentMain_;  // the last records of the main text window
  std::size_t recentNext_ = 0;             // the oldest of them
  GlyphSource* glyphs_;
  std::unique_ptr<GlyphSource> noGlyphs_;
  int line_ = 0;
  bool lineOpen_ = false;
  int commandDepth_ = 0;
  int active_ = -1;
  int shots_ = 0;
  std::map<int, Window> windows_;
  std::vector<std::unique_ptr<Window>> closed_;  // kept pictures (setKeepPictures)
  bool keepPictures_ = false;
  std::vector<MenuItem> menus_;
  std::deque<int> keys_;
  std::vector<std::string> saved_;
};

}  // namespace korb::plot
