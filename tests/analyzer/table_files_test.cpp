// The PCF and RCN table files, record by record.
#include "analyzer/table_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "analyzer/analysis.h"
#include "analyzer/analyzer.h"
#include "analyzer/shell.h"
#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;
namespace fs = std::filesystem;

const Stamp kWhen{2024, 3, 7, 9, 5, 1};

std::vector<std::string> records(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> r;
  for (std::string line; std::getline(f, line);) r.push_back(line);
  return r;
}

// Runs each test in a directory of its own: the all-pairs files are written
// into the working directory.
class TableFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("korb_tables_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);

    a = std::make_unique<Analyzer>();
    startTables(*a);
    md::RunRecord& r = a->run;
    r.NSPEC = 2;
    r.ELMT(1) = "Na  ";
    r.ELMT(2) = "Cl  ";
    r.DECKTITLE = "NaCl melt, 1000 K";
    FakeConsole quiet;
    pairTable(PairTableStep::Build, r, a->tables.pairs, quiet);
    // g(r) p + i/1000 and RCN -(p + i/1000), so every cell shows where it came from.
    for (int p = 1; p <= 4; ++p) {
      for (int i = 2; i <= 1001; ++i) {
        a->tables.pcf.PCF(i, p) = p + i / 1000.0;
        a->tables.pcf.RCN(i, p) = -(p + i / 1000.0);
      }
    }
    a->tables.pcf.PCF(10, 2) = 1234.5;  // does not fit F7.3
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<Analyzer> a;
  fs::path old_, dir_;
};

TEST_F(TableFiles, AllPairsOfAHistogramFile) {
  a->tables.ISOURCE = 8;
  FakeConsole con;
  ASSERT_TRUE(writeAllPairTables(a->run, a->settings, a->tables, kWhen, con));
  // The g(r) of 1234.5 keeps the layout as asterisks, and the user hears
  // of it: file, column and row; the run is not a success.
  EXPECT_EQ(con.lines,
            (std::vector<std::string>{
                " pcf_all.dat: column 3 (Cl-Na) has a value too large for its field F7.3 in row "
                "10; written as *******",
                " Tables written: pcf_all.dat rcn_all.dat shell_all.dat"}));
  EXPECT_EQ(con.failures(), 1);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"pcf_all.dat", "rcn_all.dat", "shell_all.dat"}));

  const auto pcf = records("pcf_all.dat");
  ASSERT_EQ(pcf.size(), 4u + 1001u);
  EXPECT_EQ(
      pcf[0],
      "4 ====== Pair Correlation Functions .. output of [KORB-QEL04] ver. [2015/06/26] ======");
  EXPECT_EQ(pcf[1], "created at 2024. 3. 7/ 9: 5: 1");
  EXPECT_EQ(pcf[2], "NaCl melt, 1000 K" + std::string(43, ' '));
  EXPECT_EQ(pcf[3], "  nm    Na-Na   Cl-Na   Cl-Cl  ");  // 7 + 8n
  EXPECT_EQ(pcf[4], " 0.000   0.000   0.000   0.000");   // row 1 is never evaluated
  EXPECT_EQ(pcf[5], " 0.001   1.002   2.002   3.002");
  EXPECT_EQ(pcf[13], " 0.009   1.010 *******   3.010");
  EXPECT_EQ(pcf[1004], " 1.000   2.001   3.001   4.001");
  for (std::size_t i = 4; i < pcf.size(); ++i) ASSERT_EQ(pcf[i].size(), 6u + 8 * 3) << i;

  const auto rcn = records("rcn_all.dat");
  ASSERT_EQ(rcn.size(), 4u + 1001u);
  EXPECT_EQ(
      rcn[0],
      "4 ====== Running Coordination Numbers .. output of [KORB-QEL04] ver. [2015/06/26] ======");
  EXPECT_EQ(rcn[1], pcf[1]);
  EXPECT_EQ(rcn[3], "  nm    Na-Na   Cl-Na   Cl-Cl   Na-Cl  ");
  EXPECT_EQ(rcn[5], " 0.001  -1.002  -2.002  -3.002  -4.002");
  for (std::size_t i = 4; i < rcn.size(); ++i) ASSERT_EQ(rcn[i].size(), 6u + 8 * 4) << i;
}

