// The control deck reader: card order and words, step settings, the
// element table and its checks, pair-card sections, option cards, several
// decks in one file, and the failures of bad decks.

#include "md/deck.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>

#include "base/text.h"
#include "md/writers.h"
#include "support.h"
#include "tests/support/test_names.h"

namespace korb::md {
namespace {

using test::fixture;
using test::RecordingConsole;
using test::ScratchDir;
using test::Transcript;

std::string pad(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// What a read that failed gives: no result, its fault shown on the console.
const std::optional<DeckResult> kFailed;

// One reader over one deck file, as a program holds them.
struct DeckRun {
  explicit DeckRun(const std::string& path) : name(path) {}
  std::optional<DeckResult> read(DeckEcho echo = DeckEcho::Silent) {
    std::optional<DeckResult> got;
    shown(con, [&] { got = readDeck(echo, state, *r, name, con); });
    return got;
  }
  std::string name;
  DeckReader state;
  std::unique_ptr<RunRecord> r = std::make_unique<RunRecord>();
  RecordingConsole con;
};

// A plain balanced deck that the table tests vary.
md::Deck plainDeck() {
  md::Deck d;
  d.title = "plain deck";
  d.steps = {1000, 100, 0, 0, 10};
  d.timeStep = {"", {2.0, 1.0, 10.0, 12.0}};
  d.thermostat = {"T SCALING", {1000.0, 5.0, 0.0, 0.0}};
  d.barostat = {"P NO", {}};
  d.volume = {"V CONST.", {}};
  d.model = {"BUSING", {}};
  d.elements = {{1, ' ', "Na", 4, {1.0, 22.99, 0, 0, 0, 0}},
                {2, ' ', "Cl", 4, {-1.0, 35.45, 0, 0, 0, 0}}};
  return d;
}

// ------------------------------------------------------------ fixtures

TEST(Deck, BasicDeckWithEcho) {
  DeckRun run(fixture("deck/basic.dat"));
  ASSERT_EQ(run.read(DeckEcho::Echo), DeckResult::Read);
  const RunRecord& r = *run.r;
  EXPECT_EQ(r.KWORD(1), "MD........");  // "MDX." counts as MD
  EXPECT_EQ(r.KWORD(2), "START     ");
  EXPECT_EQ(r.DECKTITLE, pad("Basic two-species deck", 60));
  // 10000 is not a multiple of 300: the total is the sampling interval.
  const int irecrd[5] = {10000, 10000, 50, 100, 5};
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(r.IRECRD(k), irecrd[k - 1]) << k;
  EXPECT_DOUBLE_EQ(r.dtime, 2e-15);
  EXPECT_DOUBLE_EQ(r.RCUTS, 10.0);
  EXPECT_DOUBLE_EQ(r.RCUTL, 12.0);
  EXPECT_DOUBLE_EQ(r.FORMULA, 1.0);  // atoms of species 1 per formula unit
  EXPECT_EQ(r.KWORD(5), "T SCALING ");
  EXPECT_DOUBLE_EQ(r.TSET(3), 1200.0);
  EXPECT_DOUBLE_EQ(r.TSET(2), 10.0);
  EXPECT_EQ(r.KWORD(6), "P NO-CNTL ");
  EXPECT_DOUBLE_EQ(r.PSET(1), 0.1);
  EXPECT_EQ(r.KWORD(7), "V CONST.  ");
  EXPECT_EQ(r.KWORD(8), "BUSING    ");
  EXPECT_EQ(r.NSPEC, 2);
  EXPECT_EQ(r.NPCOL, 3);
  EXPECT_EQ(r.NION(0), 1000);
  EXPECT_EQ(r.NION(1), 500);
  EXPECT_EQ(r.ELMT(1), "Na  ");
  EXPECT_EQ(r.ELMT(2), "Cl  ");
  EXPECT_EQ(r.ELMARK(1), 0);
  EXPECT_EQ(r.ELMARK(2), -1);
  EXPECT_DOUBLE_EQ(r.CHARGE(2), -1.0);
  EXPECT_DOUBLE_EQ(r.WEIGHT(2), 35.45);
  EXPECT_DOUBLE_EQ(r.POTA(2), 1.785);
  EXPECT_DOUBLE_EQ(r.POTB(1), 0.08);
  // Options: the CRYSTAL option overrides the run kind's structure word;
  // the PCF card after the blank card belongs to the next call.
  EXPECT_EQ(r.KWORD(9), "STRUCTURE ");
  EXPECT_EQ(r.KWORD(17), "CRYSTAL   ");
  EXPECT_EQ(r.KWORD(20), "ELEC.FIELD");
  EXPECT_DOUBLE_EQ(r.EFIELD(1), static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(r.EFIELD(3), static_cast<double>(-0.3f));
  EXPECT_DOUBLE_EQ(r.EFTIME, 500.0);
  EXPECT_EQ(r.KWORD(13), "          ");

  const std::string zeros5 = "   0.00000   0.00000   0.00000   0.00000   0.00000";
  EXPECT_EQ(run.con.records,
            (Transcript{
                "Reading [" + fixture("deck/basic.dat") + "]",
                "* comment ",
                "NOT A DECK",
                "MDX.      ",
                pad("START     Basic two-species deck", 70),
                "            10000.00    300.00      0.00    100.00      0.00",
                "             2.00000   1.00000  10.00000  12.00000",
                "T SCALING 1200.00000  10.00000   0.00000   0.00000",
                "P NO         0.10000   0.00000   0.00000   0.00000   0.00000   0.00000",
                "BUSING       1.00000   2.00000",
                "L/elmt/  nion   z     |    w    |    a    |    b    |    c    |    d    |",
                "1 Na      500  1.000000 22.990000  1.260000  0.080000  0.000000  0.000000",
                "2 Cl      500 -1.000000 35.450000  1.785000  0.080000  0.000000  0.000000",
                "STRUCTURE " + zeros5,
                "ELEC.FIELD   0.00000   0.10000   0.20000  -0.30000 500.00000",
                "UNKNOWN      1.00000   0.00000   0.00000   0.00000   0.00000",
                "CRYSTAL   " + zeros5,
            }));

  // The file stays open: the next call starts at the PCF card, which is
  // no card 1, and meets the end of the file.
  run.con.records.clear();
  EXPECT_EQ(run.read(DeckEcho::Silent), DeckResult::EndOfFile);
  EXPECT_EQ(run.r->KWORD(13), "          ");
  EXPECT_EQ(run.r->KWORD(1), "          ");
  EXPECT_EQ(run.r->DECKTITLE, pad("Basic two-species deck", 60));
  EXPECT_TRUE(run.con.records.empty());
}

TEST(Deck, SeveralDecksThenStopThenEnd) {
  DeckRun run(fixture("deck/multi.dat"));
  run.r->dtime = 5e-15;
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->DECKTITLE, pad("First deck", 60));
  EXPECT_EQ(run.r->KWORD(9), "STRUCTURE ");
  EXPECT_DOUBLE_EQ(run.r->dtime, 2e-15);
  EXPECT_TRUE(run.con.records.empty());

  ASSERT_EQ(run.read(), DeckResult::Read);
  const RunRecord& r = *run.r;
  EXPECT_EQ(r.KWORD(1), "XD........");
  EXPECT_EQ(r.KWORD(17), "CRYSTAL   ");
  EXPECT_EQ(r.KWORD(2), "CONTINUE  ");
  EXPECT_EQ(r.KWORD(9), "          ");  // every read starts from blank words
  EXPECT_EQ(r.KWORD(18), "BINARY    ");
  EXPECT_EQ(r.DECKTITLE, pad("Second deck", 60));
  EXPECT_EQ(r.NSPEC, 1);
  EXPECT_EQ(r.NION(2), 0);  // the element table was cleared
  EXPECT_EQ(r.ELMT(2), "    ");
  EXPECT_DOUBLE_EQ(r.dtime, 2e-15);  // a CONTINUE deck keeps the time step
  // Only a cation: the warning box, even in a silent read.
  ASSERT_EQ(run.con.records.size(), 10u);
  EXPECT_EQ(run.con.records[2], "**  Tot. charge of anion:      0.00000000 **");
  EXPECT_EQ(run.con.records[7], "**   1 Na      500   1.000000000          **");

  // A STOP card ends the list and gives back the last deck's title.
  EXPECT_EQ(run.read(), DeckResult::EndCard);
  EXPECT_EQ(run.r->KWORD(1), "MD........");
  EXPECT_EQ(run.r->KWORD(2), "STOP      ");
  EXPECT_EQ(run.r->DECKTITLE, pad("Second deck", 60));

  EXPECT_EQ(run.read(), DeckResult::EndOfFile);
  EXPECT_EQ(run.r->KWORD(1), "          ");
}

TEST(Deck, ChargeNeutralityWarning) {
  DeckRun run(fixture("deck/charge.dat"));
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->ELMARK(1), 1);
  EXPECT_EQ(run.r->ELMARK(2), -999);
  EXPECT_EQ(run.con.records, (Transcript{
                                 "********************************************",
                                 "** Warning! Charge neutrality is borken!  **",
                                 "**  Tot. charge of anion:   -499.00000000 **",
                                 "**                cation:    500.00000000 **",
                                 "** - - - - - - - - - - - - - - - - - - - -**",
                                 "** Element    NION  Z(charge)             **",
                                 "** - - - - - - - - - - - - - - - - - - - -**",
                                 "**   1 Na      500   1.000000000          **",
                                 "**   2 Cl      499  -1.000000000          **",
                                 "********************************************",
                                 "",
                             }));
}

TEST(Deck, SkippedElementNumberCountsUpToTheHighestSlot) {
  DeckRun run(fixture("deck/slots.dat"));
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->NSPEC, 3);
  EXPECT_EQ(run.r->NPCOL, 6);
  EXPECT_EQ(run.r->ELMT(2), "    ");
  EXPECT_EQ(run.r->NION(2), 0);
  EXPECT_EQ(run.r->NION(3), 10);
  EXPECT_EQ(run.r->ELMARK(1), 2);
  EXPECT_EQ(run.r->NION(0), 20);
}

// Slot 9 has element data but no NION slot: its count is kept in NION9,
// and still counts in NION(0) and the charge sums.
TEST(Deck, ElementNumberNine) {
  DeckRun run(fixture("deck/slot9.dat"));
  for (int k = 0; k <= LEL; ++k) run.r->NION(k) = 123;
  ASSERT_EQ(run.read(), DeckResult::Read);
  const RunRecord& r = *run.r;
  EXPECT_EQ(r.NION9, 4);
  EXPECT_EQ(r.ELMT(9), "Xe  ");
  EXPECT_DOUBLE_EQ(r.CHARGE(9), 2.0);
  EXPECT_DOUBLE_EQ(r.WEIGHT(9), 131.3);
  EXPECT_DOUBLE_EQ(r.POTD(9), 4.0);
  EXPECT_EQ(r.NION(0), 14);
  EXPECT_EQ(r.NION(1), 10);
  for (int k = 2; k <= LEL; ++k) EXPECT_EQ(r.NION(k), 0) << k;
  EXPECT_EQ(r.NSPEC, 2);
  EXPECT_EQ(run.con.records, (Transcript{
                                 "********************************************",
                                 "** Warning! Charge neutrality is borken!  **",
                                 "**  Tot. charge of anion:    -10.00000000 **",
                                 "**                cation:      8.00000000 **",
                                 "** - - - - - - - - - - - - - - - - - - - -**",
                                 "** Element    NION  Z(charge)             **",
                                 "** - - - - - - - - - - - - - - - - - - - -**",
                                 "**   1 Cl       10  -1.000000000          **",
                                 "**   2           0   0.000000000          **",
                                 "********************************************",
                                 "",
                             }));
}

// Pair-card sections of every model kind: the option after them is found
// only when the right number of records was consumed.
struct PairSection {
  const char* file;
  int kword;
  const char* word;
};

class DeckPairs : public ::testing::TestWithParam<PairSection> {};

TEST_P(DeckPairs, OptionAfterThePairCardsIsFound) {
  const PairSection& p = GetParam();
  DeckRun run(fixture(p.file));
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->KWORD(p.kword), p.word);
  EXPECT_TRUE(run.con.records.empty());
  EXPECT_EQ(run.read(), DeckResult::EndOfFile);  // nothing left over
}

