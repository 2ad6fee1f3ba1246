/*
 * Starts the analyzer and connects its menu to the commands. initialSettings walks the menu table
 * and lets routineFor attach an action to each item; mainProgram sets the defaults, takes the
 * command line, shows the banner, checks the pair list and then waits in idleLoop. From there on
 * the work is done by the menu actions, which share one Analyzer by reference. The help and
 * directory dialogs are handled here too.
 */
#include <cmath>
#include <filesystem>

#include "analyzer/analyzer.h"
#include "analyzer/commands.h"
#include "analyzer/graphs.h"
#include "analyzer/pairlist.h"
#include "analyzer/resources/dialogs.h"
#include "analyzer/resources/menus.h"
#include "analyzer/structure.h"
#include "base/ask.h"
#include "base/text.h"

namespace korb::analyzer {

namespace {

// The graph windows of the Display Menu.
GraphRoutines graphRoutines(plot::Platform& p, Analyzer& a) {
  // Both routines hold references to the platform and the analyzer, which must outlive them. Each
  // call makes its own Toolkit over the shared a.toolkit.
  return {[&p, &a](int entry) {
            plot::Toolkit tk(p, a.toolkit);
            PcfGraph(entry, tk, a);
          },
          [&p, &a] {
            plot::Toolkit tk(p, a.toolkit);
            AllPairsGraph(tk, a);
          }};
}

// A routine is either a built-in of the platform with an empty function, or BuiltIn::None with a
// function of the program. The captured references stay in the menu, so `p` and `a` must live as
// long as it does.
plot::MenuRoutine routineFor(res::Command c, plot::Platform& p, Analyzer& a) {
  using res::Command;
  switch (c) {
    case Command::NoAction:
      return {plot::BuiltIn::NoAction, {}};
    case Command::Exit:
      return {plot::BuiltIn::Exit, {}};
    case Command::PlatformHelp:
      return {plot::BuiltIn::Help, {}};
    case Command::CursorHelp:
      return {plot::BuiltIn::None, [&p] { cursorHelp(p); }};
    case Command::PairListHelp:
      return {plot::BuiltIn::None, [&p] { pairListHelp(p); }};
    case Command::Directory:
      return {plot::BuiltIn::None, [&p] { directoryCommand(p); }};
    case Command::Title:
    case Command::MaxDistance:
      return {plot::BuiltIn::None, [] {}};
    case Command::File08:
      // The graph routines are made when the command is chosen, not when the menu is built. The
      // five data-reading commands all go through runCommand in this way.
      return {plot::BuiltIn::None,
              [&p, &a] { runCommand(p, [&] { file08Command(p, a, graphRoutines(p, a)); }); }};
    case Command::File07:
      return {plot::BuiltIn::None,
              [&p, &a] { runCommand(p, [&] { file07Command(p, a, graphRoutines(p, a)); }); }};
    case Command::SiteFile:
      return {plot::BuiltIn::None,
              [&p, &a] { runCommand(p, [&] { siteFileCommand(p, a, graphRoutines(p, a)); }); }};
    case Command::AtomPositions:
      return {plot::BuiltIn::None,
              [&p, &a] { runCommand(p, [&] { atomPositionCommand(p, a, graphRoutines(p, a)); }); }};
    case Command::MicroAvs:
      return {plot::BuiltIn::None,
              [&p, &a] { runCommand(p, [&] { mgfCommand(p, a, graphRoutines(p, a)); }); }};
    case Command::StructureFactor:
      // Called directly with a Toolkit of its own, without runCommand or graph routines.
      return {plot::BuiltIn::None, [&p, &a] {
                plot::Toolkit tk(p, a.toolkit);
                structureFactorCommand(tk, a);
              }};
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn about a new command left out of it.
  return {plot::BuiltIn::None, [] {}};
}

}  // namespace

bool initialSettings(plot::Platform& p, Analyzer& a) {
  p.place(plot::kFrameUnit, plot::Placement::Set, 10, 0, 760, 850);
  // The order of the table is the order on screen, and the first item of a menu number becomes its
  // title, so entries cannot be sorted freely.
  for (const res::MenuEntry& e : res::kMenuBar) {
    plot::MenuItem item{e.menu, e.separator ? plot::kMenuSeparator : plot::kMenuEnabled, e.text,
                        routineFor(e.command, p, a)};
    p.appendMenu(item);
  }
  return true;
}

// Has to run before takeArguments, because it sets IAUTO back to 0 and would undo the choice of a
// pair-list file.
void startTables(Analyzer& a) {
  Settings& s = a.settings;
  s.PROGNAME = "KORB-QEL04";
  s.PROGDATE = "2015/06/26";
  a.files = md::FileNames();
  // With row i at RBOX(i - 1), 1001 rows reach RBOX(1000), which is 1 nm.
  s.NRPT = 1001;
  s.IAUTO = 0;
  // Must agree with the 0.01 step built into BoxRadii: this width goes into the densities, that
  // one into the radii.
  s.DRBOX = 0.01;  // RBOX: see BoxRadii
}

void takeArguments(Analyzer& a, const std::vector<std::string>& args) {
  // Only the first argument matters. It is kept whole: cutting a long path
  // to a fixed field would open a different file.
  if (args.empty() || trim(args[0]).empty()) return;
  a.settings.IAUTO = 1;
  // A name of 17 characters gets 33 trailing blanks, which code opening the file has to allow for.
  a.settings.PLNAME = args[0].size() >= 50 ? args[0] : fixedText(args[0], 50);
}

std::vector<std::string> banner(const Analyzer& a) {
  const Settings& s = a.settings;
  std::vector<std::string> b = {
      "================ [ " + fixedText(s.PROGNAME, 10) + " ] =====================",
      "=== Dravune & Dravelix & Kopex Result Analyzer ===",
      "        Pair Correlation Function Analyzer        ",
      "    -- orthogonal & oblique system support --     ",
      "                ver. " + fixedText(s.PROGDATE, 10),
      std::string(50, '='),
      " (Support data with [LNI=32109, LEL=8, LEM=10],   ",
      "     but, max number of pair is 15 (i.e. LEL<=5)  ",
      std::string(50, '-'),
      " Usage: korb-qel04.exe [korb_auto_xxxx.dat]       ",
      "                         ^--- pair list file      ",
      "",
  };
  // Reads IAUTO and PLNAME, so the arguments must have been taken by now. Both starred lines come
  // out 55 columns wide: 34 + 20 + 1 and 2 * 27 + 1.
  if (s.IAUTO == 1) {
    std::string stars;
    for (int i = 0; i < 10; ++i) stars += "*-";
    b.push_back("*-*-* Read pair-list <- data file " + stars + "*");
    b.push_back(" [" + s.PLNAME + "]");
    std::string line;
    for (int i = 0; i < 27; ++i) line += "*-";
    b.push_back(line + "*");
  }
  return b;
}

// Does not return, so nothing placed after it in mainProgram would run.
void idleLoop(plot::Platform& p) {
  // Typed numbers have no effect; the loop only keeps the program waiting
  // while the menu commands run. A typo is answered, never fatal.
  for (;;) {
    const TypedInteger t = firstInteger(p.readLine());
    if (t.kind == Typed::Other) p.write(" Not an integer: " + t.text + " (ignored)");
  }
}

void mainProgram(plot::Platform& p, Analyzer& a, const std::vector<std::string>& args) {
  startTables(a);
  takeArguments(a, args);
  for (const std::string& r : banner(a)) p.write(r);
  checkPairList(a.settings, p);
  idleLoop(p);
}

void cursorHelp(plot::Platform& p) {
  plot::Dialog d(res::dialog(109));
  p.runDialog(d);
}

void pairListHelp(plot::Platform& p) {
  plot::Dialog d(res::dialog(120));
  p.runDialog(d);
}

// Changes the working directory of the whole process, so relative file names opened later are
// looked up in the new place. Cancelling or leaving the field blank changes nothing.
void directoryCommand(plot::Platform& p) {
  namespace fs = std::filesystem;
  plot::Dialog d(res::dialog(117));
  std::error_code ec;
  // The error_code form does not throw for a directory that has vanished; the field then simply
  // starts empty.
  d.setText(res::IDC_DIRECTORY, fs::current_path(ec).string());
  if (p.runDialog(d) != plot::IDOK) return;
  std::string wanted(trim(d.text(res::IDC_DIRECTORY)));
  if (wanted.empty()) return;
  // Also false when the path cannot be examined, so that case gets the same message as a missing
  // directory. A relative entry is taken from the current directory.
  if (!fs::is_directory(wanted, ec)) {
    p.write(" Directory not found: " + wanted + " (working directory unchanged)");
    return;
  }
  fs::current_path(wanted, ec);
  // A directory can exist and still refuse entry, for example for lack of permission, hence this
  // second check.
  if (ec) {
    p.write(" Cannot change to " + wanted + ": " + ec.message());
    return;
  }
  p.write(" Working directory: " + fs::current_path(ec).string());
}

}  // namespace korb::analyzer
