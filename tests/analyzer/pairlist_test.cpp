// The pair-list file: the pair choice taken from a file instead of asked.
#include "analyzer/pairlist.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "analyzer/analyzer.h"
#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

const std::string kDir = std::string(KORB_TEST_DATA) + "/analyzer/pairlist/";

// Four species as a snapshot might spell them, the pair table built, and the
// pair-list file named on the command line.
std::unique_ptr<Analyzer> withList(const std::string& file) {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  takeArguments(*a, {kDir + file});
  md::RunRecord& r = a->run;
  r.NSPEC = 4;
  r.ELMT(1) = "NA  ";
  r.ELMT(2) = "cl  ";
  r.ELMT(3) = "K   ";
  r.ELMT(4) = "F   ";
  FakeConsole quiet;
  pairTable(PairTableStep::Build, r, a->tables.pairs, quiet);
  return a;
}

void expectChosen(const PairTables& pt, const std::vector<std::array<int, 3>>& rows,
                  const std::vector<std::string>& labels) {
  ASSERT_EQ(pt.NPSELT, static_cast<int>(rows.size()));
  for (int e = 1; e <= pt.NPSELT; ++e) {
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(pt.IPSEL(k, e), rows[e - 1][k - 1]) << e << "," << k;
    EXPECT_EQ(pt.SELLBL(e), labels[e - 1]) << e;
  }
}

TEST(PairList, SymbolsOfAnyCaseAndOrder) {
  auto a = withList("mixed_case.dat");
  FakeConsole con;
  readPairList(a->settings, a->run, a->tables.pairs, con);
  const std::vector<std::string> want = {
      "Read Pair List from    [ " + a->settings.PLNAME + " ]",
      "--< Total number of pairs =  10 >--",
      "--- Set selected element pairs ---",
      " 1 |Na  |Cl  |",
      " 2 |Cl  |Na  |",
      " 3 |Na  |Na  |",
      " 4 |K   |F   |",
      "----------------------------------",
  };
  EXPECT_EQ(con.lines, want);
  const PairTables& pt = a->tables.pairs;
  EXPECT_EQ(pt.IPMODE, 2);
  EXPECT_EQ(pt.NPSEL, 4);
  // Both orders name the first-kind entry (Cl, Na), and both get a partner.
  expectChosen(pt, {{2, 1, 2}, {2, 1, 2}, {1, 1, 1}, {4, 3, 9}, {1, 2, 11}, {1, 2, 11}, {3, 4, 16}},
               {"Cl-Na", "Cl-Na", "Na-Na", " F- K", "Na-Cl", "Na-Cl", " K- F"});
  EXPECT_EQ(a->run.ELMT(1), "Na  ");
  EXPECT_EQ(a->run.ELMT(2), "Cl  ");
}

TEST(PairList, OnlyTenPairsAreRead) {
  auto a = withList("twelve.dat");
  FakeConsole con;
  readPairList(a->settings, a->run, a->tables.pairs, con);
  EXPECT_EQ(a->tables.pairs.NPSEL, 10);
  // The user is told that the last two pairs are not used.
  ASSERT_EQ(con.lines.size(), 1u + 3u + 10u + 1u);
  EXPECT_EQ(con.lines[0],
            " " + a->settings.PLNAME.substr(0, a->settings.PLNAME.find_last_not_of(' ') + 1) +
                ": more than 10 pairs are listed; only the first 10 are used");
  EXPECT_EQ(con.lines[13], "10 |Na  |F   |");
}

TEST(PairList, BlankFirstPairChoosesNothing) {
  auto a = withList("blank_first.dat");
  a->tables.pairs.NPSELT = 5;
  FakeConsole con;
  readPairList(a->settings, a->run, a->tables.pairs, con);
  EXPECT_EQ(a->tables.pairs.IPMODE, 2);
  EXPECT_EQ(a->tables.pairs.NPSEL, 0);
  EXPECT_EQ(a->tables.pairs.NPSELT, 0);
  EXPECT_EQ(con.lines.size(), 4u);
}

TEST(PairList, UnknownSymbolIsReportedAndItsPairLeftOut) {
  auto a = withList("unknown_symbol.dat");
  FakeConsole con;
  readPairList(a->settings, a->run, a->tables.pairs, con);
  ASSERT_EQ(con.lines.size(), 3u + 4u + 1u + 2u);
  EXPECT_EQ(con.lines[8],
            " pair 2: [Br  ] names no species of this data set; the pair is left out");
  EXPECT_EQ(con.lines[9],
            " pair 3: [Xe  ] names no species of this data set; the pair is left out");
  EXPECT_EQ(a->tables.pairs.NPSEL, 2);
  expectChosen(a->tables.pairs, {{2, 1, 2}, {4, 2, 8}, {1, 2, 11}, {2, 4, 15}},
               {"Cl-Na", " F-Cl", "Na-Cl", "Cl- F"});
}

TEST(PairList, AnUnknownSymbolDoesNotReuseAnEarlierMatch) {
  auto a = withList("mixed_case.dat");
  FakeConsole con;
  readPairList(a->settings, a->run, a->tables.pairs, con);
  a->settings.PLNAME = kDir + "unknown_symbol.dat";
  readPairList(a->settings, a->run, a->tables.pairs, con);
  EXPECT_EQ(a->tables.pairs.NPSEL, 2);
}

struct StopCase {
  std::string file;
  std::string code;
  std::string line;  // the record written before the stop; "" for the name check only
};

TEST(PairList, FilesThatStopTheProgram) {
  const StopCase cases[] = {
      {"wrong_format.dat", "3421", "Error! Format disagreemet in "},
      {"no_such_list.dat", "", "--- reading error ["},
      {"unended.dat", "", ""},
  };
  for (const StopCase& c : cases) {
    auto a = withList(c.file);
    FakeConsole con;
    try {
      readPairList(a->settings, a->run, a->tables.pairs, con);
      ADD_FAILURE() << c.file << " did not stop";
    } catch (const Stop& s) {
      EXPECT_EQ(s.code, c.code) << c.file;
      EXPECT_TRUE(s.error);
    }
    ASSERT_FALSE(con.lines.empty()) << c.file;
    const std::string& last = con.lines.back();
    EXPECT_NE(last.find(c.file), std::string::npos) << last;
    if (!c.line.empty() && c.file != "no_such_list.dat") {
      EXPECT_EQ(last.rfind(c.line, 0), 0u) << last;
    }
    if (c.file == "no_such_list.dat") {
      // The name, then the system's reason.
      ASSERT_GE(con.lines.size(), 2u);
      EXPECT_EQ(con.lines[con.lines.size() - 2],
                "--- reading error [" + a->settings.PLNAME + "] ---");
      EXPECT_NE(last.find("No such file or directory"), std::string::npos) << last;
    }
    if (c.file == "wrong_format.dat") {
      EXPECT_EQ(last, "Error! Format disagreemet in " + a->settings.PLNAME);
    }
  }
}

}  // namespace
}  // namespace korb::analyzer