INSTANTIATE_TEST_SUITE_P(
    Models, DeckPairs,
    ::testing::Values(PairSection{"deck/morse.dat", 10, "NETWORK   "},
                      PairSection{"deck/belono.dat", 14, "DIPOLE    "},
                      PairSection{"deck/bmh.dat", 15, "CENTER    "},
                      // Y-TYPE decks are read like BMH-EXP decks in both programs.
                      PairSection{"deck/ytype.dat", 12, "QUANTUM   "}),
    [](const auto& tc) { return korb::testing::caseName(tc.param.file); });

TEST(Deck, PairCardsEchoedAsUnderstood) {
  DeckRun run(fixture("deck/morse.dat"));
  ASSERT_EQ(run.read(DeckEcho::Echo), DeckResult::Read);
  const auto& t = run.con.records;
  const std::string header =
      "L/elmt/  nion   z     |    w    |    a    |    b    |    c    |    d    |";
  auto it = std::find(t.begin(), t.end(), header);
  ASSERT_NE(it, t.end());
  ASSERT_GE(t.end() - it, 7);
  EXPECT_EQ(it[3], " 1 1 0 0          1.        2.        3.        4.");
  EXPECT_EQ(it[4], " 1 2 2 0          1.        2.        3.        4.");
  // "20" in an index column means species 2.
  EXPECT_EQ(it[5], " 2 2 0 0          1.        2.        3.        4.");
  EXPECT_EQ(it[6], "NETWORK      0.00000   0.00000   0.00000   0.00000   0.00000");
}

