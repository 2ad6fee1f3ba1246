// The element-pair table and the interactive choice of pairs.
#include "analyzer/pairs.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_console.h"

namespace korb::analyzer {
namespace {

using test::FakeConsole;

std::unique_ptr<md::RunRecord> species(std::vector<std::string> symbols) {
  auto run = std::make_unique<md::RunRecord>();
  run->NSPEC = static_cast<int>(symbols.size());
  for (int k = 1; k <= run->NSPEC; ++k) run->ELMT(k) = symbols[k - 1];
  return run;
}

TEST(PairTable, LabelsRightJustifySymbols) {
  struct Case {
    std::string p, q, label;
  } cases[] = {
      {"O   ", "Si  ", " O-Si"}, {"Na  ", "Cl  ", "Na-Cl"}, {"Abc ", "H", "Ab- H"},
      {"", "Cl", "  -Cl"},       {" O  ", "K ", " O- K"},
  };
  for (const Case& c : cases) EXPECT_EQ(pairLabel(c.p, c.q), c.label) << c.p << "|" << c.q;
}

TEST(PairTable, SiteKindsBeyondTheDecksSpeciesGoByTheirNumber) {
  // A deck of one species, a site file of three kinds: kinds 2 and 3 have
  // no name there, and their pairs must still be told apart.
  auto run = species({"K   "});
  PairTables pt;
  pairTableOfKinds(3, *run, pt);
  EXPECT_EQ(pt.PAIRLBL(1), " K- K");
  EXPECT_EQ(pt.PAIRLBL(2), " 2- K");
  EXPECT_EQ(pt.PAIRLBL(3), " 2- 2");
  EXPECT_EQ(pt.PAIRLBL(6), " 3- 3");
}

TEST(PairTable, ColumnOfAPairAndItsReverse) {
  EXPECT_EQ(pairColumn(1, 1), 1);
  EXPECT_EQ(pairColumn(2, 1), 2);
  EXPECT_EQ(pairColumn(1, 2), 2);
  EXPECT_EQ(pairColumn(3, 2), 5);
  EXPECT_EQ(pairColumn(8, 8), 36);
}

TEST(PairTable, TwoSpecies) {
  auto run = species({"Na  ", "Cl  "});
  PairTables pt;
  FakeConsole con;
  pairTable(PairTableStep::Build, *run, pt, con);
  EXPECT_EQ(pt.NPAIR1, 3);
  EXPECT_EQ(pt.NPAIR, 4);
  EXPECT_EQ(pt.IPMODE, 1);
  const int want[4][3] = {{1, 1, 1}, {2, 1, 2}, {2, 2, 3}, {1, 2, 4}};
  const char* labels[4] = {"Na-Na", "Cl-Na", "Cl-Cl", "Na-Cl"};
  for (int k = 1; k <= 4; ++k) {
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(pt.IPAIR(r, k), want[k - 1][r - 1]) << k << "," << r;
    EXPECT_EQ(pt.PAIRLBL(k), labels[k - 1]);
  }
  EXPECT_EQ(pt.PAIRLBL(5), "     ");
  EXPECT_TRUE(con.lines.empty());
}

TEST(PairTable, OneSpecies) {
  auto run = species({"Ar  "});
  PairTables pt;
  FakeConsole con;
  pairTable(PairTableStep::Build, *run, pt, con);
  EXPECT_EQ(pt.NPAIR1, 1);
  EXPECT_EQ(pt.NPAIR, 1);
  EXPECT_EQ(pt.IPAIR(1, 1), 1);
  EXPECT_EQ(pt.IPAIR(2, 1), 1);
  EXPECT_EQ(pt.IPAIR(3, 1), 1);
  EXPECT_EQ(pt.PAIRLBL(1), "Ar-Ar");
}

TEST(PairTable, SixSpeciesEveryEntry) {
  auto run = species({"Na  ", "Cl  ", "O   ", "Si  ", "K   ", "F   "});
  PairTables pt;
  FakeConsole con;
  pairTable(PairTableStep::Build, *run, pt, con);
  ASSERT_EQ(pt.NPAIR1, 21);
  ASSERT_EQ(pt.NPAIR, 36);
  const std::string sym[7] = {"", "Na", "Cl", " O", "Si", " K", " F"};
  // First-kind entries: numbered by their column, larger species first.
  for (int a = 1; a <= 6; ++a) {
    for (int b = 1; b <= a; ++b) {
      const int k = b + a * (a - 1) / 2;
      EXPECT_EQ(pt.IPAIR(1, k), a);
      EXPECT_EQ(pt.IPAIR(2, k), b);
      EXPECT_EQ(pt.IPAIR(3, k), k);
      EXPECT_EQ(pt.PAIRLBL(k), sym[a] + "-" + sym[b]);
    }
  }
  // Reversed entries: numbered on in the order a = 1..5, b = a+1..6.
  int k = 21;
  for (int a = 1; a <= 5; ++a) {
    for (int b = a + 1; b <= 6; ++b) {
      ++k;
      EXPECT_EQ(pt.IPAIR(1, k), a);
      EXPECT_EQ(pt.IPAIR(2, k), b);
      EXPECT_EQ(pt.IPAIR(3, k), k);
      EXPECT_EQ(pt.PAIRLBL(k), sym[a] + "-" + sym[b]);
    }
  }
  EXPECT_EQ(pt.PAIRLBL(7), "Si-Na");
  EXPECT_EQ(pt.PAIRLBL(9), "Si- O");
  EXPECT_EQ(pt.PAIRLBL(24), "Na-Si");
}

TEST(PairTable, ASmallerSetRelabelsEveryEntry) {
  auto big = species({"Na  ", "Cl  ", "O   ", "Si  ", "K   ", "F   "});
  auto small = species({"Mg  ", "O   "});
  PairTables pt;
  FakeConsole con;
  pairTable(PairTableStep::Build, *big, pt, con);
  pairTable(PairTableStep::Build, *small, pt, con);
  EXPECT_EQ(pt.NPAIR1, 3);
  EXPECT_EQ(pt.NPAIR, 4);
  EXPECT_EQ(pt.PAIRLBL(4), "Mg- O");
  for (int k = 5; k <= LPAIRTAB; ++k) EXPECT_EQ(pt.PAIRLBL(k), "     ") << k;
}

// ---------------------------------------------------------------- asking

struct Dialogue {
  std::unique_ptr<md::RunRecord> run;
  PairTables pt;
  FakeConsole con;
};

std::unique_ptr<Dialogue> sixSpeciesDialogue(std::deque<std::string> answers, int npcol = 15) {
  auto d = std::make_unique<Dialogue>();
  d->run = species({"Na  ", "Cl  ", "O   ", "Si  ", "K   ", "F   "});
  d->run->NPCOL = npcol;
  FakeConsole quiet;
  pairTable(PairTableStep::Build, *d->run, d->pt, quiet);
  d->con = FakeConsole(std::move(answers));
  pairTable(PairTableStep::Ask, *d->run, d->pt, d->con);
  return d;
}

const std::vector<std::string> kListing = {
    "**** There are too many PCF-pairs ****",
    "*** Select pairs (<=  10) from below list ***",
    " --- List of all element pair -------      ",
    "  1 [Na-Na ]   2 [Cl-Na ]   3 [Cl-Cl ]   4 [ O-Na ]   5 [ O-Cl ] ",
    "  6 [ O- O ]   7 [Si-Na ]   8 [Si-Cl ]   9 [Si- O ]  10 [Si-Si ] ",
    " 11 [ K-Na ]  12 [ K-Cl ]  13 [ K- O ]  14 [ K-Si ]  15 [ K- K ] ",
    " 16 [ F-Na ]  17 [ F-Cl ]  18 [ F- O ]  19 [ F-Si ]  20 [ F- K ] ",
    " 21 [ F- F ] ",
    "-------------------------------------      ",
    " Select pair indices                   ",
    "          [enter 0 for exit the loop ] ",
};

TEST(PairChoice, RepeatedAndOutOfRangeNumbersAreAskedAgain) {
  auto d = sixSpeciesDialogue({"7", "3", "7", "99", "abc", "-1", "", "0"});
  // The empty line reads as 0 and ends the choice; the "0" stays unread.
  std::vector<std::string> want = kListing;
  for (const char* l :
       {"No  1 : 7", "No  2 : 3", "No  3 : 7", "pair [ 7] already selected", "No  3 : 99",
        " Not a pair number: 99 (enter 1 .. 21, or 0 to end)", "No  3 : abc",
        " Not a pair number: abc (enter 1 .. 21, or 0 to end)", "No  3 : -1",
        " Not a pair number: -1 (enter 1 .. 21, or 0 to end)", "No  3 : "})
    want.push_back(l);
  EXPECT_EQ(d->con.lines, want);
  EXPECT_EQ(d->con.answersLeft(), 1u);
  const PairTables& pt = d->pt;
  EXPECT_EQ(pt.IPMODE, 2);
  ASSERT_EQ(pt.NPSEL, 2);
  EXPECT_EQ(pt.ISELIN(1), 3);
  EXPECT_EQ(pt.ISELIN(2), 7);
  // Entry 3 (Cl-Cl) is like and gets no partner; entry 7 (Si-Na) gets Na-Si.
  ASSERT_EQ(pt.NPSELT, 3);
  const int want3[3][3] = {{2, 2, 3}, {4, 1, 7}, {1, 4, 24}};
  const char* labels[3] = {"Cl-Cl", "Si-Na", "Na-Si"};
  for (int e = 1; e <= 3; ++e) {
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(pt.IPSEL(r, e), want3[e - 1][r - 1]) << e << "," << r;
    EXPECT_EQ(pt.SELLBL(e), labels[e - 1]);
  }
}

TEST(PairChoice, SortedAndPartnersBehindTheChosen) {
  auto d = sixSpeciesDialogue({"21", " 12 ", "+2", "10", "0"});
  const PairTables& pt = d->pt;
  ASSERT_EQ(pt.NPSEL, 4);
  const int sorted[4] = {2, 10, 12, 21};
  for (int e = 1; e <= 4; ++e) EXPECT_EQ(pt.IPSEL(3, e), sorted[e - 1]);
  // Partners of the unlike entries 2 (Cl-Na) and 12 (K-Cl), in that order.
  ASSERT_EQ(pt.NPSELT, 6);
  EXPECT_EQ(pt.IPSEL(1, 5), 1);
  EXPECT_EQ(pt.IPSEL(2, 5), 2);
  EXPECT_EQ(pt.IPSEL(3, 5), 22);
  EXPECT_EQ(pt.SELLBL(5), "Na-Cl");
  EXPECT_EQ(pt.IPSEL(3, 6), 29);  // (2,5): entries 22..26 are (1,2..6), 27.. (2,3..6)
  EXPECT_EQ(pt.SELLBL(6), "Cl- K");
  EXPECT_EQ(pt.IPAIR(1, 29), 2);
  EXPECT_EQ(pt.IPAIR(2, 29), 5);
}

TEST(PairChoice, TenAnswersEndTheChoice) {
  auto d = sixSpeciesDialogue({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
  EXPECT_EQ(d->pt.NPSEL, 10);
  EXPECT_EQ(d->con.answersLeft(), 1u);
  EXPECT_EQ(d->pt.NPSELT, 10 + 6);  // unlike among 1..10: 2,4,5,7,8,9
}

TEST(PairChoice, ZeroAtOnceChoosesNothing) {
  auto d = sixSpeciesDialogue({"0"});
  EXPECT_EQ(d->pt.IPMODE, 2);
  EXPECT_EQ(d->pt.NPSEL, 0);
  EXPECT_EQ(d->pt.NPSELT, 0);
}

TEST(PairChoice, NotAskedForTenColumnsOrFewer) {
  auto d = sixSpeciesDialogue({}, 10);
  EXPECT_EQ(d->pt.IPMODE, 1);
  EXPECT_TRUE(d->con.lines.empty());
}

}  // namespace
}  // namespace korb::analyzer
