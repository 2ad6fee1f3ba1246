// The viewer end to end: talvo2 itself in scripted mode, in a folder with
// a cut of the molten-KCl run, driven through every menu choice; checked on
// its transcript, the history files it writes and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_session.h"

namespace {

namespace fs = std::filesystem;

using korb::testing::Outcome;

class ViewerSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvo2-e2e-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void useRun(const std::string& fixture) {
    for (const char* f : {"file05.dat", "file07.dat", "file09v.dat"})
      fs::copy_file(fs::path(KORB_TEST_DATA) / "viewer" / fixture / f, dir_ / f);
  }
  std::vector<std::string> lines(const std::string& name) {
    std::ifstream f(dir_ / name);
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
  }
  Outcome run(const std::string& script, const std::string& args = "") {
    return korb::testing::runSession(dir_, TALVO2_BIN, script, args);
  }
  static bool has(const std::string& out, const std::string& piece) {
    return out.find(piece) != std::string::npos;
  }

  fs::path dir_;
};

// The thinning question's eight lines, before the typed answer.
const std::string kThinList =
    "    1 = Save all     \n  Thin out (mabiku)  \n    2 = half         \n"
    "    3 = 1/3          \n    4 = 1/4          \n    5 = 1/5          \n"
    "    6 = 1/10         \n    7 = other(input) \n";

TEST_F(ViewerSession, StartUpSummaryAndQuit) {
  useRun("kcl");
  Outcome r = run("type 9\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Reading [file05.dat      ]\nMD........\n")) << r.out;
  EXPECT_TRUE(has(r.out, "Reading [file07.dat    ]\n"));
  EXPECT_TRUE(has(r.out, "MD principal data| --- MD result analysis ---\n"
                         "MD principal data|  Title: Molten KCl 1000 ions, Tosi-Fumi BMH, NVT "
                         "1100 K (LAMMPS)    \n"
                         "MD principal data|      2 Elements   1000 particles\n"));
  EXPECT_TRUE(has(r.out, "MD principal data|  2  Cl   -1.000 35.453  1.585  8.000 77.707 ******"
                         "   500\n"));
  EXPECT_TRUE(has(r.out, "MD principal data|    0.1000E-14       1           10.000 10.000\n"));
  EXPECT_TRUE(has(r.out, "MD principal data|     2000   100    100   100    10\n"));
  EXPECT_TRUE(has(r.out, "List of valuables|     Mean square displacement of ion  ...    35-44\n"));
  // The range shown starts with the snapshot header's record count.
  EXPECT_TRUE(has(r.out, " [      1] - [    200] / [      1]")) << r.out;
  EXPECT_TRUE(has(r.out, "9. Quit" + std::string(44, ' ') + "\n  Select : 9\n"));
  EXPECT_FALSE(has(r.out, "== window"));
}

