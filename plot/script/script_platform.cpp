#include "plot/script/script_platform.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <set>

#include "base/text.h"
#include "plot/png.h"

namespace korb::plot {

namespace {

// The end of the script: the program ends as if its frame window had been
// closed by the user.
struct ScriptEnd {};

// Stand-in when no font is available: text draws nothing.
class NoGlyphs : public GlyphSource {
 public:
  FontMetrics metrics(int) override { return {1, 12, 0, 16, 8}; }
  const Glyph& glyph(int, char32_t) override { return blank_; }

 private:
  Glyph blank_{0, 0, 0, 0, 8, {}};
};

std::string stripAccess(std::string_view text) {
  std::string r;
  for (char c : text)
    if (c != '&') r += c;
  return std::string(trimRight(r));
}

std::string fileSafe(std::string_view title) {
  std::string r;
  for (char c : trim(title)) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    r += ok ? c : '_';
  }
  return r.empty() ? std::string("window") : r;
}

}  // namespace

ScriptPlatform::ScriptPlatform(std::istream& script, std::ostream& out, std::ostream& err,
                               std::string snapshotDir, GlyphSource* glyphs)
    : script_(script), out_(out), err_(err), snapshotDir_(std::move(snapshotDir)), glyphs_(glyphs) {
  if (!glyphs_) {
    noGlyphs_ = std::make_unique<NoGlyphs>();
    glyphs_ = noGlyphs_.get();
  }
}

ScriptPlatform::~ScriptPlatform() = default;

int ScriptPlatform::run(const Program& program) {
  int status = 0;
  try {
    if (program.initialSettings) program.initialSettings(*this);
    program.main(*this);
  } catch (const ScriptEnd&) {
    status = 0;
  } catch (const Stop& s) {
    endLine();
    // A reader often writes its message to the main window and stops with
    // the same text (or the text of its last few records run together);
    // standard output already holds it, so standard error repeats only a
    // message the window did not show.
    std::string recent;
    for (std::size_t k = 0; k < recentMain_.size(); ++k)
      recent += recentMain_[(recentNext_ + k) % recentMain_.size()];
    const std::string_view m = trim(s.message);
    if (!m.empty() && recent.find(m) == std::string::npos) err_ << s.message << '\n';
    if (s.error && s.code.empty()) err_ << "Stop - Program terminated.\n";
    if (!s.code.empty()) err_ << "Stop - Program terminated. Code " << s.code << '\n';
    status = s.error ? 1 : 0;
  } catch (const ScriptError& e) {
    endLine();
    err_ << e.what() << '\n';
    status = 2;
  } catch (const std::exception& e) {
    // A fault the program did not expect still ends it with a message and
    // the error status, never with a crash.
    endLine();
    err_ << "Unexpected error: " << e.what() << '\n';
    status = 1;
  }
  endLine();
  for (auto& [unit, w] : windows_)
    if (w.graphics && w.open) snapshot(unit, w);
  out_.flush();
  if (!out_) {
    // The transcript is what a batch job keeps of the session: a run
    // whose transcript was lost (a full disk, a closed pipe) did not do
    // what it was run for.
    err_ << program.name
         << ": the transcript could not be written to standard output; the session's output is "
            "incomplete\n";
    if (status == 0) status = 1;
  }
  if (status == 0 && failures() > 0) {
    // The session went on after a failed command; its end must still tell a
    // batch job that not every result was made.
    err_ << program.name << ": " << failures() << (failures() == 1 ? " command" : " commands")
         << " failed during the session (see the messages above)\n";
    status = 1;
  }
  return status;
}

// ---------------------------------------------------------------- script

// The longest script line taken. An action is a word and a typed line, a
// file name or a few keys; a "line" longer than this is not a session
// script (--script /dev/zero would otherwise fill memory looking for its
// end).
constexpr std::size_t kMaxScriptLine = 16384;

bool ScriptPlatform::scriptLine(std::string& text) {
  text.clear();
  bool any = false;
  for (;;) {
    const int c = script_.get();
    if (c == std::char_traits<char>::eof()) return any;
    any = true;
    if (c == '\n') return true;
    if (text.size() == kMaxScriptLine)
      throw ScriptError("script line " + std::to_string(line_ + 1) + ": longer than " +
                        std::to_string(kMaxScriptLine) +
                        " characters, which no action needs: this is not a session script");
    text += static_cast<char>(c);
  }
}