TEST_F(TableFiles, AllPairsOfASnapshotReplaceEarlierFiles) {
  a->tables.ISOURCE = 7;
  {
    std::ofstream("pcf_all_f07.dat") << "an older, longer table\n"
                                     << std::string(50000, 'x') << "\n";
  }
  FakeConsole con;
  ASSERT_TRUE(writeAllPairTables(a->run, a->settings, a->tables, kWhen, con));
  EXPECT_EQ(leftovers(),
            (std::vector<std::string>{"pcf_all_f07.dat", "rcn_all_f07.dat", "shell_all_f07.dat"}));
  const auto pcf = records("pcf_all_f07.dat");
  EXPECT_EQ(pcf.size(), 1005u);
  EXPECT_EQ(pcf[3], "  nm    Na-Na   Cl-Na   Cl-Cl  ");

  a->tables.ISOURCE = 3;  // the Monte Carlo sources write no all-pairs files
  fs::remove("pcf_all_f07.dat");
  fs::remove("rcn_all_f07.dat");
  fs::remove("shell_all_f07.dat");
  ASSERT_TRUE(writeAllPairTables(a->run, a->settings, a->tables, kWhen, con));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(TableFiles, ChosenPairsInTheirOrderWithPartners) {
  PairTables& pt = a->tables.pairs;
  pt.IPMODE = 2;
  pt.NPSEL = 2;
  pt.IPSEL(3, 1) = 3;
  pt.SELLBL(1) = "Cl-Cl";
  pt.IPSEL(3, 2) = 2;
  pt.SELLBL(2) = "Cl-Na";
  pt.IPSEL(3, 3) = 4;
  pt.SELLBL(3) = "Na-Cl";
  pt.NPSELT = 3;
  FakeConsole con;
  ASSERT_TRUE(writeChosenTables(a->run, a->settings, a->tables, "mine_pcf.dat   ", "mine_rcn.dat",
                                kWhen, con));
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"mine_pcf.dat", "mine_rcn.dat"}));
  const auto pcf = records("mine_pcf.dat");
  EXPECT_EQ(pcf[3], "  nm    Cl-Cl   Cl-Na  ");
  EXPECT_EQ(pcf[5], " 0.001   3.002   2.002");
  const auto rcn = records("mine_rcn.dat");
  EXPECT_EQ(rcn[3], "  nm    Cl-Cl   Cl-Na   Na-Cl  ");
  EXPECT_EQ(rcn[6], " 0.002  -3.003  -2.003  -4.003");
  EXPECT_EQ(rcn.size(), 1005u);
}

// Without a choice for the data shown, "save all in file" saves every pair
// as the all-pairs files hold them: never files of radii alone (which look
// like success), never the columns of a choice made for earlier data.
TEST_F(TableFiles, NoChoiceSavesEveryPair) {
  struct Case {
    const char* what;
    int ipmode, npsel;
  };
  const Case cases[] = {
      {"no choice ever made", 1, 0},
      {"a choice of nothing", 2, 0},
      {"a choice left from earlier data", 1, 1},
  };
  for (const Case& c : cases) {
    PairTables& pt = a->tables.pairs;
    pt.IPMODE = c.ipmode;
    pt.NPSEL = c.npsel;
    pt.NPSELT = c.npsel;
    pt.IPSEL(3, 1) = 3;
    pt.SELLBL(1) = "Xx-Yy";
    FakeConsole con;
    ASSERT_TRUE(writeChosenTables(a->run, a->settings, a->tables, "pcf.dat", "rcn.dat", kWhen, con))
        << c.what;
    const auto pcf = records("pcf.dat");
    ASSERT_EQ(pcf.size(), 1005u) << c.what;
    EXPECT_EQ(pcf[3], "  nm    Na-Na   Cl-Na   Cl-Cl  ") << c.what;
    EXPECT_EQ(pcf[5], " 0.001   1.002   2.002   3.002") << c.what;
    const auto rcn = records("rcn.dat");
    EXPECT_EQ(rcn[3], "  nm    Na-Na   Cl-Na   Cl-Cl   Na-Cl  ") << c.what;
    EXPECT_EQ(rcn[1004], " 1.000  -2.001  -3.001  -4.001  -5.001") << c.what;
  }
}

TEST_F(TableFiles, ATableThatCannotBeWrittenIsReported) {
  a->tables.pairs.NPSEL = 0;
  FakeConsole con;
  EXPECT_FALSE(writeChosenTables(a->run, a->settings, a->tables, "no_such_dir/pcf.dat", "rcn.dat",
                                 kWhen, con));
  ASSERT_EQ(con.lines.size(), 2u);
  EXPECT_NE(con.lines[0].find("no_such_dir/pcf.dat"), std::string::npos) << con.lines[0];
  EXPECT_EQ(con.lines[1], " Tables written: rcn.dat");
  EXPECT_EQ(con.failures(), 1);  // the run ends reporting the failure
  // The other table of the pair is still written, and nothing half-done is left.
  EXPECT_EQ(leftovers(), std::vector<std::string>{"rcn.dat"});
}