TEST(Deck, OptionsMayRunToTheEndOfTheFile) {
  DeckRun run(fixture("deck/options_eof.dat"));
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->KWORD(19), "NLARGE    ");
  EXPECT_EQ(run.r->KWORD(41), "THERMCNDCT");
  EXPECT_EQ(run.r->DECKTITLE, pad("Options to the end of the file", 60));
}

// ------------------------------------------------------------ bad decks

struct Refused {
  const char* file;
  Transcript (*want)(const std::string& path);
};

const Refused kRefused[] = {
    {"deck/bad/card3_text.dat",
     [](const std::string& p) {
       return Transcript{" " + p +
                             ", line 3: card 3 does not fit its layout (A10,6F10.2): columns "
                             "21-30: \"       abc\" is not a number (F10.2)",
                         "   \"             10000.0       abc     100.0\""};
     }},
    {"deck/bad/cut_at_card6.dat",
     [](const std::string& p) {
       return Transcript{
           " " + p +
           ", line 6: the file ends before the option cards (card 6, the barostat, expected)"};
     }},
    {"deck/bad/pairs_cut.dat",
     [](const std::string& p) {
       return Transcript{
           " " + p +
           ", line 13: the file ends before the option cards (a pair card or the card ending them "
           "expected)"};
     }},
    {"deck/bad/element_text.dat",
     [](const std::string& p) {
       return Transcript{
           " " + p +
               ", line 10: an element card does not fit its layout (I1,A1,A2,F6.0,6F10.0): columns "
               "5-10: \"  5OO.\" is not a number (F6.0)",
           "   \"2-Cl  5OO.   -1.0000   35.4500    1.7850    0.0800    0.0000    0.0000\""};
     }},
    {"deck/bad/no_such_deck.dat",
     [](const std::string& p) {
       return Transcript{" cannot open " + p + ": No such file or directory"};
     }},
};