bool ScriptPlatform::nextAction(Action& a) {
  std::string text;
  while (scriptLine(text)) {
    ++line_;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    std::string_view t = trim(text);
    if (t.empty() || t.front() == '#') continue;
    a.line = line_;
    std::size_t sp = t.find(' ');
    a.verb = std::string(t.substr(0, sp));
    // The argument keeps its inner and trailing blanks; only the one blank
    // after the verb separates them. Leading blanks of the line are gone.
    std::string_view rest = std::string_view(text).substr(text.find(a.verb) + a.verb.size());
    a.arg = rest.empty() ? std::string() : std::string(rest.substr(1));
    if (a.verb != "type" && a.verb != "set") a.arg = std::string(trim(a.arg));
    return true;
  }
  // A script that cannot be read to its end is not a script that ended.
  if (script_.bad() || (script_.fail() && !script_.eof()))
    throw ScriptError("script line " + std::to_string(line_ + 1) + ": the script cannot be read");
  return false;
}

ScriptPlatform::Action ScriptPlatform::need() {
  Action a;
  if (!nextAction(a)) throw ScriptEnd{};
  return a;
}

void ScriptPlatform::mismatch(const Action& a, const char* awaited) {
  throw ScriptError("script line " + std::to_string(a.line) + ": '" + a.verb +
                    (a.arg.empty() ? "" : " " + a.arg) + "' does not fit: the program waits for " +
                    awaited);
}

void ScriptPlatform::endLine() {
  if (lineOpen_) {
    out_ << '\n';
    lineOpen_ = false;
  }
}

// ---------------------------------------------------------------- console

// A prompt leaves its line open; the typed answer, a further prompt or the
// next record continue it, as on the console.
void ScriptPlatform::prompt(std::string_view text) {
  out_ << text;
  lineOpen_ = true;
}

void ScriptPlatform::runMenu(const Action& a) {
  for (const MenuItem& m : menus_) {
    if (m.flags & kMenuSeparator) continue;
    if (stripAccess(m.text) != a.arg) continue;
    switch (m.routine.builtIn) {
      case BuiltIn::NoAction:
        return;
      case BuiltIn::Exit:
        stopProgram("", "", false);
      case BuiltIn::Help:
        for (std::string_view rest = platformHelpText(); !rest.empty();) {
          std::size_t nl = rest.find('\n');
          writeUnit(kMainUnit, rest.substr(0, nl));
          rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        }
        return;
      case BuiltIn::None:
        break;
    }
    if (!m.routine.run) return;
    ++commandDepth_;
    try {
      m.routine.run();
    } catch (...) {
      --commandDepth_;
      throw;
    }
    --commandDepth_;
    return;
  }
  throw ScriptError("script line " + std::to_string(a.line) + ": no menu item '" + a.arg + "'");
}

std::string ScriptPlatform::readLine() {
  if (!keys_.empty()) {
    Action a{line_, "keys", ""};
    mismatch(a, "a typed line (keys are left over)");
  }
  for (;;) {
    const bool idle = commandDepth_ == 0 && !menus_.empty();
    Action a = need();
    if (a.verb == "type") {
      out_ << a.arg << '\n';
      lineOpen_ = false;
      return a.arg;
    }
    if (a.verb == "menu" && idle) {
      endLine();
      runMenu(a);
      continue;
    }
    mismatch(a, idle ? "a typed line or a menu choice" : "a typed line");
  }
}