TEST_F(ViewerSession, GroupsSavedWholeAndThinned) {
  useRun("kcl");
  fs::create_directories(dir_ / "shots");
  Outcome r = run(
      "type 2\ntype 1\ntype 1\n"             // group 2, save all -> history2.dat
      "type 1\ntype 1\ntype 6\n"             // group 1, 1/10 -> history1.dat
      "type 4\ntype 1\ntype 7\ntype 0\n"     // group 4, a size of 0 is 1 -> history4.dat
      "type 3\ntype 1\ntype 12\n"            // group 3, a step of 12 -> history3.dat
      "type 5\ntype 2\n"                     // group 5, not saved
      "type 9\n",
      "--snapshots shots");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, " Save [history2.dat] \n Save data from the first to [    25 ] steps\n" +
                             kThinList + "1\n  thin out per            1 step\n"
                             "  Thin out step is          25\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "6\n  thin out per           10 step\n  Thin out step is           2\n"
                         " Table written: history1.dat\n"));
  EXPECT_TRUE(has(r.out, "7\n Input thin out size \n0\n  thin out per            1 step\n"));
  struct Saved {
    const char* name;
    std::size_t records;
    const char* labels;
  } saved[] = {
      {"history2.dat", 25, " Time          Press.           Pxx           Pyy"},
      {"history1.dat", 3, " Time           Temp.        Press.       Total_E"},
      {"history4.dat", 25, " Time           Temp.       Temp_K        Temp_Cl"},
      {"history3.dat", 3, " Time           Temp.        Press.       Coul._E"},
  };
  for (const Saved& s : saved) {
    const std::vector<std::string> t = lines(s.name);
    ASSERT_EQ(t.size(), 4 + s.records) << s.name;
    EXPECT_EQ(t[0].substr(0, 73),
              "5==== MD Result -- History of MD simulation -- output of [TALVO2.EXE] at ");
    EXPECT_EQ(t[0].substr(89), " ====");  // after the 16-character time stamp
    EXPECT_EQ(t[2].substr(0, 49), s.labels) << s.name;
    // Record 1 of the run, 10 fs; the temperature of group 1 as written.
    EXPECT_EQ(t[4].substr(0, 10), "      10.0") << s.name;
    EXPECT_EQ(t[4].size(), 10u + 7 * 14) << s.name << ": the record ends after its last value";
  }
  EXPECT_EQ(lines("history1.dat")[4].substr(10, 14), "  0.109239E+04");
  EXPECT_EQ(lines("history1.dat")[5].substr(0, 10), "     110.0");  // record 11
  EXPECT_EQ(lines("history3.dat")[6].substr(0, 10), "     250.0");  // record 25
  EXPECT_FALSE(fs::exists(dir_ / "history5.dat"));
  for (const char* png : {"001_History-1.png", "005_History-5.png"})
    EXPECT_TRUE(fs::exists(dir_ / "shots" / png)) << png;
}

