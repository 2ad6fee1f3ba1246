// The analyzer end to end: the program itself, driven by session scripts in
// scripted mode on data written here, checked on its transcript, the table
// files it writes and its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "records/records.h"
#include "tests/support/run_session.h"
#include "tools/md_models.h"

namespace {

namespace fs = std::filesystem;
using korb::rec::format;
using korb::rec::Layout;

struct Species {
  std::string symbol;
  std::vector<std::array<double, 3>> atoms;  // fractional
};

// A snapshot of the MD programs' file07 type: header layout 6 (100 columns),
// long atom lines.
std::string snapshotText(const std::vector<Species>& species, double a, double b, double c,
                         std::array<double, 3> cosines = {0, 0, 0}) {
  std::string t;
  int total = 0;
  for (const Species& s : species) total += static_cast<int>(s.atoms.size());
  const int n = static_cast<int>(species.size());
  t += format(Layout("(A60,2I5)"), {"rock salt test cell", 1, 0}) + "\n";
  t += format(Layout("(I7,I3,9I10)"), {total, n, 1000, 1, 100, 0, 0, 0, 0, 0, 1}) + "\n";
  std::string names, counts, first, last;
  int at = 1;
  for (const Species& s : species) {
    const int k = static_cast<int>(s.atoms.size());
    names += format(Layout("(2X,A4)"), {korb::fixedText(s.symbol, 4)});
    counts += format(Layout("(I6)"), {k});
    first += format(Layout("(I6)"), {at});
    last += format(Layout("(I6)"), {at + k - 1});
    at += k;
  }
  t += names + "\n" + counts + "\n" + first + "\n" + last + "\n";
  t += format(Layout("(F10.2,F10.4,F10.2,3F10.5)"), {1300.0, 0.0, 1300.0, 0.0, 0.0, 0.0}) + "\n";
  t += format(Layout("(E10.3,A10,6F10.6)"),
              {2e-15, "", a, b, c, cosines[0], cosines[1], cosines[2]}) +
       "\n";
  t += format(Layout("(F10.6,A10,6F10.6)"), {1.5, "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}) + "\n";
  int kind = 0;
  for (const Species& s : species) {
    ++kind;
    for (const auto& p : s.atoms)
      t += format(Layout("(3F10.8,A1,3F9.7,1X,3F10.6,1X,I2)"),
                  {p[0], p[1], p[2], " ", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, kind}) +
           "\n";
  }
  return t;
}

// Rock salt, 2x2x2 conventional cells: Na-Cl 2.825 A, Na-Na 3.995 A.
std::vector<Species> rockSalt() {
  Species na{"Na", {}}, cl{"Cl", {}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) {
        std::array<double, 3> p = {i * 0.25, j * 0.25, k * 0.25};
        ((i + j + k) % 2 == 0 ? na : cl).atoms.push_back(p);
      }
  return {na, cl};
}

using korb::testing::Outcome;

class AnalyzerSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("korb-e2e-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string get(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::vector<std::string> lines(const std::string& name) {
    std::vector<std::string> v;
    std::istringstream s(get(name));
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
  }
  Outcome run(const std::string& script, const std::string& args = "") {
    return korb::testing::runSession(dir_, KORB_QEL04_BIN, script, args);
  }

  fs::path dir_;
};

const char* kFile07 =
    "menu 2. file07.dat type (a snap shot)\n"
    "set 1053 rocksalt.dat\n"
    "press OK\n";

// The first line of `text` that starts with `start`; empty when none does.
std::string lineStarting(const std::string& text, const std::string& start) {
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);)
    if (l.rfind(start, 0) == 0) return l;
  return {};
}

// The first shell of Cl-Na in the rock-salt cell: the peak at 2.825 A (one
// box low, as every table row; a peak one row wide is searched unsmoothed,
// so g_peak is the row's own), the shell ending at the first row of the
// empty gap before the next Cl shell at 4.893 A, six neighbours exactly.
const std::string kRockSaltShell = " Cl-Na    0.2810  271.687    0.2820    0.000    6.000";

TEST_F(AnalyzerSession, SnapshotAnalysisTablesAndMenu) {
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  Outcome r = run(std::string(kFile07) +
                  "type\n"  // the one pause after the NRECRD(2) lines
                  "press save all in file\n"
                  "press Create\n"
                  "press Cancel this dialog\n"
                  "menu Exit\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Read data from [rocksalt.dat  ]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NRECRD(2)          1\n"), std::string::npos) << r.out;
  // The Display Menu: captions and nearest distances (nm) one box below the
  // distances counted (2.825 A is counted in box 282, shown at 0.281 nm).
  const std::string menu =
      "1000: Na-Na\n1061: 0.3980\n3: Cl-Na\n1063: 0.2810\n4: Cl-Cl\n1064: 0.3980\n";
  EXPECT_NE(r.out.find(menu), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("5: "), std::string::npos);  // no fourth pair button

  for (const char* name : {"pcf_all_f07.dat", "pcf_f07.dat"}) {
    std::vector<std::string> t = lines(name);
    ASSERT_EQ(t.size(), 4u + 1001u) << name;
    EXPECT_EQ(t[0].rfind("4 ====== Pair Correlation Functions .. output of [KORB-QEL04] ver. "
                         "[2015/06/26] ======",
                         0),
              0u)
        << t[0];
    EXPECT_EQ(t[1].size(), 30u);
    EXPECT_EQ(t[1].substr(0, 11), "created at ");
  }
  std::vector<std::string> pcf = lines("pcf_all_f07.dat");
  EXPECT_EQ(pcf[3], "  nm    Na-Na   Cl-Na   Cl-Cl  ");
  EXPECT_EQ(pcf[4], " 0.000   0.000   0.000   0.000");
  EXPECT_EQ(pcf[4 + 500].size(), 6u + 8u * 3u);
  std::vector<std::string> rcn = lines("rcn_all_f07.dat");
  EXPECT_EQ(rcn[3], "  nm    Na-Na   Cl-Na   Cl-Cl   Na-Cl  ");
  // Six unlike neighbours at 0.2825 nm, twelve like ones at 0.3995 nm.
  EXPECT_EQ(rcn[4 + 420], " 0.420  12.000   6.000  12.000   6.000");
  EXPECT_EQ(rcn[4 + 283].substr(0, 22), " 0.283   0.000   6.000");
  // With no choice made, "save all in file" saves every pair, as the
  // all-pairs files hold them.
  EXPECT_EQ(lines("rcn_f07.dat")[3], rcn[3]);
  EXPECT_EQ(lines("rcn_f07.dat")[4 + 420], rcn[4 + 420]);
  EXPECT_EQ(lines("pcf_f07.dat")[4 + 283], pcf[4 + 283]);
  // Both files of a pair carry one time stamp.
  EXPECT_EQ(lines("pcf_all_f07.dat")[1], lines("rcn_all_f07.dat")[1]);
}