class DeckRefused : public ::testing::TestWithParam<Refused> {};

// The failure closes the file: a second call reads the deck afresh and
// meets the same fault, instead of going on from the middle of a deck.
TEST_P(DeckRefused, ReportsAndFailsOnEveryCall) {
  const Refused& p = GetParam();
  const std::string path = fixture(p.file);
  DeckRun run(path);
  EXPECT_EQ(run.read(), kFailed);
  EXPECT_EQ(run.con.records, p.want(path));
  EXPECT_FALSE(run.state.file.isOpen());
  run.con.records.clear();
  EXPECT_EQ(run.read(), kFailed);
  EXPECT_EQ(run.con.records, p.want(path));
}

INSTANTIATE_TEST_SUITE_P(BadDecks, DeckRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& tc) { return korb::testing::caseName(tc.param.file); });

TEST(Deck, UnknownModelStops) {
  DeckRun run(fixture("deck/bad/model.dat"));
  EXPECT_THROW(run.read(), Stop);
  EXPECT_EQ(run.con.records,
            (Transcript{" Interatomic potential model LENNARD    is not recognized"}));
}

TEST(Deck, ShortNameIsShownInItsField) {
  DeckRun run("nofile05.dat");
  EXPECT_EQ(run.read(DeckEcho::Echo), kFailed);
  EXPECT_EQ(run.con.records, (Transcript{"Reading [nofile05.dat    ]",
                                         " cannot open nofile05.dat: No such file or directory"}));
}

// ------------------------------------------------------------ tables

// Decks written to a scratch file, one per case.
class DeckTable : public ::testing::Test {
 protected:
  RunRecord& read(const md::Deck& d, std::optional<DeckResult> want = DeckResult::Read) {
    run_ = std::make_unique<DeckRun>(dir_.file("deck.dat", md::deckText(d)));
    run_->r->DENS = dens_;
    for (int k = 1; k <= 3; ++k) run_->r->CELL(k) = 10.0;
    run_->r->dtime = dtime_;
    EXPECT_EQ(run_->read(), want);
    return *run_->r;
  }
  Transcript& transcript() { return run_->con.records; }
  double dens_ = 0, dtime_ = 0;

 private:
  ScratchDir dir_;
  std::unique_ptr<DeckRun> run_;
};

TEST_F(DeckTable, StepSettings) {
  struct Case {
    std::array<double, 5> s;
    std::array<int, 5> irecrd;
  };
  const Case cases[] = {
      {{1000, 300, 0, 0, 0}, {1000, 1000, 50, 0, 5}},     // not a multiple: the total
      {{1000, 300, 100, 0, 0}, {1000, 1000, 100, 0, 5}},  // N3 against m = 300
      {{1000, 100, 500, 20, 10}, {1000, 100, 100, 20, 10}},
      {{30, 20, 0, 0, 1}, {30, 30, 30, 0, 1}},
      {{500, 1000, 0, -3, 0.5}, {500, 500, 50, -3, 5}},     // m = N1; N4 kept below 1
      {{1000.9, 250.7, 0, 0, 7.9}, {1000, 250, 50, 0, 7}},  // integer parts
      {{0, 100, 0, 0, 0}, {0, 0, 0, 0, 5}},                 // m = 0: no division by zero
      {{100, 0, 7, 0, 0}, {100, 100, 0, 0, 5}},             // m = 0, N3 >= 1: min(0, 7)
  };
  for (const Case& c : cases) {
    md::Deck d = plainDeck();
    d.steps = c.s;
    const RunRecord& r = read(d);
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(r.IRECRD(k), c.irecrd[k - 1])
          << "S = " << c.s[0] << " " << c.s[1] << " " << c.s[2] << ", k = " << k;
  }
}

