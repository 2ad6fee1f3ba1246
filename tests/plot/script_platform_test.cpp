// The headless front end: what a session script can answer, what the
// transcript shows, and the exit statuses a batch run relies on.
#include "plot/script/script_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korb::plot {
namespace {

// Runs a small menu program on a ScriptPlatform with string streams in place of a terminal, and
// compares the exit status, transcript and error text with what the script should lead to. Most
// tests go through drive, which feeds one script to a fresh platform and program and returns an
// Outcome. Script lines are consumed as the program asks for input, so each line has to suit what
// the program is waiting for at that moment. The last test builds its own Program, because it
// inspects the platform after the run.
const DialogDef kAsk{114, "Set file name", 0, 0, 200, 60,
                     {{1054, ControlType::Text, "Input a file name", 0, 0, 10, 10},
                      {1053, ControlType::Edit, "", 0, 0, 10, 10},
                      {1, ControlType::DefaultButton, "OK", 0, 0, 10, 10},
                      {2, ControlType::Button, "Cancel", 0, 0, 10, 10}}};

struct Outcome {
  int status;
  std::string out, err;
};

// A small program: a menu with a command that asks a file name in a dialog,
// prompts for a number and waits for keys; the idle loop echoes lines.
Outcome drive(const std::string& script, const std::string& snapDir = "") {
  std::istringstream in(script);
  std::ostringstream out, err;
  ScriptPlatform p(in, out, err, snapDir, nullptr);
  Program prog;
  prog.name = "t";
  prog.initialSettings = [](Platform& pl) {
    pl.appendMenu({1, kMenuEnabled, "&File", {BuiltIn::NoAction, {}}});
    // The scripts say "1. Ask" without the trailing blanks and "Exit" without the ampersand, so
    // these labels also check that menu lookup ignores both.
    pl.appendMenu({1, kMenuEnabled, "1. Ask   ", {BuiltIn::None, [&pl] {
                     Dialog d(kAsk);
                     d.setText(1053, "file07.dat");
                     std::string name;
                     // Only OK has a handler. Cancel and closing the dialog reach the caller as a
                     // result other than 1, which leads to "cancelled".
                     d.bind(1, [&](Dialog& dd, int) {
                       dd.end(1);
                       name = dd.text(1053);
                     });
                     if (pl.runDialog(d) != 1) {
                       pl.write("cancelled");
                       return;
                     }
                     pl.write("name=" + name);
                     pl.prompt("Count : ");
                     pl.write("count=" + pl.readLine());
                     pl.openGraphics(30, "PCF graph");
                     pl.configure({});
                     std::string keys;
                     // Q ends the loop and is not recorded. The other keys are written as decimal
                     // codes, each followed by a comma.
                     for (int k; (k = pl.waitKey()) != 'Q';) keys += std::to_string(k) + ",";
                     pl.write("keys=" + keys);
                     pl.closeUnit(30, true);
                   }}});
    pl.appendMenu({1, kMenuSeparator, "", {BuiltIn::NoAction, {}}});
    pl.appendMenu({1, kMenuEnabled, "E&xit", {BuiltIn::Exit, {}}});
    pl.appendMenu({1, kMenuEnabled, "&Fail", {BuiltIn::None, [] { stopProgram("broken", "9898"); }}});
    return true;
  };
  prog.main = [](Platform& pl) {
    pl.write("banner");
    // The loop has no exit of its own: a run ends when readLine does not return, as at the end of
    // the script or on Exit.
    for (;;) pl.write("idle got [" + pl.readLine() + "]");
  };
  int status = p.run(prog);
  return {status, out.str(), err.str()};
}

TEST(ScriptPlatform, FullCommandTranscript) {
  // The menu command runs while the idle loop is still waiting in readLine, so the final bare
  // "type" answers that same wait with an empty line. In the keys, 8 gives 56, {Left} gives the
  // pair 224,75 and a gives 97; Q comes from the next script line.
  Outcome r = drive(
      "# a comment\n"
      "\n"
      "type 12\n"
      "menu 1. Ask\n"
      "set 1053 my file.dat\n"
      "press OK\n"
      "type 5\n"
      "keys 8{Left}a\n"
      "keys Q\n"
      "type\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "banner\n"
            "12\n"
            "idle got [12]\n"
            "== dialog Set file name ==\n"
            "1054: Input a file name\n"
            "1053: file07.dat\n"
            "1: OK\n"
            "2: Cancel\n"
            "name=my file.dat\n"
            "Count : 5\n"
            "count=5\n"
            "== window PCF graph ==\n"
            "keys=56,224,75,97,\n"
            "\n"
            "idle got []\n");
}

TEST(ScriptPlatform, DialogCloseAndPressById) {
  Outcome r = drive("menu 1. Ask\nclose\nmenu 1. Ask\npress 2\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("cancelled\n== dialog"), std::string::npos);
  // "cancelled\n" is 10 characters long, so this position means that nothing follows the second
  // cancel.
  EXPECT_EQ(r.out.rfind("cancelled\n"), r.out.size() - 10);
}

TEST(ScriptPlatform, ExitStatuses) {
  // Status 0 is a normal end, 1 a stopProgram call and 2 a script line that does not fit what the
  // program waits for. An empty errPart is found in any text, so those rows check the status
  // alone.
  struct Case {
    const char* script;
    int status;
    const char* errPart;
  } cases[] = {
      {"menu Exit\ntype never read\n", 0, ""},
      {"", 0, ""},
      {"menu Fail\n", 1, "9898"},
      {"keys Q\n", 2, "script line 1"},
      {"menu No such item\n", 2, "no menu item 'No such item'"},
      {"menu 1. Ask\ntype x\n", 2, "set, press or close in the open dialog"},
      {"menu 1. Ask\npress OK\nmenu Exit\n", 2, "waits for a typed line"},
      {"menu 1. Ask\npress Nope\n", 2, "press on a button"},
      {"menu 1. Ask\nset 99 x\n", 2, "set on a control"},
      {"bogus\n", 2, "script line 1: 'bogus'"},
      {"menu 1. Ask\npress OK\ntype 1\nkeys {Nope}\n", 2, "unknown key {Nope}"},
  };
  for (const Case& c : cases) {
    Outcome r = drive(c.script);
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.script << " -> " << r.err;
  }
}

TEST(ScriptPlatform, StopMessageGoesToStandardError) {
  Outcome r = drive("menu Fail\n");
  EXPECT_EQ(r.err, "broken\nStop - Program terminated. Code 9898\n");
  EXPECT_EQ(r.out, "banner\n");
}

TEST(ScriptPlatform, SnapshotsWhenUnitClosesAndAtExit) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "korb-script-snap-test";
  // Pictures left by an interrupted earlier run could otherwise satisfy the exists check.
  fs::remove_all(dir);
  fs::create_directories(dir);
  Outcome r = drive("menu 1. Ask\npress OK\ntype 1\nkeys Q\n", dir.string());
  EXPECT_EQ(r.status, 0);
  ASSERT_TRUE(fs::exists(dir / "001_PCF_graph.png")) << r.err;
  std::ifstream f(dir / "001_PCF_graph.png", std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  // The letters of a PNG signature stand at bytes 1 to 3. The zeroed buffer makes a short read
  // fail here.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korb::plot

namespace korb::plot {
namespace {

TEST(ScriptPlatform, ClosedGraphsLeaveOnlyTheirSavedPictures) {
  // A long batch session: a thousand graph windows, each saved as it closes
  // and then let go, so memory does not grow with the session.
  const auto dir = std::filesystem::path(::testing::TempDir()) / "korb_many_graphs";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::istringstream in("");
  std::ostringstream out, err;
  ScriptPlatform p(in, out, err, dir.string(), nullptr);
  Program prog{"t", {}, [](Platform& pl) {
                 for (int i = 0; i < 1000; ++i) {
                   pl.openGraphics(30, "graph");
                   pl.configure({120, 60, -1, -1, -1, -1, -1});
                   pl.raster().setColour(i % 16);
                   // The remainder keeps the column within 0 to 119, inside the window 120 wide;
                   // the last graph, i = 999, uses colour 7 and column 39.
                   pl.raster().setPixelAt(i % 120, 0);
                   pl.closeUnit(30, true);
                 }
               }};
  EXPECT_EQ(p.run(prog), 0) << err.str();
  EXPECT_EQ(p.keptPicture(0), nullptr);
  // Exactly one picture per closed graph: the end of the run must not save any of them again.
  EXPECT_EQ(p.snapshots().size(), 1000u);
  // The number is padded to three digits but may grow beyond them, so the thousandth name is not
  // cut short.
  EXPECT_TRUE(std::filesystem::exists(dir / "1000_graph.png"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korb::plot