TEST_F(AnalyzerSession, FailedCommandLeavesTheSessionGoingButTheRunFails) {
  // A mistyped snapshot name, a folder given as the snapshot, and a file08
  // command without its files: each says why and ends; the good analysis
  // after them writes its tables; the end of the run still reports failure.
  fs::create_directories(dir_ / "afolder");
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  Outcome r =
      run("menu 1. file08.dat (standard MD output)\n"
          "menu 2. file07.dat type (a snap shot)\nset 1053 nofile07.dat\npress OK\n"
          "menu 2. file07.dat type (a snap shot)\nset 1053 afolder\npress OK\n" +
          std::string(kFile07) + "type\npress End program\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" cannot open nofile07.dat: No such file or directory"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" cannot open file07.dat: No such file or directory"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" cannot read afolder: it is a directory, not a data file"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("== dialog Display Menu =="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 commands failed during the session"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir_ / "pcf_all_f07.dat"));
}

TEST_F(AnalyzerSession, CancelledFileDialogLeavesTheProgramIdle) {
  Outcome r = run("menu 2. file07.dat type (a snap shot)\npress Cancel\ntype 3\nmenu Exit\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Read data from"), std::string::npos);
}

TEST_F(AnalyzerSession, GraphWindowsFromTheMenu) {
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  fs::create_directories(dir_ / "shots");
  Outcome r = run(std::string(kFile07) +
                      "type\n"
                      "press Cl-Na\n"
                      "keys 99999{Right}{Left}666A\n"  // 1 -> 251, 261, 251, 281: first mark
                      "keys 3333A\n"                   // 285: second mark, area table
                      "keys Q\n"
                      "press all\n"
                      "press End program\n",
                  "--snapshots shots");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("== window Pair correlation function ==\n"), std::string::npos);
  EXPECT_NE(r.out.find(" ----- Area analysis -----"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Auto1\n== window All pair correlations ==\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "001_Pair_correlation_function.png"));
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "002_All_pair_correlations.png"));
  // Compressed pictures: a 750 x 320 graph of a few colours is a few KB
  // (stored uncompressed it was 240 KB).
  EXPECT_LT(fs::file_size(dir_ / "shots" / "001_Pair_correlation_function.png"), 20000u);

  // The area between the marks against a trapezoid sum over the table written.
  std::vector<std::string> pcf = lines("pcf_all_f07.dat");
  double area = 0;
  for (int i = 281; i < 285; ++i) {
    const double x0 = std::stod(pcf[3 + i].substr(0, 6)), x1 = std::stod(pcf[4 + i].substr(0, 6));
    const double y0 = std::stod(pcf[3 + i].substr(14, 8)), y1 = std::stod(pcf[4 + i].substr(14, 8));
    area += 0.5 * (x1 - x0) * (y0 + y1);
  }
  const std::size_t at = r.out.find("   281   285 (");
  ASSERT_NE(at, std::string::npos) << r.out;
  const double shown = std::stod(r.out.substr(at + 40, 12));
  EXPECT_GT(area, 0.1);
  EXPECT_NEAR(shown, area, 1e-3 * std::fabs(area) + 1e-6);
}

// The program does not link Qt and carries its fonts: copied alone, it
// draws graphs with text, and a windowed start, which becomes the "-window"
// program beside it, says that program was not found there.
TEST_F(AnalyzerSession, ScriptedProgramStandsAlone) {
  fs::create_directories(dir_ / "alone");
  const fs::path alone = dir_ / "alone" / "korb-qel04";
  fs::copy_file(KORB_QEL04_BIN, alone);
  fs::permissions(alone, fs::perms::owner_all);
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));

  FILE* f = popen(("ldd '" + alone.string() + "' 2>&1").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string libs;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) libs.append(buf, n);
  pclose(f);
  EXPECT_EQ(libs.find("libQt"), std::string::npos) << libs;
  EXPECT_EQ(libs.find("freetype"), std::string::npos) << libs;

  const fs::path pictures = dir_ / "pictures";
  Outcome graph = korb::testing::runSession(dir_, alone.string(),
                                            std::string(kFile07) + "type\npress Cl-Na\nkeys Q\n",
                                            "--snapshots '" + pictures.string() + "'");
  EXPECT_EQ(graph.status, 0) << graph.out;
  EXPECT_TRUE(fs::exists(dir_ / "pcf_all_f07.dat"));
  EXPECT_FALSE(fs::is_empty(pictures)) << "the g(r) window's picture";

  const std::string windowed = "cd '" + dir_.string() + "' && '" + alone.string() + "' 2>&1";
  f = popen(windowed.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string said;
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) said.append(buf, n);
  EXPECT_EQ(WEXITSTATUS(pclose(f)), 2);
  EXPECT_EQ(said, "korb-qel04: the windowed program korb-qel04-window was not found beside " +
                      alone.string() + "; install both together, or use --script\n");
}