TEST_F(DeckTable, RunKindAndControlWords) {
  struct Case {
    const char* kind;
    const char* control;
    const char* kword1;
    const char* kword17;
    const char* kword2;
  };
  const Case cases[] = {
      {"MD..", "START", "MD........", "AMORPHOUS ", "START     "},
      {"md..", "CONT.", "MD........", "AMORPHOUS ", "CONTINUE  "},
      {"MDX.", "cont.", "MD........", "AMORPHOUS ", "CONTINUE  "},
      {"mdx.", "CONTIMUE", "MD........", "AMORPHOUS ", "CONTINUE  "},
      {"XD..", "continue", "XD........", "CRYSTAL   ", "CONTINUE  "},
      {"xd..", "CONTINUE", "XD........", "CRYSTAL   ", "CONTINUE  "},
      {"MD..", "end", "MD........", "AMORPHOUS ", "end       "},  // only END ends
  };
  for (const Case& c : cases) {
    md::Deck d = plainDeck();
    d.runKind = c.kind;
    d.control = c.control;
    const RunRecord& r = read(d);
    EXPECT_EQ(r.KWORD(1), c.kword1) << c.kind;
    EXPECT_EQ(r.KWORD(17), c.kword17) << c.kind;
    EXPECT_EQ(r.KWORD(2), c.kword2) << c.control;
  }
  for (const char* stop : {"", "STOP", "stop", "END"}) {
    md::Deck d = plainDeck();
    d.control = stop;
    EXPECT_EQ(read(d, DeckResult::EndCard).DECKTITLE, std::string(60, ' ')) << stop;
  }
  // None of these is a card 1, nor is any later card of the deck: all are
  // skipped up to the end of the file.
  for (const char* kind : {"MD.", "MDY.", " MD..", "XDX.", "Md.."}) {
    md::Deck d = plainDeck();
    d.runKind = kind;
    d.control = "XXXX";
    EXPECT_EQ(read(d, DeckResult::EndOfFile).KWORD(1), "          ") << kind;
  }
}

TEST_F(DeckTable, ThermostatBarostatAndVolumeWords) {
  struct Case {
    int k;
    const char* word;
    const char* kword;
  };
  const Case cases[] = {
      {5, "T", "T NO-CNTL "},          {5, "T NO", "T NO-CNTL "},
      {5, "T NO-CNTL", "T NO-CNTL "},  {5, "T NO-SCALE", "T NO-CNTL "},
      {5, "T SCALING", "T SCALING "},  {5, "T scaling", "T SCALING "},
      {5, "T SCALE-A", "T SCALE-A "},  {5, "T NOSE", "T NOSE    "},
      {5, "T Nose", "T NOSE    "},     {5, "T GRAD", "T GRAD    "},
      {5, "T grad", "T GRAD    "},     {5, "T FANCY", "          "},
      {5, " T", "          "},         {6, "P", "P NO-CNTL "},
      {6, "P NO", "P NO-CNTL "},       {6, "P NO-CNTL", "P NO-CNTL "},
      {6, "P SCALING", "P SCALING "},  {6, "P scaling", "P SCALING "},
      {6, "P ANDERSEN", "P ANDERSEN"}, {6, "P Andersen", "P ANDERSEN"},
      {6, "P ANDERS-C", "P ANDERS-C"}, {6, "P andersen", "          "},
      {7, "", "V FREE    "},           {7, "V CONST.", "V CONST.  "},
      {7, "V const.", "V CONST.  "},   {7, "V CONSTANT", "V CONST.  "},
      {7, "V constant", "V CONST.  "}, {7, "V CONTROL", "V CONST.  "},
      {7, "D CONST.", "D CONST.  "},   {7, "D CONTROL", "D CONST.  "},
      {7, "V CHANGE", "V CHANGE  "},   {7, "V change", "V CHANGE  "},
      {7, "V FREE", "          "},
  };
  for (const Case& c : cases) {
    md::Deck d = plainDeck();
    (c.k == 5 ? d.thermostat : c.k == 6 ? d.barostat : d.volume).word = c.word;
    EXPECT_EQ(read(d).KWORD(c.k), c.kword) << "\"" << c.word << "\"";
  }
}