TEST_F(TableFiles, PCFallWritesTheTablesItEvaluated) {
  a->tables.ISOURCE = 7;
  a->run.NION(1) = a->run.NION(2) = 10;
  for (int k = 1; k <= 3; ++k) a->run.CELL(k) = 10;
  a->run.NRECRD(2) = 1;
  a->tables.hist.NRCUT(2) = 1001;
  a->tables.hist.IHIST.fill(0);
  a->tables.hist.IHIST(3, 2) = 1;
  FakeConsole con;
  PCFall(*a, con, kWhen);
  const auto rcn = records("rcn_all_f07.dat");
  ASSERT_EQ(rcn.size(), 1005u);
  EXPECT_EQ(rcn[6], " 0.002   0.000   0.100   0.000   0.100");
  EXPECT_EQ(rcn[1004], " 1.000   0.000   0.100   0.000   0.100");
  const auto pcf = records("pcf_all_f07.dat");
  EXPECT_EQ(pcf[6], " 0.002   0.000 *******   0.000");  // one count in a tiny shell
  EXPECT_EQ(pcf[7], " 0.003   0.000   0.000   0.000");
}

TEST_F(TableFiles, EveryValueTooLargeIsCountedAndNoneWhenAllFit) {
  a->tables.pcf.PCF(500, 1) = -1000.0;
  a->tables.pcf.PCF(501, 3) = 1e9;
  TableOverflow over;
  const TableColumn cols[3] = {{1, "Na-Na"}, {2, "Cl-Na"}, {3, "Cl-Cl"}};
  tableText(TableKind::Pcf, cols, 3, a->run, a->settings, a->tables, kWhen, &over);
  EXPECT_EQ(over.row, 10);
  EXPECT_EQ(over.column, 3);
  EXPECT_EQ(over.count, 3);
  a->tables.pcf.PCF(10, 2) = 999.999;
  a->tables.pcf.PCF(500, 1) = -99.999;
  a->tables.pcf.PCF(501, 3) = 0;
  over = {};
  tableText(TableKind::Pcf, cols, 3, a->run, a->settings, a->tables, kWhen, &over);
  EXPECT_EQ(over.count, 0);
}

// The g(r) and RCN tables under one name would leave only the RCN table:
// refused, nothing written, and the command fails.
TEST_F(TableFiles, OneNameForBothTablesIsRefused) {
  struct Case {
    const char* pcf;
    const char* rcn;
    const char* message;
  };
  const Case cases[] = {
      {"same.dat", "same.dat",
       " The g(r) table and the RCN table cannot both be same.dat: give them different names; "
       "nothing was written."},
      {"same.dat", "./same.dat",
       " The g(r) table and the RCN table cannot both be same.dat (./same.dat names the same "
       "file): give them different names; nothing was written."},
  };
  for (const Case& c : cases) {
    FakeConsole con;
    EXPECT_FALSE(writeChosenTables(a->run, a->settings, a->tables, c.pcf, c.rcn, kWhen, con));
    EXPECT_EQ(con.lines, std::vector<std::string>{c.message});
    EXPECT_EQ(con.failures(), 1);
    EXPECT_TRUE(leftovers().empty());
  }
  // A file reached by a second name through a link, existing or not yet.
  fs::create_symlink("real.dat", "alias.dat");
  FakeConsole con;
  EXPECT_FALSE(
      writeChosenTables(a->run, a->settings, a->tables, "real.dat", "alias.dat", kWhen, con));
  EXPECT_FALSE(fs::exists("real.dat"));
  std::ofstream("real.dat") << "old\n";
  EXPECT_FALSE(
      writeChosenTables(a->run, a->settings, a->tables, "alias.dat", "real.dat", kWhen, con));
  EXPECT_EQ(records("real.dat"), std::vector<std::string>{"old"});
  EXPECT_EQ(con.failures(), 2);
}

// The first-shell table reports a value too large for its field like the
// g(r) tables do.
TEST_F(TableFiles, FirstShellValueTooLargeIsReported) {
  a->tables.ISOURCE = 8;
  a->tables.pcf.PCF(10, 2) = 1.0;  // the g(r) tables all fit here
  ShellTable& st = a->tables.shell;
  st.NSHELL = 3;
  st.SHELL(2) = ShellResult{};
  st.SHELL(2).kind = ShellResult::Found;
  st.SHELL(2).rPeak = 0.3;
  st.SHELL(2).gPeak = 123456.0;  // F9.3 holds 99999.999
  st.SHELL(2).rMin = 0.4;
  st.SHELL(2).gMin = 0.5;
  st.SHELL(2).cnMin = 6.0;
  FakeConsole con;
  ASSERT_TRUE(writeAllPairTables(a->run, a->settings, a->tables, kWhen, con));
  EXPECT_EQ(con.lines, (std::vector<std::string>{
                           " shell_all.dat: column 3 (g_peak) in row 2 (Cl-Na) has a value too "
                           "large for its field; written as asterisks",
                           " Tables written: pcf_all.dat rcn_all.dat shell_all.dat"}));
  EXPECT_EQ(con.failures(), 1);
  EXPECT_EQ(records("shell_all.dat")[2], " Cl-Na    0.3000*********    0.4000    0.500    6.000");
}

}  // namespace
}  // namespace korb::analyzer