TEST_F(ViewerSession, HistoryThatCannotBeWrittenFailsTheRun) {
  // history2.dat is a folder: the save says why, the session goes on, and
  // the run ends reporting the failure.
  useRun("kcl");
  fs::create_directories(dir_ / "history2.dat");
  Outcome r = run("type 2\ntype 1\ntype 1\ntype 9\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "history2.dat")) << r.out;
  EXPECT_TRUE(has(r.out, "(history not saved)")) << r.out;
  EXPECT_FALSE(has(r.out, " Table written: history2.dat")) << r.out;
  EXPECT_TRUE(has(r.out, "1 command failed during the session")) << r.out;
}

TEST_F(ViewerSession, RefusalsRangeBackgroundAndOwnGroup) {
  useRun("kcl");
  Outcome r = run(
      "type x\ntype 42\n"                          // not a number, not a choice: asked again
      "type 0\ntype 0\ntype 300\ntype 5\ntype 3\ntype 20\ntype 2\n"  // range 5..20
      "type 8\ntype 8\n"                            // background there and back
      "type 6\ntype 14\ntype 3\ntype 9\ntype 1\ntype 45\ntype 30\ntype 2\ntype 20\n"
      "type 1\ntype 3\ntype 12\ntype 8\ntype 1\n"   // save: 3 and 12 refused, history8.dat
      "type 9\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "  Select : x\n Not an integer: x (enter 0 .. 10)\n"
                         "  Select : 42\n Out of range: 42 (enter 0 .. 10)\n"))
      << r.out;
  // Before the first pass the bound is the history's own count (26 records,
  // the last not counted), not the snapshot header's 200.
  EXPECT_TRUE(has(r.out, " Input new  Start   step (I7): 0\n Out of range: 0 (enter 1 .. 25)\n"
                         " Input new  Start   step (I7): 300\n Out of range: 300 (enter 1 .. 25)\n"
                         " Input new  Start   step (I7): 5\n"
                         " Input new   End    step (I7): 3\n Out of range: 3 (enter 5 .. 25)\n"
                         " Input new   End    step (I7): 20\n"
                         " Input new Interval step (I7): 2\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, " [      5] - [     20] / [      2]"));
  EXPECT_TRUE(has(r.out, " 5th\n45\n Out of range: 45 (enter 1 .. 44)\n30\n"));
  EXPECT_TRUE(has(r.out, "  Input a # number (5< # <10 ) : \n3\n Warning !!  Can not use under "
                         "5. \n  file name is [history#.dat]. \n"
                         "  Input a # number (5< # <10 ) : \n12\n"
                         " Warning !!  Can not use over 9. \n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "8\n Save [history8.dat] \n"));
  const std::vector<std::string> t = lines("history8.dat");
  ASSERT_EQ(t.size(), 4u + 25);  // the file always holds every record from the first
  EXPECT_EQ(t[2].substr(0, 49), " Time           Temp.        Press.           Pxx");
  // 1, 2, 3, 9, 14, 20, 30: quantity 30 is the temperature of a sixth species,
  // which this run does not have (its label "Temp_" and two blanks, A7); the
  // eighth label's 7X is not transmitted.
  EXPECT_EQ(t[2].substr(7 + 5 * 14), "       cell  b       Temp_  ");
}

TEST_F(ViewerSession, FourierTransformAndTheSaveAfterIt) {
  useRun("kcl");
  fs::create_directories(dir_ / "shots");
  Outcome r = run(
      "type 7\ntype 0\ntype 1\ntype 1\n"  // first pass: no group yet; the save asks for a file
      "type 6\ntype 2\n"
      "type 1\ntype 1\ntype 1\n"          // group 1, saved as history1.dat
      "type 7\ntype 2\ntype 1\ntype 2\n"  // transform of the pressure; saved again to history1
      "type 9\n",
      "--snapshots shots");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, " Select a unit for Fourier Tansform (FT) / label\n0\n Out of range: 0"));
  EXPECT_TRUE(has(r.out, " Fourier transform of 1 [  Temp.] over records 1 - 25\n"
                         "     k  real part  imag. part   amplitude\n"
                         "     1 "))
      << r.out;
  EXPECT_TRUE(has(r.out, "== window FT-1 ==\n== window History-1 ==\n"));
  EXPECT_TRUE(has(r.out, " Fourier transform of 2 [ Press.] over records 1 - 25\n"));
  // The table has k = 1 .. 12 (half of 25 records).
  EXPECT_TRUE(has(r.out, "\n    12 ")) << r.out;
  EXPECT_FALSE(has(r.out, "\n    13 "));
  // The save after choice 7 keeps the file of the save before, unasked.
  const std::size_t last = r.out.rfind(" Save data ? 1=Yes / 2=No   1\n");
  ASSERT_NE(last, std::string::npos);
  EXPECT_EQ(r.out.compare(last + 30, 30, " Save data from the first to ["), 0) << r.out.substr(last);
  EXPECT_EQ(lines("history6.dat").size(), 4u + 13);
  // No quantity on the first pass: the label record ends with its text (the
  // blanks before a first label that never comes are not transmitted).
  EXPECT_EQ(lines("history6.dat")[2], " Time  ");
  EXPECT_EQ(lines("history1.dat")[2].substr(0, 21), " Time           Temp.");
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "001_FT-1.png"));
}