TEST_F(DeckTable, VolumeCardsChangeTheBox) {
  md::Deck d = plainDeck();
  d.volume = {"V cell", {11.5, 12.5, 13.5}};
  RunRecord& r = read(d);
  EXPECT_EQ(r.KWORD(7), "V CELL    ");
  EXPECT_DOUBLE_EQ(r.CELL(1), 11.5);
  EXPECT_DOUBLE_EQ(r.CELL(3), 13.5);

  dens_ = 2.0;
  d.volume = {"V DENSITY", {1.0}};
  const double f = std::pow(2.0, static_cast<double>(0.33333334f));
  RunRecord& r2 = read(d);
  EXPECT_EQ(r2.KWORD(7), "V DENSITY ");
  EXPECT_DOUBLE_EQ(r2.CELL(1), 10.0 * f);
  EXPECT_DOUBLE_EQ(r2.CELL(2), 10.0 * f);
  EXPECT_TRUE(transcript().empty());

  // A zero density on the card cannot scale the box: reported, box kept.
  d.volume = {"V density", {0.0}};
  RunRecord& r3 = read(d);
  EXPECT_EQ(r3.KWORD(7), "V DENSITY ");
  EXPECT_DOUBLE_EQ(r3.CELL(1), 10.0);
  ASSERT_EQ(transcript().size(), 2u);
  EXPECT_NE(transcript()[0].find(
                ", line 7: V DENSITY cannot scale the cell from density   2.000000 to  0.000000"),
            std::string::npos)
      << transcript()[0];

  // No snapshot read before (DENS 0, as after a MicroAVS file): the box
  // would shrink to nothing; it is kept, with a message.
  dens_ = 0.0;
  d.volume = {"V DENSITY", {1.5}};
  RunRecord& r4 = read(d);
  EXPECT_EQ(r4.KWORD(7), "V DENSITY ");
  EXPECT_DOUBLE_EQ(r4.CELL(1), 10.0);
  EXPECT_DOUBLE_EQ(r4.CELL(3), 10.0);
  ASSERT_EQ(transcript().size(), 2u);
  EXPECT_NE(transcript()[0].find(", line 7: V DENSITY needs the density of a snapshot read before"),
            std::string::npos)
      << transcript()[0];
}

TEST_F(DeckTable, StartTimeStep) {
  struct Case {
    const char* control;
    double step;    // fs, card 4
    double before;  // dtime before the read
    double after;
  };
  const Case cases[] = {
      {"START", 2.0, 0, 2e-15},   {"START", 0.5, 7e-15, 0.5e-15}, {"START", 0.00005, 0, 2e-15},
      {"START", 0, 3e-15, 3e-15}, {"START", 0, 1e-19, 2e-15},     {"CONT.", 5.0, 0, 0},
      {"START", -1.0, 0, 2e-15},
  };
  for (const Case& c : cases) {
    md::Deck d = plainDeck();
    d.control = c.control;
    d.timeStep.values = {c.step, 1.0, 10.0, 12.0};
    dtime_ = c.before;
    EXPECT_DOUBLE_EQ(read(d).dtime, c.after) << c.control << " " << c.step << " " << c.before;
  }
}

// The option words a deck sets, as the programs list them (the viewer's run
// summary): every word of the options' part of the keyword table that is
// not blank.
std::multiset<std::string> optionWords(const RunRecord& r) {
  std::multiset<std::string> words;
  for (int k = 9; k <= NKWORD; ++k)
    if (!trim(r.KWORD(k)).empty()) words.emplace(trim(r.KWORD(k)));
  return words;
}

// What option cards do, seen from outside: each known option adds its word
// (spelled the one way, whatever alias the card used), an alias reads as
// the option it stands for, VELOCITY and POSITION are one choice (the later
// card holds), lower case is taken only for thermcndct, and the field option
// keeps its vector and time.
TEST_F(DeckTable, OptionKeywords) {
  auto withOptions = [&](std::vector<std::string> keys) -> const RunRecord& {
    md::Deck d = plainDeck();
    for (const std::string& k : keys) d.options.push_back({k, {9.0, 1.5, 2.5, 3.5, 4.5}});
    return read(d);
  };
  const std::multiset<std::string> none = optionWords(withOptions({}));
  auto added = [&](std::vector<std::string> keys) {
    std::multiset<std::string> words = optionWords(withOptions(std::move(keys)));
    for (const std::string& w : none)
      if (const auto at = words.find(w); at != words.end()) words.erase(at);
    return words;
  };
  EXPECT_EQ(added({"STRUCTURE", "NETWORK", "VELOCITY", "QUANTUM", "PCF", "DIPOLE", "CENTER",
                   "NO(MV=0)", "CRYSTAL", "BINARY", "NLARGE", "ELEC.FIELD", "THERMCNDCT"}),
            (std::multiset<std::string>{"STRUCTURE", "NETWORK", "VELOCITY", "QUANTUM", "PCF",
                                        "DIPOLE", "CENTER", "NO(MV=0)", "CRYSTAL", "BINARY",
                                        "NLARGE", "ELEC.FIELD", "THERMCNDCT"}));
  const std::pair<const char*, const char*> aliases[] = {{"RDF", "PCF"},
                                                         {"CENTRE", "CENTER"},
                                                         {"ELEC.F.", "ELEC.FIELD"},
                                                         {"thermcndct", "THERMCNDCT"}};
  for (const auto& [alias, word] : aliases) {
    const RunRecord& a = withOptions({alias});
    std::vector<std::string> got;
    for (int k = 1; k <= NKWORD; ++k) got.push_back(a.KWORD(k));
    const RunRecord& b = withOptions({word});
    for (int k = 1; k <= NKWORD; ++k) EXPECT_EQ(got[k - 1], b.KWORD(k)) << alias << " slot " << k;
    EXPECT_EQ(added({alias}), std::multiset<std::string>{word}) << alias;
  }
  EXPECT_EQ(added({"VELOCITY", "POSITION"}), std::multiset<std::string>{"POSITION"});
  EXPECT_EQ(added({"POSITION", "VELOCITY"}), std::multiset<std::string>{"VELOCITY"});
  EXPECT_TRUE(added({"structure", "PCFX", "FOO"}).empty());
  const RunRecord& field = withOptions({"ELEC.FIELD"});
  EXPECT_DOUBLE_EQ(field.EFIELD(1), 1.5);
  EXPECT_DOUBLE_EQ(field.EFIELD(3), 3.5);
  EXPECT_DOUBLE_EQ(field.EFTIME, 4.5);
}