bool ScriptPlatform::readLineOrKey(std::string& line, int& key) {
  auto it = windows_.find(active_);
  const bool graph = it != windows_.end() && it->second.graphics && it->second.open;
  if (!graph) {
    line = readLine();
    return false;
  }
  if (keys_.empty()) {
    Action a = need();
    if (a.verb == "type") {
      out_ << a.arg << '\n';
      lineOpen_ = false;
      line = a.arg;
      return false;
    }
    if (a.verb != "keys") mismatch(a, "a typed line or keys in the active graphics window");
    std::vector<int> codes = parseKeys(a);
    keys_.insert(keys_.end(), codes.begin(), codes.end());
    if (keys_.empty()) return readLineOrKey(line, key);
  }
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void ScriptPlatform::pause(std::string_view text) {
  prompt(text);
  Action a = need();
  if (a.verb != "type") mismatch(a, "Enter after the pause prompt (type)");
  out_ << a.arg << '\n';
  lineOpen_ = false;
}

// ---------------------------------------------------------------- windows

void ScriptPlatform::openText(int unit, std::string_view title) {
  Window& w = windows_[unit];
  if (w.graphics && w.open) snapshot(unit, w);
  w = Window{std::string(title), false, true, {}, nullptr};
}

void ScriptPlatform::openGraphics(int unit, std::string_view title) {
  auto it = windows_.find(unit);
  if (it != windows_.end() && it->second.graphics && it->second.open) snapshot(unit, it->second);
  windows_[unit] = Window{std::string(title), true, true, {}, nullptr};
  active_ = unit;
  endLine();
  out_ << "== window " << title << " ==\n";
}

void ScriptPlatform::closeUnit(int unit, bool keep) {
  auto it = windows_.find(unit);
  if (it == windows_.end() || !it->second.open) return;
  Window& w = it->second;
  if (w.graphics) snapshot(unit, w);
  w.open = false;
  if (keep && keepPictures_) closed_.push_back(std::make_unique<Window>(std::move(w)));
  windows_.erase(it);
  if (active_ == unit) active_ = -1;
}

void ScriptPlatform::writeUnit(int unit, std::string_view record) {
  if (unit == kMainUnit) {
    out_ << record << '\n';
    // A ring of the last records, reusing its strings' storage.
    recentMain_[recentNext_].assign(record);
    recentNext_ = (recentNext_ + 1) % recentMain_.size();
    lineOpen_ = false;
    return;
  }
  endLine();
  auto it = windows_.find(unit);
  std::string title = it != windows_.end() ? it->second.title : "unit " + std::to_string(unit);
  out_ << title << "| " << record << '\n';
  // A graphics window shows its records in its text window, as on screen;
  // the line break goes before the next record, so a one-row text window
  // keeps showing the last one.
  if (it != windows_.end() && it->second.graphics && it->second.raster) {
    Window& w = it->second;
    if (w.textStarted) w.raster->outText("\n");
    w.raster->outText(record);
    w.textStarted = true;
  }
}

void ScriptPlatform::place(int, Placement, int, int, int, int) {}

void ScriptPlatform::setActive(int unit) {
  if (windows_.count(unit)) active_ = unit;
}

void ScriptPlatform::setFocus(int unit) {
  if (windows_.count(unit)) active_ = unit;
}

WindowConfig ScriptPlatform::configure(const WindowConfig& wanted) {
  auto it = windows_.find(active_);
  if (it == windows_.end() || !it->second.graphics)
    stopProgram("Graphics routine called without an active graphics window");
  WindowConfig c = wanted;
  if (c.xpix <= 0) c.xpix = 640;
  if (c.ypix <= 0) c.ypix = 480;
  if (c.cols <= 0) c.cols = c.xpix / 8;
  if (c.rows <= 0) c.rows = c.ypix / 16;
  if (c.colours <= 0) c.colours = 256;
  if (c.fontsize <= 0) c.fontsize = 16;
  if (c.bits <= 0) c.bits = 8;
  Window& w = it->second;
  if (!w.raster || w.raster->width() != c.xpix || w.raster->height() != c.ypix)
    w.raster = std::make_unique<Raster>(c.xpix, c.ypix, glyphs_);
  w.config = c;
  return c;
}

Raster& ScriptPlatform::raster() {
  auto it = windows_.find(active_);
  if (it == windows_.end() || !it->second.raster)
    stopProgram("Graphics routine called without a configured graphics window");
  return *it->second.raster;
}

void ScriptPlatform::snapshot(int unit, Window& w) {
  if (snapshotDir_.empty() || !w.raster) return;
  ++shots_;
  char num[16];
  std::snprintf(num, sizeof num, "%03d", shots_);
  std::filesystem::path p =
      std::filesystem::path(snapshotDir_) / (std::string(num) + "_" + fileSafe(w.title) + ".png");
  std::string why;
  if (writePng(*w.raster, p.string(), &why)) {
    saved_.push_back(p.string());
  } else {
    // The picture was asked for: without it the command did not do all it
    // was run for.
    err_ << "cannot save the picture of unit " << unit << " as " << p.string() << ": " << why
         << '\n';
    markFailed();
  }
}

// ---------------------------------------------------------------- keys

std::vector<int> ScriptPlatform::parseKeys(const Action& a) {
  static const std::map<std::string, std::vector<int>> named = {
      {"Left", {224, 75}},   {"Right", {224, 77}}, {"Up", {224, 72}},   {"Down", {224, 80}},
      {"Home", {224, 71}},   {"End", {224, 79}},   {"PgUp", {224, 73}}, {"PgDn", {224, 81}},
      {"Insert", {224, 82}}, {"Enter", {13}},      {"Esc", {27}},       {"Space", {32}}};
  std::vector<int> codes;
  const std::string& s = a.arg;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '{') {
      std::size_t close = s.find('}', i);
      if (close == std::string::npos)
        throw ScriptError("script line " + std::to_string(a.line) + ": unclosed '{' in keys");
      auto it = named.find(s.substr(i + 1, close - i - 1));
      if (it == named.end())
        throw ScriptError("script line " + std::to_string(a.line) + ": unknown key " +
                          s.substr(i, close - i + 1));
      codes.insert(codes.end(), it->second.begin(), it->second.end());
      i = close;
    } else {
      codes.push_back(static_cast<unsigned char>(s[i]));
    }
  }
  return codes;
}