TEST_F(ViewerSession, FieldOptionAddsAQuantity) {
  useRun("field");
  Outcome r = run("type 1\ntype 1\ntype 1\ntype 9\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> t = lines("history1.dat");
  ASSERT_EQ(t.size(), 4u + 25);
  EXPECT_EQ(t[2].substr(7 + 7 * 14), "       Elec.F.");
  EXPECT_EQ(t[3].substr(7 + 7 * 14), "        V m-1 ");
  EXPECT_EQ(t[4].substr(10 + 7 * 14), "  0.500000E+03");
}

TEST_F(ViewerSession, AllQuantitiesStopWithCode2121) {
  useRun("kcl");
  Outcome r = run("type 10\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "Code 2121")) << r.out;
}

TEST_F(ViewerSession, PassTenIsHistoryStar) {
  useRun("kcl");
  std::string s;
  for (int i = 0; i < 10; ++i) s += "type 2\ntype 2\n";
  Outcome r = run(s + "type 9\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "== window History-9 ==\n"));
  EXPECT_TRUE(has(r.out, "== window History-* ==\n"));
}

// The statistics table after each pass; the key S in the History window
// while the save question waits, and only then (a key at the menu is a
// script that does not fit).
TEST_F(ViewerSession, StatisticsTableAndTheKeyThatShowsThemInTheWindow) {
  useRun("kcl");
  fs::create_directories(dir_ / "shots");
  Outcome r = run("type 1\nkeys S\ntype 1\ntype 1\ntype 9\n", "--snapshots shots");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "== window History-1 ==\n Statistics of records 1 - 25 ")) << r.out;
  EXPECT_TRUE(has(r.out, "\n   Temp.  ")) << r.out;
  EXPECT_TRUE(has(r.out, "  K\n  Press.  ")) << r.out;
  EXPECT_TRUE(has(r.out, " Save data ? 1=Yes / 2=No   1\n Save [history1.dat] \n"));
  EXPECT_TRUE(fs::exists(dir_ / "history1.dat"));
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "001_History-1.png"));

  Outcome early = run("keys S\ntype 9\n");
  EXPECT_EQ(early.status, 2) << early.out;
}

TEST_F(ViewerSession, MissingDeckOrHistory) {
  Outcome none = run("type 1\n");
  EXPECT_EQ(none.status, 1) << none.out;
  EXPECT_TRUE(has(none.out, "file05.dat")) << none.out;

  useRun("kcl");
  fs::remove(dir_ / "file09v.dat");
  Outcome r = run("type 1\ntype 9\n");
  EXPECT_EQ(r.status, 1) << r.out;  // the group asked for could not be drawn
  EXPECT_TRUE(has(r.out, "file09v.dat")) << r.out;
  EXPECT_TRUE(has(r.out, " The history file09v.dat has no records to plot\n")) << r.out;
  EXPECT_FALSE(has(r.out, "== window History"));
}

// A history with nothing to plot (empty, or one record, which the count
// leaves out) is a failed pass: the pass ends there, the menu comes back
// for the script's next answer, and the run ends with status 1.
TEST_F(ViewerSession, HistoryWithNothingToPlotIsAFailedPass) {
  useRun("kcl");
  std::string first;
  {
    const auto all = lines("file09v.dat");
    for (int k = 0; k < 5; ++k) first += all[static_cast<std::size_t>(k)] + "\n";
  }
  for (const std::string& history : {std::string(), first}) {
    std::ofstream(dir_ / "file09v.dat", std::ios::trunc) << history;
    Outcome r = run("type 1\ntype 2\ntype 9\n");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, " The history file09v.dat has no records to plot\n")) << r.out;
    EXPECT_TRUE(has(r.out, "talvo2: 2 commands failed during the session")) << r.out;
    EXPECT_FALSE(has(r.out, "== window History")) << r.out;
    EXPECT_FALSE(has(r.out, "Save data ?")) << r.out;
  }
}