// Nine element cards are read; a tenth card is the first option card.
TEST_F(DeckTable, NineElementCards) {
  md::Deck d = plainDeck();
  d.elements.clear();
  for (int l = 1; l <= 9; ++l)
    d.elements.push_back({l,
                          ' ',
                          std::string(1, static_cast<char>('A' + l - 1)) + "x",
                          2.0 * l,
                          {l % 2 ? 1.0 : -1.0, 10.0, 0, 0, 0, 0}});
  d.options = {{"STRUCTURE", {}}};
  const RunRecord& r = read(d);
  EXPECT_EQ(r.NSPEC, 9);
  EXPECT_EQ(r.NION(8), 16);
  EXPECT_EQ(r.NION9, 18);
  EXPECT_EQ(r.NION(0), 90);
  EXPECT_EQ(r.ELMT(9), "Ix  ");
  EXPECT_EQ(r.KWORD(9), "STRUCTURE ");
  EXPECT_EQ(transcript().at(15), "**   9 Ix       18   1.000000000          **");
}

TEST_F(DeckTable, ElementListEnds) {
  // At a card with L <= 0 or a blank symbol; that card is consumed.
  for (const char* end : {"0 Zz    5.", "3       5.", "                 "}) {
    md::Deck d = plainDeck();
    d.endElements = false;
    d.options = {{"NETWORK", {}}};
    std::string text = md::deckText(d);
    const std::string options = "NETWORK   \n";
    text.insert(text.find(options), std::string(end) + "\n");
    ScratchDir dir;
    DeckRun run(dir.file("deck.dat", text));
    ASSERT_EQ(run.read(), DeckResult::Read) << end;
    EXPECT_EQ(run.r->NSPEC, 2) << end;
    EXPECT_EQ(run.r->KWORD(10), "NETWORK   ") << end;
  }
}

// The atom count of element card `l` (columns 5-10) replaced by `count`.
std::string withCount(std::string text, char l, const std::string& count) {
  const std::string head = std::string(1, l) + " ";
  std::size_t at = 0;
  while (text.compare(at, 2, head) != 0 || (at > 0 && text[at - 1] != '\n')) ++at;
  text.replace(at + 4, 6, count);
  return text;
}

// Counts are refused on the card that gives them: a count the atom tables
// cannot hold, not a number, negative, or a total past LNI. Nothing of the
// deck is kept in NION(0) then.
TEST_F(DeckTable, AtomCountsTheTablesCannotHoldAreRefused) {
  struct Case {
    const char* na;  // six columns
    const char* cl;
    const char* message;  // empty: read
  };
  const Case cases[] = {
      {"1.E+30", "    4.",
       "element card 1 (Na) gives 1e+30 atoms; a count must be 0 to 32109 (LNI)"},
      {"   -5.", "    4.", "element card 1 (Na) gives -5 atoms; a count must be 0 to 32109 (LNI)"},
      {"   Inf", "    4.", "element card 1 (Na) gives inf atoms"},
      {"   NaN", "    4.", "element card 1 (Na) gives nan atoms"},
      {" 32110", "    0.", "element card 1 (Na) gives 32110 atoms"},
      {" 20000", " 20000",
       "element card 2 (Cl) brings the atoms to 40000; the tables hold 32109 (LNI)"},
      {" 32109", "    0.", ""},
      {" 16000", " 16109", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.na) + " / " + c.cl);
    const std::string text = withCount(withCount(md::deckText(plainDeck()), '1', c.na), '2', c.cl);
    ScratchDir dir;
    DeckRun run(dir.file("deck.dat", text));
    if (!*c.message) {
      ASSERT_EQ(run.read(), DeckResult::Read) << ::testing::PrintToString(run.con.records);
      EXPECT_EQ(run.r->NION(0), run.r->NION(1) + run.r->NION(2));
      EXPECT_LE(run.r->NION(0), LNI);
      deriveSpans(*run.r);
      EXPECT_EQ(run.r->ISPAN(2, 2), run.r->NION(0));
      continue;
    }
    EXPECT_EQ(run.read(), kFailed);
    ASSERT_EQ(run.con.records.size(), 2u) << ::testing::PrintToString(run.con.records);
    EXPECT_NE(run.con.records[0].find(c.message), std::string::npos) << run.con.records[0];
    EXPECT_NE(run.con.records[0].find(", line "), std::string::npos) << run.con.records[0];
  }
}

