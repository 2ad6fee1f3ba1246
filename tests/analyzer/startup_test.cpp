// Start-up of the analyzer: tables, command line, banner, menus and the
// small help commands, checked on the program's own routines and end to end
// through the scripted front end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "analyzer/analyzer.h"
#include "plot/script/script_platform.h"

namespace korb::analyzer {
namespace {

TEST(Startup, RadiusGridGoesThroughSinglePrecision) {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  EXPECT_EQ(a->settings.RBOX(0), 0.0);
  // 0.01 has no exact binary form, so the float widened to double differs from 0.01, and the grid
  // must carry that rounding. Row i is 0.01 i as a float, times 0.1.
  EXPECT_EQ(a->settings.RBOX(1), static_cast<double>(0.01f) * 0.1);
  EXPECT_EQ(a->settings.RBOX(10000), 100.0 * 0.1);  // 100.0 is exact in float
  EXPECT_EQ(a->settings.RBOX(10003), static_cast<double>(100.03f) * 0.1);
  EXPECT_NE(a->settings.RBOX(10003), 100.03 * 0.1);  // the single-precision step shows
  EXPECT_EQ(a->settings.DRBOX, 0.01);
  EXPECT_EQ(a->settings.NRPT, 1001);
  EXPECT_EQ(a->files.FNTAB(4), "file07.dat");
  // fixedName pads the name to 16 characters, while FNTAB gives it without padding.
  EXPECT_EQ(a->files.fixedName(2), "file05.dat      ");
  EXPECT_EQ(a->files.FNTAB(15), "file081.dat");
  EXPECT_EQ(a->files.FNTAB(1), "");
}

TEST(Startup, PairListArgument) {
  // Only the first argument counts: a blank one means none, even with a second present. Names are
  // padded to 50 characters, so the 9 of pairs.dat gain 41 blanks, while a name of 60 gains none.
  struct Case {
    std::vector<std::string> args;
    int iauto;
    std::string plname;
  } cases[] = {
      {{}, 0, ""},
      {{"   ", "second.dat"}, 0, ""},
      {{"pairs.dat", "ignored"}, 1, "pairs.dat" + std::string(41, ' ')},
      // Kept whole: a cut name would open another file.
      {{std::string(40, 'p')}, 1, std::string(40, 'p') + std::string(10, ' ')},
      {{std::string(60, 'q')}, 1, std::string(60, 'q')},
  };
  for (const Case& c : cases) {
    auto a = std::make_unique<Analyzer>();
    startTables(*a);
    takeArguments(*a, c.args);
    EXPECT_EQ(a->settings.IAUTO, c.iauto);
    EXPECT_EQ(a->settings.PLNAME, c.plname);
  }
}

TEST(Startup, BannerRecords) {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  std::vector<std::string> b = banner(*a);
  ASSERT_EQ(b.size(), 12u);
  EXPECT_EQ(b[0], "================ [ KORB-QEL04 ] =====================");
  EXPECT_EQ(b[4], "                ver. 2015/06/26");
  EXPECT_EQ(b[5], std::string(50, '='));
  EXPECT_EQ(b[9], " Usage: korb-qel04.exe [korb_auto_xxxx.dat]       ");
  EXPECT_EQ(b[11], "");
  // Record 4 is 16 blanks and 15 characters of version text, hence 31.
  for (std::size_t i = 1; i < 11; ++i) EXPECT_EQ(b[i].size(), i == 4 ? 31u : 50u) << i;

  // The banner is built from the current state, so the same Analyzer now gives three more records.
  // The name is padded to 50 inside its brackets: 8 characters plus 42 blanks.
  takeArguments(*a, {"auto.dat"});
  b = banner(*a);
  ASSERT_EQ(b.size(), 15u);
  EXPECT_EQ(b[12], "*-*-* Read pair-list <- data file *-*-*-*-*-*-*-*-*-*-*");
  EXPECT_EQ(b[13], " [auto.dat" + std::string(42, ' ') + "]");
  EXPECT_EQ(b[14].size(), 55u);
  EXPECT_EQ(b[14].substr(50), "*-*-*");
}

// ---------------------------------------------------------------- scripted

struct Outcome {
  int status;
  std::string out, err;
};

// Runs one script on a fresh Analyzer. Both callbacks hold state or args by reference, so the
// program must finish before this function returns. The working directory belongs to the process
// and carries over from one session to the next.
Outcome session(const std::string& script, std::vector<std::string> args = {}) {
  std::istringstream in(script);
  std::ostringstream out, err;
  plot::ScriptPlatform p(in, out, err, "", nullptr);
  auto state = std::make_unique<Analyzer>();
  plot::Program prog{"korb-qel04", [&](plot::Platform& pl) { return initialSettings(pl, *state); },
                     [&](plot::Platform& pl) { mainProgram(pl, *state, args); }};
  int status = p.run(prog);
  return {status, out.str(), err.str()};
}

// Counts newlines, so a last line without one is not included.
int countLines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST(StartupSession, BannerIdleAndExit) {
  Outcome r = session("");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(countLines(r.out), 12);
  // The argument only adds text after the usual banner: past that length, the next 34 characters
  // begin the extra record.
  EXPECT_EQ(session("", {"list.dat"}).out.substr(r.out.size()).substr(0, 34),
            "*-*-* Read pair-list <- data file ");

  r = session("type 5\ntype abc\ntype 7 8\nmenu Max distance\nmenu Window Size\nmenu Exit\ntype 1\n");
  EXPECT_EQ(r.status, 0);
  // The banner ends with an empty record, so the first double newline marks its end. The two menu
  // items before Exit print nothing, and the 1 typed after it must not be echoed.
  std::string tail = r.out.substr(r.out.find("\n\n") + 2);
  EXPECT_EQ(tail, "5\nabc\n Not an integer: abc (ignored)\n7 8\n");
}

TEST(StartupSession, CursorHelpShowsItsTexts) {
  Outcome r = session("menu Cursor manupilation\npress OK\nmenu Cursor manupilation\npress Close\n");
  EXPECT_EQ(r.status, 0);
  // Compared letter for letter in the order the dialog shows its items, so 1012 stands before
  // 1006.
  const char* expected =
      "== dialog Cursor usage (Infomation) ==\n"
      "1001: Cursor Operation on PCF graph\n"
      "1002: Cursor moving (ten key)\n"
      "1003: <<<- [7] 8 [9]->>>\n"
      "1004:  <<-[4] 5 [6]->>\n"
      "1005:   <-[1] 2 [3]->\n"
      "1012: or Home PgUp, Left Right, End PgDn\n"
      "1006: functions\n"
      "1007: [M] : mark\n"
      "1008: [E] : expanding area\n"
      "1009: [A] : set point for calclulate area \n"
      "1010: [S] : show the value\n"
      "1011: [Q] : quit from the analysis mode\n"
      "1: OK\n"
      "2: Close\n";
  std::size_t first = r.out.find(expected);
  ASSERT_NE(first, std::string::npos) << r.out;
  // Searching from one past the first hit demands a second showing, after OK closed the first.
  EXPECT_NE(r.out.find(expected, first + 1), std::string::npos);
}

TEST(StartupSession, PairListHelpExplainsTheLayout) {
  Outcome r = session("menu Pair List File\npress OK\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("1201: Pair List File Format\n"), std::string::npos);
  EXPECT_NE(r.out.find("blank line"), std::string::npos);
}

TEST(StartupSession, DirectoryChangesOnlyToAnExistingFolder) {
  namespace fs = std::filesystem;
  fs::path before = fs::current_path();
  fs::path target = fs::temp_directory_path() / ("korb-dir-test-" + std::to_string(::getpid()));
  fs::create_directories(target);
  // The temporary folder may be reached through a symbolic link, while the current path is
  // reported resolved.
  fs::path canonical = fs::canonical(target);

  Outcome r = session("menu Directory\nset 1032 " + (target / "missing").string() + "\npress OK\n");
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_NE(r.out.find(" Directory not found: " + (target / "missing").string()), std::string::npos);
  EXPECT_NE(r.out.find("1032: " + before.string() + "\n"), std::string::npos);

  // The folder exists this time, but Cancel must discard the entry.
  r = session("menu Directory\nset 1032 " + target.string() + "\npress Cancel\n");
  EXPECT_EQ(fs::current_path(), before);

  r = session("menu Directory\nset 1032 " + target.string() + "\npress OK\n");
  EXPECT_EQ(fs::current_path(), canonical);
  EXPECT_NE(r.out.find(" Working directory: " + canonical.string()), std::string::npos);
  // Other tests share the process and its working directory. The checks above use EXPECT, which
  // does not leave the test on failure, so this line is still reached.
  fs::current_path(before);
}

TEST(StartupSession, QuickWinHelpIsShown) {
  Outcome r = session("menu QuickWin Help\n");
  EXPECT_EQ(r.status, 0);
  // The banner alone takes 12 lines, so at least two lines of help must follow.
  EXPECT_GT(countLines(r.out), 13);
}

}  // namespace
}  // namespace korb::analyzer