// A value too large for its field in a saved table: the layout stays (the
// field is written as asterisks), the user is told file and column, and
// the run ends with status 1.
TEST_F(ViewerSession, TimeTooLargeForItsFieldIsReported) {
  useRun("kcl");
  // Ten million steps between records of 1 fs: record 10 stands at 1E8 fs,
  // one digit more than F10.1 holds.
  std::string deck;
  for (const std::string& l : lines("file05.dat"))
    deck += (l.rfind("STEPS", 0) == 0 ? l.substr(0, 50) + "  1.0000E7      0.00" : l) + "\n";
  std::ofstream(dir_ / "file05.dat", std::ios::trunc) << deck;
  Outcome r = run("type 1\ntype 1\ntype 1\ntype 9\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out,
                  " Table written: history1.dat\n history1.dat: column 1 (Time, F10.1) has a "
                  "value too large for its field in record 10 and in 15 more rows; "
                  "written as asterisks\n"))
      << r.out;
  const auto saved = lines("history1.dat");
  ASSERT_EQ(saved.size(), 4u + 25u);
  EXPECT_EQ(saved[4 + 8].substr(0, 10), "90000000.0");
  EXPECT_EQ(saved[4 + 9].substr(0, 10), "**********");
  // Every row keeps the layout's width up to its last value.
  for (std::size_t k = 4; k < saved.size(); ++k) EXPECT_EQ(saved[k].size(), 10u + 7 * 14) << k;
}

// A "history" of one line far longer than any history line is refused
// after its first kilobyte: it is not buffered whole, not echoed whole,
// and a NUL in it is shown as an escape. The file is sparse: a hundred
// megabytes of NUL bytes that take no room on the disk.
TEST_F(ViewerSession, OverlongHistoryLineIsRefusedWithoutReadingItWhole) {
  useRun("kcl");
  fs::resize_file(dir_ / "file09v.dat", 0);
  fs::resize_file(dir_ / "file09v.dat", std::uintmax_t{100} << 20);
  Outcome r = run("type 1\ntype 9\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(
      r.out,
      " file09v.dat, line 1: record 1, line 1 is longer than 1024 columns: this "
      "is not a history line (a history line spans at most 80)\n   \"" +
          [] {
            std::string z;
            for (int k = 0; k < 80; ++k) z += "\\0";
            return z;
          }() +
          "... (944 more characters)\"\n"))
      << r.out.substr(0, 4000);
  EXPECT_LT(r.out.size(), 20000u);
}

// Pictures asked for with --snapshots that cannot be written fail the run.
TEST_F(ViewerSession, PictureThatCannotBeSavedFailsTheRun) {
  useRun("kcl");
  fs::create_directories(dir_ / "shots" / "001_History-1.png");  // a folder in the picture's way
  Outcome r = run("type 1\ntype 2\ntype 9\n", "--snapshots shots");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.out, "cannot save the picture of unit 30 as shots/001_History-1.png")) << r.out;
  EXPECT_TRUE(has(r.out, "talvo2: 1 command failed during the session")) << r.out;
}

// A transcript that cannot be written (a full disk) is a failed run, said
// on standard error.
TEST_F(ViewerSession, LostTranscriptEndsWithStatusOne) {
  useRun("kcl");
  std::ofstream(dir_ / "session.txt") << "type 9\n";
  const std::string cmd = "cd '" + dir_.string() + "' && '" + TALVO2_BIN +
                          "' --script session.txt >/dev/full 2>err.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream err(dir_ / "err.txt");
  std::stringstream text;
  text << err.rdbuf();
  EXPECT_TRUE(has(text.str(), "talvo2: the transcript could not be written to standard output"))
      << text.str();
}

// A "script" that never ends a line is refused at a length no action needs.
TEST_F(ViewerSession, ScriptWithoutLineEndsIsRefused) {
  useRun("kcl");
  const std::string cmd = "cd '" + dir_.string() + "' && '" + TALVO2_BIN +
                          "' --script /dev/zero 2>&1 >/dev/null | head -c 2000";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[2048];
  const std::size_t n = fread(buf, 1, sizeof buf, f);
  pclose(f);
  EXPECT_TRUE(has(std::string(buf, n),
                  "script line 1: longer than 16384 characters, which no "
                  "action needs: this is not a session script"))
      << std::string(buf, n);
  Outcome r = run("", "");  // an empty script is fine
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string status =
      "cd '" + dir_.string() + "' && '" + TALVO2_BIN + "' --script /dev/zero >/dev/null 2>&1";
  const int st = std::system(status.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 2);
}

}  // namespace