int ScriptPlatform::waitKey() {
  while (keys_.empty()) {
    Action a = need();
    if (a.verb != "keys") mismatch(a, "keys in the active graphics window");
    std::vector<int> codes = parseKeys(a);
    keys_.insert(keys_.end(), codes.begin(), codes.end());
  }
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

// ---------------------------------------------------------------- menus, dialogs

bool ScriptPlatform::appendMenu(const MenuItem& item) {
  menus_.push_back(item);
  return true;
}

int ScriptPlatform::runDialog(Dialog& dialog) {
  dialog.restart();
  endLine();
  out_ << "== dialog " << dialog.caption() << " ==\n";
  std::set<int> shown;  // controls sharing an id (static texts) are listed once
  for (const ControlDef& c : dialog.def().controls) {
    std::string t = dialog.text(c.id);
    if (!t.empty() && shown.insert(c.id).second) out_ << c.id << ": " << t << '\n';
  }
  while (!dialog.ended()) {
    Action a = need();
    if (a.verb == "set") {
      std::size_t sp = a.arg.find(' ');
      std::string id = a.arg.substr(0, sp);
      std::string text = sp == std::string::npos ? std::string() : a.arg.substr(sp + 1);
      int n = 0;
      try {
        n = std::stoi(id);
      } catch (...) {
        mismatch(a, "set ID TEXT with a numeric control id");
      }
      if (!dialog.has(n)) mismatch(a, "set on a control of the open dialog");
      dialog.setText(n, text);
    } else if (a.verb == "press") {
      int found = -1;
      for (const ControlDef& c : dialog.def().controls) {
        bool button = c.type == ControlType::Button || c.type == ControlType::DefaultButton;
        if (!button) continue;
        if (std::to_string(c.id) == a.arg || stripAccess(dialog.text(c.id)) == a.arg) {
          found = c.id;
          break;
        }
      }
      if (found < 0) mismatch(a, "press on a button of the open dialog");
      if (!dialog.enabled(found)) mismatch(a, "press on an enabled button");
      dialog.press(found);
    } else if (a.verb == "close") {
      dialog.close();
    } else {
      mismatch(a, "set, press or close in the open dialog");
    }
  }
  return dialog.exitValue();
}

GlyphSource& ScriptPlatform::glyphs() {
  return *glyphs_;
}

}  // namespace korb::plot
