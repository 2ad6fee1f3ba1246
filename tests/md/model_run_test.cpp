// The generator's model run, as the bundled example will be made: the three
// readers take its deck, snapshot and history as one consistent MD run.

#include <gtest/gtest.h>

#include <memory>

#include "md/deck.h"
#include "md/file_names.h"
#include "md/history.h"
#include "md/snapshot.h"
#include "support.h"
#include "tools/md_models.h"

namespace korb::md {
namespace {

TEST(ModelRun, ReadersAgreeOnTheGeneratedRun) {
  tools::MeltModel m;
  m.records = 50;
  test::ScratchDir dir;
  FileNames fn;
  fn.FNTAB(2) = dir.file("file05.dat", md::deckText(tools::meltDeck(m)));
  fn.FNTAB(4) = dir.file("file07.dat", md::snapshotText(tools::meltSnapshot(m, true, 1)));
  std::string history;
  for (long i = 1; i <= m.records; ++i)
    md::appendHistoryRecord(history, tools::meltHistoryRecord(m, i), true);
  fn.FNTAB(8) = dir.file("file09v.dat", history);

  // The viewer's start-up order: deck with echo, snapshot header, history.
  auto r = std::make_unique<RunRecord>();
  test::RecordingConsole con;
  DeckReader deck;
  ASSERT_EQ(readDeck(DeckEcho::Echo, deck, *r, fn.FNTAB(2), con), DeckResult::Read);
  EXPECT_EQ(r->NSPEC, 2);
  EXPECT_EQ(r->NION(0), 512);
  EXPECT_EQ(r->IRECRD(1), 500);
  EXPECT_EQ(r->IRECRD(5), 10);
  EXPECT_DOUBLE_EQ(r->dtime, 2e-15);
  ASSERT_TRUE(shown(con, [&] { readSnapshot(SnapshotPart::HeaderOnly, *r, fn.FNTAB(4), con); }));
  EXPECT_EQ(r->NION(0), 512);
  EXPECT_EQ(r->NRECRD(5), 50);
  EXPECT_EQ(r->ISPAN(1, 2), 257);
  EXPECT_DOUBLE_EQ(r->dtime, 2e-15);

  r->NSEL = 2;
  r->ISEL(1) = 1;   // temperature
  r->ISEL(2) = 35;  // mean square displacement of Na
  auto h = std::make_unique<HistoryTables>();
  ASSERT_TRUE(shown(con, [&] { readHistory(*r, *h, fn.FNTAB(8)); }));
  EXPECT_EQ(r->NRECRD(5), 49);
  EXPECT_DOUBLE_EQ(h->HTIME(50), 50 * 10 * 2e-15);
  EXPECT_NEAR(h->HSEL(1, 7), tools::meltHistoryRecord(m, 7)[0], 0.0005);
  EXPECT_NEAR(h->HSEL(2, 50), tools::meltHistoryRecord(m, 50)[34], 0.0005);

  // A full read of the snapshot gives every atom inside the box.
  ASSERT_TRUE(shown(con, [&] { readSnapshot(SnapshotPart::Whole, *r, fn.FNTAB(4), con); }));
  for (int i = 1; i <= r->NION(0); ++i)
    for (int c = 1; c <= 3; ++c) ASSERT_TRUE(r->XYZ(c, i) >= 0.0 && r->XYZ(c, i) <= 1.0) << i;
}

// The deck's step count fits card 3 for every run length the generator
// takes; a long run takes fewer, longer steps, and its records span the
// same time as a short run's.
TEST(ModelRun, LongRunsTakeStepsTheDeckCanGive) {
  struct Case {
    long records;
    int stepsPerRecord;  // expected
    double timeStepFs;
  };
  const Case cases[] = {
      {1000, 10, 2.0},   {999999, 10, 2.0}, {1000000, 8, 2.5},  {1249999, 8, 2.5},
      {1250000, 5, 4.0}, {2000000, 4, 5.0}, {3000000, 2, 10.0}, {9999999, 1, 20.0},
  };
  test::ScratchDir dir;
  for (const Case& c : cases) {
    tools::MeltModel m;
    m.records = c.records;
    tools::fitStepsToDeck(m);
    EXPECT_EQ(m.stepsPerRecord, c.stepsPerRecord) << c.records;
    EXPECT_DOUBLE_EQ(m.timeStepFs, c.timeStepFs) << c.records;

    // The viewer's read of the deck: card 3 and the time step as written.
    const std::string deck = md::deckText(tools::meltDeck(m));
    EXPECT_EQ(deck.find('*'), std::string::npos) << c.records << "\n" << deck;
    auto r = std::make_unique<RunRecord>();
    test::RecordingConsole con;
    DeckReader reader;
    ASSERT_EQ(readDeck(DeckEcho::Echo, reader, *r,
                       dir.file("file05_" + std::to_string(c.records) + ".dat", deck), con),
              DeckResult::Read)
        << c.records;
    EXPECT_EQ(r->IRECRD(1), c.records * c.stepsPerRecord) << c.records;
    EXPECT_EQ(r->IRECRD(5), c.stepsPerRecord) << c.records;
    EXPECT_NEAR(r->IRECRD(5) * r->dtime, 20e-15, 1e-27) << c.records;

    // The snapshot of the same run: its record count holds five digits.
    const std::string snap = md::snapshotText(tools::meltSnapshot(m, false, 1));
    ASSERT_TRUE(shown(con,
                      [&] {
                        readSnapshot(SnapshotPart::HeaderOnly, *r,
                                     dir.file("file07_" + std::to_string(c.records) + ".dat", snap),
                                     con);
                      }))
        << c.records << "\n"
        << snap.substr(0, 240);
    EXPECT_EQ(r->NRECRD(5), std::min(c.records, 99999L)) << c.records;
  }

  tools::MeltModel tooLong;
  tooLong.records = tools::kMaxDeckSteps + 1;
  EXPECT_THROW(tools::fitStepsToDeck(tooLong), std::invalid_argument);
}

// The three atom tables share one mapping, whose fullest pages become
// huge pages: at every size up to LNI atoms each table keeps its own
// values, and clearing one leaves the others.
TEST(ModelRun, AtomTablesShareOneMappingWithoutOverlap) {
  for (int atoms : {1, 200, 32000, LNI}) {
    SCOPED_TRACE(atoms);
    auto r = std::make_unique<RunRecord>();
    r->atomPages.willWrite(static_cast<std::size_t>(atoms) * 3 * sizeof(double));
    for (int i = 1; i <= atoms; ++i)
      for (int c = 1; c <= 3; ++c) {
        r->XYZ(c, i) = i + 0.1 * c;
        r->VXYZ(c, i) = -i - 0.1 * c;
        r->WXYZ(c, i) = 1e6 + i;
      }
    EXPECT_EQ(r->WXYZ(3, LNI), atoms == LNI ? 1e6 + LNI : 0.0);
    r->VXYZ.fill(0.0);
    bool same = true;
    for (int i = 1; i <= atoms; ++i)
      for (int c = 1; c <= 3; ++c)
        same =
            same && r->XYZ(c, i) == i + 0.1 * c && r->VXYZ(c, i) == 0.0 && r->WXYZ(c, i) == 1e6 + i;
    EXPECT_TRUE(same);
  }
}

}  // namespace
}  // namespace korb::md