TEST_F(AnalyzerSession, SixSpeciesAskForPairs) {
  std::vector<Species> six;
  const char* names[6] = {"Na", "K", "Cl", "Br", "O", "Si"};
  for (int s = 0; s < 6; ++s) {
    Species sp{names[s], {}};
    for (int k = 0; k < 3; ++k) sp.atoms.push_back({0.1 * s + 0.03 * k, 0.2 + 0.1 * k, 0.15 * s});
    six.push_back(sp);
  }
  put("six.dat", snapshotText(six, 20, 20, 20));
  const std::string pauses = "type\n";  // one pause for the 36 entries
  Outcome r = run("menu 2. file07.dat type (a snap shot)\nset 1053 six.dat\npress OK\n" + pauses +
                  "type 7\ntype 3\ntype 7\ntype 99\ntype x\ntype 0\npress Cancel this dialog\n");
  // Three atoms a species in a large box: a pair in a thin shell gives
  // g(r) of 1000 and more, which F7.3 cannot show. The table keeps its
  // layout, and the run says so and ends with status 1.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" pcf_all_f07.dat: column 2 (Na-Na) has a value too large for its field "
                       "F7.3 in row 208 and 10 more; written as *******\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("**** There are too many PCF-pairs ****\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No  3 : 7\npair [ 7] already selected\nNo  3 : 99\n"), std::string::npos)
      << r.out;
  // The menu lists the two choices, sorted; the buttons after them carry
  // no caption.
  EXPECT_NE(r.out.find("1000:  K- K\n1061: 0.2070\n3: Br-Na\n1063: ******\n"), std::string::npos)
      << r.out;
}

TEST_F(AnalyzerSession, PairListChoosesThePairs) {
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  put("pairs.dat",
      " 1 pair list for the test\n1\n2\n3\n4\n5\n6\n"
      " 1 na   CL  \n"
      " 2 Xx   Na  \n"
      "\n");
  Outcome r = run(std::string(kFile07) + "type\npress Cancel this dialog\n", "pairs.dat");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Read Pair List from    [ pairs.dat"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Xx"), std::string::npos);
  EXPECT_NE(r.out.find("1000: Cl-Na\n"), std::string::npos) << r.out;
}

TEST_F(AnalyzerSession, UnusablePairListStopsBeforeAnyAnalysis) {
  // Checked at start-up: the analysis in the script never runs.
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  put("wrong.dat", " 2 not a pair list\n");
  for (const char* list : {"missing.dat", "wrong.dat"}) {
    Outcome r = run(std::string(kFile07) + "type\npress End program\n", list);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("Read data from"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ / "pcf_all_f07.dat"));
  }
  Outcome missing = run("menu Exit\n", "missing.dat");
  EXPECT_NE(missing.out.find("cannot open missing.dat: No such file or directory"),
            std::string::npos)
      << missing.out;
}