// A deck that ends inside its last card, without a line end, was cut off:
// the missing columns would read as blanks (zeros, or a count cut to its
// first digits). A last card complete in its columns needs no line end.
TEST_F(DeckTable, CardCutShortAtTheEndOfTheFileIsRefused) {
  md::Deck d = plainDeck();
  d.endElements = false;
  d.endOptions = false;
  std::string whole = md::deckText(d);
  whole.pop_back();  // the last LF
  const std::size_t last = whole.rfind('\n') + 1;
  ASSERT_EQ(whole.compare(last, 4, "2 Cl"), 0) << whole;
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {whole.substr(0, last) + "2 Cl  50",
       "element card 2 is cut short (8 of 70 columns, no line end): the file looks truncated"},
      {whole.substr(0, whole.size() - 3), "element card 2 is cut short (67 of 70 columns"},
      {whole, ""},
      {whole + "\n\nSTRUCTURE", ""},
      {whole + "\n\nELEC.FIELD       0.0       1.0",
       "the option card ELEC.FIELD is cut short (30 of 60 columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(last));
    ScratchDir dir;
    DeckRun run(dir.file("deck.dat", c.text));
    if (!*c.message) {
      EXPECT_EQ(run.read(), DeckResult::Read) << ::testing::PrintToString(run.con.records);
      continue;
    }
    EXPECT_EQ(run.read(), kFailed);
    ASSERT_FALSE(run.con.records.empty());
    EXPECT_NE(run.con.records[0].find(c.message), std::string::npos) << run.con.records[0];
  }
  // The same cut in the middle of the file is a short card, read with blanks.
  md::Deck shortCard = plainDeck();
  ScratchDir dir;
  std::string text = md::deckText(shortCard);
  const std::size_t cl = text.find("2 Cl");
  text.replace(cl, text.find('\n', cl) - cl, "2 Cl  50");
  DeckRun run(dir.file("deck.dat", text));
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_EQ(run.r->NION(2), 50);
}

// A volume card may set the box only to lengths a box can have.
TEST_F(DeckTable, VolumeCardOfNoSizeIsRefused) {
  md::Deck d = plainDeck();
  d.volume = {"V CELL", {12.0, 0.0, 12.0}};
  read(d, kFailed);
  ASSERT_FALSE(transcript().empty());
  EXPECT_NE(transcript()[0].find(
                ", line 7: card 7: the cell length b = 0 is not a usable length (at least 0.01 "
                "is needed)"),
            std::string::npos)
      << transcript()[0];
  // A density that would shrink the box to nothing: reported, box kept.
  d.volume = {"V DENSITY", {1.0}};
  std::string text = md::deckText(d);
  const std::size_t card = text.find("V DENSITY");
  text.replace(card + 10, 10, "    1.0E20");
  ScratchDir dir;
  DeckRun run(dir.file("deck.dat", text));
  run.r->DENS = 2.0;
  for (int k = 1; k <= 3; ++k) run.r->CELL(k) = 10.0;
  ASSERT_EQ(run.read(), DeckResult::Read);
  EXPECT_DOUBLE_EQ(run.r->CELL(1), 10.0);
  ASSERT_EQ(run.con.records.size(), 2u);
  EXPECT_NE(run.con.records[0].find("V DENSITY 1e+20 would make the cell length a 2.71442e-06 (at "
                                    "least 0.01 is needed); the cell is left as it was"),
            std::string::npos)
      << run.con.records[0];
}

// A file larger than any deck is refused before a byte of it is read (a
// sparse file: it takes no room on the disk).
TEST(Deck, FileLargerThanAnyDeckIsNotRead) {
  ScratchDir dir;
  const std::string path = dir.file("deck.dat", md::deckText(plainDeck()));
  ASSERT_EQ(::truncate(path.c_str(), off_t{16} << 30), 0);
  DeckRun run(path);
  EXPECT_EQ(run.read(), kFailed);
  EXPECT_EQ(run.con.records,
            (Transcript{" cannot read " + path +
                        ": it has 17179869184 bytes, more than such a file can hold (1048576)"}));
}

}  // namespace
}  // namespace korb::md