TEST_F(AnalyzerSession, File08HistogramsOfTheRun) {
  // The run's snapshot header gives species and box; file08.dat the
  // histograms of 4 configurations: one Cl-Na pair at 2.825 A per
  // configuration for each Na atom, in box 282 of column 2.
  put("file07.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  const Layout L("(10I8)");
  std::string h = format(L, {1, 1001, 4, 0, 0, 0, 0, 3}) + "\n";
  for (int k = 1; k <= 1001; ++k)
    h += format(L, {0, k == 282 ? 4 * 32 * 6 : 0, k == 399 ? 4 * 32 * 6 : 0}) + "\n";
  put("file08.dat", h);
  Outcome r =
      run("menu 1. file08.dat (standard MD output)\n"
          "type\n"
          "press save all in file\n"
          "press Create\n"
          "close\n"
          "menu Exit\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Reading [file07.dat] ....\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mode :  1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Create  [pcd_all.dat & rcn_all.dat]\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("NRECRD(2)          4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1031: pcf.dat\n"), std::string::npos);
  // Na-Na has no counts: no nearest distance (asterisks); Cl-Na one box
  // below 2.825 A.
  EXPECT_NE(r.out.find("1000: Na-Na\n1061: ******\n3: Cl-Na\n1063: 0.2810\n"), std::string::npos)
      << r.out;
  std::vector<std::string> rcn = lines("rcn_all.dat");
  ASSERT_EQ(rcn.size(), 1005u);
  EXPECT_EQ(rcn[3], "  nm    Na-Na   Cl-Na   Cl-Cl   Na-Cl  ");
  // Six Cl around each Na (averaged over the 4 configurations); Cl-Cl has
  // its twelve from box 399.
  EXPECT_EQ(rcn[4 + 420], " 0.420   0.000   6.000  12.000   6.000");
  EXPECT_TRUE(fs::exists(dir_ / "pcf.dat"));
  EXPECT_TRUE(fs::exists(dir_ / "rcn.dat"));
  EXPECT_FALSE(fs::exists(dir_ / "pcf_all_f07.dat"));
}

// The first shell of each pair of the bundled KCl melt, from its snapshot
// and from its 20-frame histograms, against what the example's README found
// by other means: K-Cl peak near 0.295 nm, minimum 0.46-0.47 nm, about 5.5
// Cl around each K. The 34.4 A box is wide enough for the tables.
TEST_F(AnalyzerSession, FirstShellOfTheBundledMelt) {
  const fs::path examples = fs::path(KORB_TEST_DATA) / ".." / ".." / "examples";
  for (const char* f : {"file07.dat", "file08.dat"}) fs::copy_file(examples / f, dir_ / f);
  Outcome r = run(
      std::string(kFile07).replace(std::string(kFile07).find("rocksalt.dat"), 12, "file07.dat") +
      "type\npress Cancel this dialog\n"
      "menu 1. file08.dat (standard MD output)\ntype\npress End program\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Minimum image"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" Tables written: pcf_all_f07.dat rcn_all_f07.dat shell_all_f07.dat\n"),
            std::string::npos);
  EXPECT_NE(r.out.find(" Tables written: pcf_all.dat rcn_all.dat shell_all.dat\n"),
            std::string::npos);
  for (const char* name : {"shell_all_f07.dat", "shell_all.dat"}) {
    const std::vector<std::string> t = lines(name);
    ASSERT_EQ(t.size(), 4u) << name;
    EXPECT_EQ(t[0], " pair  r_peak/nm   g_peak  r_min/nm    g_min   CN_min");
    // Shown in the main window as written.
    EXPECT_NE(r.out.find(t[2] + "\n"), std::string::npos) << t[2];
    EXPECT_EQ(t[2].substr(0, 6), " Cl- K") << name;
    std::istringstream kcl(t[2].substr(6));
    double rp, gp, rm, gm, cn;
    kcl >> rp >> gp >> rm >> gm >> cn;
    EXPECT_NEAR(rp, 0.295, 0.004) << name;
    EXPECT_NEAR(gp, 3.75, 0.2) << name;
    // The snapshot's trough is flat within its noise from 0.44 to 0.49 nm.
    EXPECT_NEAR(rm, 0.465, 0.01) << name;
    EXPECT_LT(gm, 0.6) << name;
    EXPECT_NEAR(cn, 5.5, 0.15) << name;
    // Like pairs: the broad peaks near 0.44-0.46 nm, minima near 0.67-0.69 nm.
    for (int k : {1, 3}) {
      std::istringstream like(t[k].substr(6));
      like >> rp >> gp >> rm;
      EXPECT_NEAR(rp, 0.445, 0.015) << t[k];
      EXPECT_NEAR(rm, 0.675, 0.02) << t[k];
    }
  }
}

// The structure factor item: refused before any data, then S(q) of the
// bundled melt's snapshot in its window; the cursor records hold the
// neutron total as the weighted sum of the partials they show.
TEST_F(AnalyzerSession, StructureFactorOfTheBundledMelt) {
  const fs::path examples = fs::path(KORB_TEST_DATA) / ".." / ".." / "examples";
  fs::copy_file(examples / "file07.dat", dir_ / "file07.dat");
  fs::create_directories(dir_ / "shots");
  Outcome r = run("menu Structure factor S(q)\n" +
                      std::string(kFile07).replace(std::string(kFile07).find("rocksalt.dat"), 12,
                                                   "file07.dat") +
                      "type\npress Cancel this dialog\n"
                      "menu Structure factor S(q)\n"
                      "keys S\n"         // q = 2 /A
                      "keys 9999S\n"     // q = 6 /A
                      "keys 7777777S\n"  // back to the first point, q = 0.02 /A
                      "keys Q\n",
                  "--snapshots shots");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::size_t refused =
      r.out.find(" Structure factor: No pair correlations yet: read data first");
  const std::size_t read = r.out.find("Read data from [file07.dat]");
  ASSERT_NE(refused, std::string::npos) << r.out;
  EXPECT_LT(refused, read);
  EXPECT_NE(r.out.find("   neutron: K b = 3.6700 fm, Cl b = 9.5770 fm\n"), std::string::npos);
  EXPECT_NE(r.out.find("   Below q = 0.1826 /A (2 pi / L, L = 34.404 A) the curve is not"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("== window Structure factor ==\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "001_Structure_factor.png"));

  std::vector<std::vector<double>> rows;  // q S_neutron S_xray S(K-K) S(K-Cl) S(Cl-Cl)
  std::istringstream out(r.out);
  for (std::string l; std::getline(out, l);) {
    if (l.rfind(" q =", 0) != 0) continue;
    std::vector<double> v;
    std::istringstream f(l);
    for (std::string w; f >> w;) {
      char* end = nullptr;
      const double x = std::strtod(w.c_str(), &end);
      if (end != w.c_str() && *end == '\0') v.push_back(x);
    }
    rows.push_back(v);
  }
  ASSERT_EQ(rows.size(), 3u) << r.out;
  const double want[3] = {2.0, 6.0, 0.02};
  const double bK = 3.67, bCl = 9.577, mean = 0.5 * (bK + bCl);
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(rows[k].size(), 6u) << k;
    EXPECT_NEAR(rows[k][0], want[k], 1e-9);
    const auto& v = rows[k];
    const double total =
        1 + 0.25 * (bK * bK * (v[3] - 1) + 2 * bK * bCl * (v[4] - 1) + bCl * bCl * (v[5] - 1)) /
                (mean * mean);
    EXPECT_NEAR(v[1], total, 2e-4) << v[0];  // the records have 4 decimals
  }
  // Far from the peaks every curve is near 1.
  for (int c = 1; c < 6; ++c) EXPECT_NEAR(rows[1][c], 1.0, 0.1) << c;
}

// Every evaluation path feeds the item: the bundled sessions of the MD
// histograms, Monte Carlo atoms and sites and MicroAVS positions, each
// followed by the item. The same melt gives the same first peak region.
TEST_F(AnalyzerSession, StructureFactorAfterEachKindOfData) {
  const fs::path examples = fs::path(KORB_TEST_DATA) / ".." / ".." / "examples";
  for (const auto& e : fs::directory_iterator(examples))
    if (e.is_regular_file()) fs::copy_file(e.path(), dir_ / e.path().filename());
  for (const char* session : {"file08", "xyz", "sites", "mgf"}) {
    std::string script = get(std::string(session) + ".session");
    const std::size_t end = script.rfind("menu Exit");
    ASSERT_NE(end, std::string::npos) << session;
    script.insert(end, "menu Structure factor S(q)\nkeys SQ\n");
    Outcome r = run(script);
    ASSERT_EQ(r.status, 0) << session << "\n" << r.out;
    EXPECT_NE(r.out.find("== window Structure factor ==\n"), std::string::npos) << session;
    const std::string rec = lineStarting(r.out, " q =   2.000 /A  S_neutron =");
    ASSERT_FALSE(rec.empty()) << session << "\n" << r.out;
    const double s = std::stod(rec.substr(rec.find("S_neutron =") + 11));
    EXPECT_GT(s, 0.95) << session;  // near the top of the first peak, 1.03-1.10
    EXPECT_LT(s, 1.2) << session;
  }
}

// Rock salt, where every shell is exact: Cl-Na 6, Na-Na and Cl-Cl 12; the
// 11.3 A cell is too small for tables reaching 1.002 nm, which is said once.
TEST_F(AnalyzerSession, RockSaltShellsAndTheMinimumImageWarning) {
  put("rocksalt.dat", snapshotText(rockSalt(), 11.3, 11.3, 11.3));
  Outcome r = run(std::string(kFile07) + "type\npress End program\n");
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string warning =
      "Elements pair_index\n"
      " Minimum image: the tables reach 1.0020 nm, more than half the shortest cell width,\n"
      " 0.5650 nm: pairs farther apart than 0.5650 nm are not all counted; g(r) beyond it is an"
      " artefact.\nNRECRD(2)";
  EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Minimum image"), r.out.rfind("Minimum image"));
  const std::vector<std::string> t = lines("shell_all_f07.dat");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[2], kRockSaltShell);
  for (int k : {1, 3}) EXPECT_EQ(t[k].substr(t[k].size() - 9), "   12.000") << t[k];
}

// ---------------------------------------------------------------- Monte Carlo, MicroAVS

// The configuration of `species` as the generator's snapshot model, from
// which the Monte Carlo and MicroAVS files are written.
korb::md::Snapshot model(const std::vector<Species>& species, double a, double b, double c) {
  korb::md::Snapshot s;
  s.title = "rock salt test cell";
  s.cell = {a, b, c, 0, 0, 0};
  int kind = 0;
  for (const Species& sp : species) {
    ++kind;
    s.elements.push_back(sp.symbol);
    s.counts.push_back(static_cast<int>(sp.atoms.size()));
    for (const auto& p : sp.atoms) {
      korb::md::SnapshotAtom at;
      at.xyz = p;
      at.species = kind;
      s.atoms.push_back(at);
    }
  }
  return s;
}

// A control deck naming the species with the given atom counts (charges
// +1, -1, +1, ... unless given).
std::string deck(const std::vector<std::pair<std::string, int>>& elements,
                 std::vector<double> charges = {}) {
  korb::md::Deck d;
  d.title = "test deck";
  d.steps = {1000, 100, 0, 0, 10};
  d.timeStep = {"", {2.0, 1.0, 10.0, 12.0}};
  d.thermostat = {"T SCALING", {1000.0, 5.0, 0.0, 0.0}};
  int l = 0;
  for (const auto& [symbol, n] : elements) {
    ++l;
    const double z = charges.empty() ? (l % 2 ? 1.0 : -1.0) : charges[l - 1];
    d.elements.push_back({l, ' ', symbol, static_cast<double>(n), {z, 20.0, 0, 0, 0, 0}});
  }
  return korb::md::deckText(d);
}

// The one pause after the NRECRD(2) lines of an evaluation.
const std::string kPause = "type\n";

const char* kSaveAs =
    "press save all in file\n"
    "set 1031 pcf_mc.dat\n"
    "set 1032 rcn_mc.dat\n"
    "press Create\n"
    "press Cancel this dialog\n";

const char* kRockSaltMenu =
    "1000: Na-Na\n1061: 0.3980\n3: Cl-Na\n1063: 0.2810\n4: Cl-Cl\n1064: 0.3980\n";

// Rows of the table files from record 5 on (the header holds a time stamp).
std::vector<std::string> rows(const std::vector<std::string>& t, std::size_t last) {
  return std::vector<std::string>(t.begin() + 3, t.begin() + static_cast<long>(last));
}

// The three Monte Carlo and MicroAVS commands on the rock-salt cell give the
// g(r) of the snapshot analysis itself, and "save all in file" writes every
// pair of it.
TEST_F(AnalyzerSession, MonteCarloAndMicroAvsDataAreEvaluated) {
  const auto salt = rockSalt();
  put("rocksalt.dat", snapshotText(salt, 11.3, 11.3, 11.3));
  Outcome f07 = run(std::string(kFile07) + kPause + "press Cancel this dialog\n");
  ASSERT_EQ(f07.status, 0) << f07.out;
  const std::vector<std::string> want = lines("pcf_all_f07.dat");
  const std::vector<std::string> wantRcn = lines("rcn_all_f07.dat");
  fs::remove(dir_ / "pcf_all_f07.dat");
  fs::remove(dir_ / "shell_all_f07.dat");

  // Site data: the deck names the kinds, its own atom counts do not enter
  // the densities (the site counts do).
  put("file05.dat", deck({{"Na", 4}, {"Cl", 4}}));
  put("rs.srt",
      korb::md::siteFileText(korb::tools::siteFileOf(model(salt, 11.3, 11.3, 11.3), 6, 6)));
  Outcome site =
      run("menu 3. MC site definition file (___.srt)\n"
          "set 1053 rs.srt\npress OK\n" +
          kPause + kSaveAs + "menu Exit\n");
  ASSERT_EQ(site.status, 0) << site.out;
  EXPECT_NE(site.out.find("Reading elements from [file05.dat]\n== dialog Set file name ==\n"
                          "1054: Input a file name (___.srt type)\n1: OK\n"),
            std::string::npos)
      << site.out;
  EXPECT_NE(site.out.find("Read [rs.srt              ]\n%%%%%%%%%%%   Relation file   %%%"),
            std::string::npos)
      << site.out;
  EXPECT_NE(site.out.find(" GB thickness det. in srt file:    0.1250000000\n"
                          "Box   11.30000  11.30000  11.30000\nSite pair_index\n"
                          " 1 (Na-Na) Distance min =    3.99515\n"
                          " 2 (Cl-Na) Distance min =    2.82500\n"
                          " 3 (Cl-Cl) Distance min =    3.99515\n"
                          // Boxes 1..801 reach beyond half the 11.3 A box.
                          " Minimum image: the tables reach 0.8020 nm, more than half the"
                          " shortest cell width,\n 0.5650 nm: pairs farther apart than 0.5650 nm"
                          " are not all counted; g(r) beyond it is an artefact.\n"
                          "NRECRD(2)          1\n"),
            std::string::npos)
      << site.out;
  EXPECT_NE(site.out.find(kRockSaltMenu), std::string::npos) << site.out;
  // The first shells are shown for site data too, none written.
  EXPECT_EQ(lineStarting(site.out, " Cl-Na"), kRockSaltShell) << site.out;
  EXPECT_FALSE(fs::exists(dir_ / "shell_all_f07.dat"));
  // Boxes 1..801 of site data: the rows up to 0.800 nm are those of the
  // snapshot; the rows after them were never evaluated.
  const std::vector<std::string> pcf = lines("pcf_mc.dat");
  ASSERT_EQ(pcf.size(), 1005u);
  EXPECT_EQ(rows(pcf, 4 + 801), rows(want, 4 + 801));
  EXPECT_EQ(pcf[4 + 900], " 0.900   0.000   0.000   0.000");
  EXPECT_EQ(lines("rcn_mc.dat")[4 + 420], wantRcn[4 + 420]);
  EXPECT_FALSE(fs::exists(dir_ / "pcf_all_f07.dat"));  // the all-pairs files stay the MD ones

  // Atom data, after an oblique snapshot: the Monte Carlo box is
  // orthogonal, whatever angles the snapshot left.
  std::vector<Species> two = {{"Na", {{0.1, 0.1, 0.1}}}, {"Cl", {{0.3, 0.2, 0.1}}}};
  put("oblique.dat", snapshotText(two, 10, 10, 10, {0.2, 0.1, -0.1}));
  put("xyz.dat",
      korb::md::atomPositionText(korb::tools::atomPositionsOf(model(salt, 11.3, 11.3, 11.3))));
  Outcome xyz =
      run("menu 2. file07.dat type (a snap shot)\nset 1053 oblique.dat\npress OK\n" + kPause +
          "press Cancel this dialog\n"
          "menu 4. MC atom position  (xyz.dat)\npress OK\n" +
          kPause + kSaveAs);
  // The two-atom snapshot's g(r) has a value beyond F7.3 (status 1); the
  // Monte Carlo command after it is what this case looks at.
  EXPECT_EQ(xyz.status, 1) << xyz.out;
  EXPECT_NE(xyz.out.find(" pcf_all_f07.dat: column 3 (Cl-Na) has a value too large for its "
                         "field F7.3 in row 214; written as *******\n"),
            std::string::npos)
      << xyz.out;
  EXPECT_NE(xyz.out.find("1054: Input a file name (MC output)\n1053: xyz.dat\n"),
            std::string::npos);
  EXPECT_NE(
      xyz.out.find("Reading [xyz.dat             ] ...\n"
                   "                     11.3                    11.3                    11.3\n"
                   "            2\n"
                   "            1          33          32          64\n"
                   "Elements pair_index\n   1   1      1\n"
                   " 1 (Na  -Na  ) Distance min =    3.99515\n   2   1      2\n"),
      std::string::npos)
      << xyz.out;
  EXPECT_NE(xyz.out.rfind(kRockSaltMenu), std::string::npos) << xyz.out;
  EXPECT_EQ(lineStarting(xyz.out.substr(xyz.out.find("Reading [xyz.dat")), " Cl-Na"),
            kRockSaltShell);
  EXPECT_EQ(rows(lines("pcf_mc.dat"), 1005), rows(want, 1005));
  EXPECT_EQ(rows(lines("rcn_mc.dat"), 1005), rows(wantRcn, 1005));

  // MicroAVS data, twice in a row, with a deck named in the second dialog.
  put("run05.dat", deck({{"Na", 32}, {"Cl", 32}}));
  put("rs.mgf", korb::md::mgfText(korb::tools::mgfOf(model(salt, 11.3, 11.3, 11.3))));
  const std::string mgf =
      "menu 5. MicroAVS position file (___.mgf)\nset 1053 rs.mgf\npress OK\n"
      "set 1053 run05.dat\npress OK\n" +
      kPause + kSaveAs;
  Outcome twice = run(mgf + "menu Exit\n");
  ASSERT_EQ(twice.status, 0) << twice.out;
  const std::vector<std::string> first = lines("rcn_mc.dat");
  twice = run(mgf + mgf);
  ASSERT_EQ(twice.status, 0) << twice.out;
  EXPECT_NE(twice.out.find("1054: Input a file name (MAVS mgf type)\n1053: *.mgf\n"),
            std::string::npos);
  EXPECT_NE(twice.out.find("Read data from [rs.mgf        ]\n== dialog Set file name ==\n"
                           "1054: Input a file05 name \n1053: file05.dat\n"),
            std::string::npos)
      << twice.out;
  EXPECT_NE(twice.out.find("Elements pair_index\n Minimum image: the tables reach 1.0020 nm,"),
            std::string::npos);
  EXPECT_NE(twice.out.rfind(kRockSaltMenu), std::string::npos) << twice.out;
  EXPECT_EQ(rows(lines("rcn_mc.dat"), 1005), rows(first, 1005));
  EXPECT_EQ(lines("rcn_mc.dat")[4 + 420], wantRcn[4 + 420]);
}

// Cancel at each file-name dialog: what the command did before the dialog
// stays, nothing is read and no menu opens.
TEST_F(AnalyzerSession, CancelAtEachMonteCarloDialog) {
  put("file05.dat", deck({{"Na", 32}, {"Cl", 32}}));
  put("rs.mgf", korb::md::mgfText(korb::tools::mgfOf(model(rockSalt(), 11.3, 11.3, 11.3))));
  struct Case {
    std::string script;
    std::string shown;     // written before the dialog was cancelled
    std::string notShown;  // what the command would have done next
  };
  const Case cases[] = {
      {"menu 3. MC site definition file (___.srt)\npress Cancel\n",
       "Reading elements from [file05.dat]\n", "Read ["},
      {"menu 4. MC atom position  (xyz.dat)\npress Cancel\n", "1053: xyz.dat\n", "Reading ["},
      {"menu 5. MicroAVS position file (___.mgf)\npress Cancel\n", "1053: *.mgf\n",
       "Read data from"},
      {"menu 5. MicroAVS position file (___.mgf)\nset 1053 rs.mgf\npress OK\nclose\n",
       "Read data from [rs.mgf        ]\n", "Elements pair_index"},
  };
  for (const Case& c : cases) {
    Outcome r = run(c.script + "menu Exit\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(c.notShown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("== dialog Display Menu =="), std::string::npos) << r.out;
  }
}

// Files the tables cannot hold, files that do not fit, a missing deck: a
// message naming the file and the record, the command ends, the program
// goes on (the next command runs).
TEST_F(AnalyzerSession, MonteCarloAndMicroAvsRefusals) {
  const auto salt = model(rockSalt(), 11.3, 11.3, 11.3);
  put("file05.dat", deck({{"Na", 32}, {"Cl", 32}}));
  korb::md::SiteFile four = korb::tools::siteFileOf(salt, 6, 0);
  four.nstot = {16, 16, 16, 16};
  four.first = {1, 17, 33, 49};
  four.last = {16, 32, 48, 64};
  four.maxcn = {0, 0, 0, 0};
  put("four.srt", korb::md::siteFileText(four));
  korb::md::SiteFile wide = korb::tools::siteFileOf(salt, 6, 0);
  wide.maxcn = {0, 27};
  put("wide.srt", korb::md::siteFileText(wide));
  korb::md::SiteFile more = korb::tools::siteFileOf(salt, 2, 0);
  more.nstot = {32, 20969};
  put("more.srt", korb::md::siteFileText(more));
  korb::md::AtomPositionFile beyond = korb::tools::atomPositionsOf(salt);
  beyond.last[1] = 65;
  put("beyond.dat", korb::md::atomPositionText(beyond));
  std::string many = korb::md::mgfText(korb::tools::mgfOf(salt));
  many.replace(many.find("\n        64\n") + 1, 10, "     40000");
  put("many.mgf", many);
  put("rs.mgf", korb::md::mgfText(korb::tools::mgfOf(salt)));
  put("big05.dat", deck({{"Na", 32}, {"Cl", 33}}));
  put("small05.dat", deck({{"Na", 32}, {"Cl", 31}}));
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"menu 3. MC site definition file (___.srt)\nset 1053 four.srt\npress OK\n",
       " four.srt, line 4: 4 site kinds (NSITE); the site tables hold 1 to 3\n"},
      {"menu 3. MC site definition file (___.srt)\nset 1053 wide.srt\npress OK\n",
       " wide.srt, line 8: 27 neighbour numbers for kind 2 (MAXCN); a site record holds 0 to "
       "26\n"},
      {"menu 3. MC site definition file (___.srt)\nset 1053 more.srt\npress OK\n",
       " more.srt, line 5: 21001 sites (NSTOT); the site tables hold 21000\n"},
      {"menu 4. MC atom position  (xyz.dat)\nset 1053 beyond.dat\npress OK\n",
       " beyond.dat, line 7: atoms 33 to 65 of species 2 (ISPAN); the file has position records "
       "1 to 64 (NSITET)\n"},
      {"menu 5. MicroAVS position file (___.mgf)\nset 1053 many.mgf\npress OK\n",
       " many.mgf, line 8: 40000 atom records; the position table holds 0 to 32109 (LNI)\n"},
      {"menu 5. MicroAVS position file (___.mgf)\nset 1053 rs.mgf\npress OK\n"
       "set 1053 nodeck.dat\npress OK\n",
       " cannot open nodeck.dat: No such file or directory\n"},
      {"menu 5. MicroAVS position file (___.mgf)\nset 1053 rs.mgf\npress OK\n"
       "set 1053 big05.dat\npress OK\n",
       " rs.mgf: the deck big05.dat has 65 atoms and the file 64 atom records; the totals must "
       "agree (the atoms are taken species by species in the deck's order)\n"},
      {"menu 5. MicroAVS position file (___.mgf)\nset 1053 rs.mgf\npress OK\n"
       "set 1053 small05.dat\npress OK\n",
       " rs.mgf: the deck small05.dat has 63 atoms and the file 64 atom records; the totals "
       "must agree"},
      {"menu 4. MC atom position  (xyz.dat)\nset 1053 none.dat\npress OK\n",
       " cannot open none.dat: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    // A menu item is chosen only when the program is idle again.
    Outcome r = run(c.script + "menu Max distance\nmenu Exit\n");
    // The session goes on, but its end says that a command failed.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("korb-qel04: 1 command failed during the session"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("== dialog Display Menu =="), std::string::npos) << r.out;
  }
}

// A distance beyond box 50020 ends the command without a menu; the program
// goes on, and its exit status says that a command failed.
TEST_F(AnalyzerSession, DistanceBeyondTheLastBoxEndsTheCommand) {
  std::vector<Species> far = {{"K", {{0.0, 0.0, 0.0}}}, {"Cl", {{0.5, 0.0, 0.0}}}};
  put("far.dat",
      korb::md::atomPositionText(korb::tools::atomPositionsOf(model(far, 1200, 1200, 1200))));
  Outcome r =
      run("menu 4. MC atom position  (xyz.dat)\nset 1053 far.dat\npress OK\n"
          "menu 2. file07.dat type (a snap shot)\npress Cancel\nmenu Exit\n");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Error! at SRFcalc ...atom-atom distance is over the range\n"
                       "atom (site) labels      2     1\npositions\n"
                       " i1:    0.50000   0.00000   0.00000\n"
                       " i2:    0.00000   0.00000   0.00000\n"
                       " distance      :  600.00000\n histogram box :   60000\n"
                       " box limit(LTB):   10004\n== dialog Set file name ==\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("NRECRD(2)"), std::string::npos) << r.out;
}

// The atoms of a MicroAVS file belong to the deck's species in its order
// and counts: 4, 2 and 6 atoms make the ranges 1-4, 5-6 and 7-12, which
// the nearest distance of every pair shows (a line of atoms in a box of
// 128 A, so that every position and distance is exact).
TEST_F(AnalyzerSession, MicroAvsAtomsTakeTheDecksCounts) {
  std::vector<Species> line = {{"K", {}}};
  for (double x : {0.0, 1.25, 2.5, 3.75, 6.0, 8.5, 12.0, 15.0, 18.0, 21.0, 24.0, 27.0})
    line[0].atoms.push_back({x / 128.0, 0.0, 0.0});
  put("line.mgf", korb::md::mgfText(korb::tools::mgfOf(model(line, 128, 128, 128))));
  put("file05.dat", deck({{"K", 4}, {"Na", 2}, {"Cl", 6}}, {1.0, 1.0, -1.0}));
  Outcome r =
      run("menu 5. MicroAVS position file (___.mgf)\nset 1053 line.mgf\npress OK\n"
          "press OK\n" +
          kPause + "press Cancel this dialog\n");
  ASSERT_EQ(r.status, 0) << r.out;
  // Distances 1.25, 2.25, 2.5, 8.25, 3.5 and 3.0 A, shown one box below.
  EXPECT_NE(r.out.find("1000:  K- K\n1061: 0.1240\n3: Na- K\n1063: 0.2240\n4: Na-Na\n"
                       "1064: 0.2490\n5: Cl- K\n1065: 0.8240\n7: Cl-Na\n1066: 0.3490\n"
                       "6: Cl-Cl\n1067: 0.2990\n"),
            std::string::npos)
      << r.out;
}

// MicroAVS data after an oblique snapshot keep its angles, and say so.
TEST_F(AnalyzerSession, MicroAvsDataAfterAnObliqueSnapshot) {
  std::vector<Species> two = {{"Na", {{0.1, 0.1, 0.1}}}, {"Cl", {{0.3, 0.2, 0.1}}}};
  put("oblique.dat", snapshotText(two, 10, 10, 10, {0.5, 0.0, 0.0}));
  put("file05.dat", deck({{"Na", 1}, {"Cl", 1}}));
  put("two.mgf", korb::md::mgfText(korb::tools::mgfOf(model(two, 10, 10, 10))));
  Outcome r =
      run("menu 2. file07.dat type (a snap shot)\nset 1053 oblique.dat\npress OK\n" + kPause +
          "press Cancel this dialog\n"
          "menu 5. MicroAVS position file (___.mgf)\nset 1053 two.mgf\npress OK\npress OK\n" +
          kPause + "press Cancel this dialog\n");
  // The two-atom snapshot's g(r) has a value beyond F7.3 (status 1); the
  // MicroAVS command after it is what this case looks at.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(" pcf_all_f07.dat: column 3 (Cl-Na) has a value too large for its field "
                       "F7.3 in row 223; written as *******\n"),
            std::string::npos)
      << r.out;
  const std::size_t at = r.out.find("Read data from [two.mgf       ]");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" The MicroAVS file gives no angles: the box is taken as oblique, with the "
                       "angles of the snapshot read before.\n"
                       "**********************************************\n"
                       "  This structure is an oblique system.        \n",
                       at),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" alpha:  60.000 / deg.", at), std::string::npos);
}

}  // namespace
