// The history reader: both layouts, record times, the selected columns,
// the record count, and what a bad, short or over-long file gives.

#include "md/history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "tools/md_models.h"

namespace korb::md {
namespace {

using test::fixture;
using test::RecordingConsole;
using test::ScratchDir;
using test::Transcript;

// The history tables are large; like the viewer, the tests allocate them
// once and every read overwrites what it reads. A test that looks at an
// entry a read must leave alone sets that entry itself first.
HistoryTables& sharedTables() {
  static const std::unique_ptr<HistoryTables> tables = std::make_unique<HistoryTables>();
  return *tables;
}

// The program state a history read works on.
struct HistoryRun {
  explicit HistoryRun(const std::string& path, std::initializer_list<int> isel = {}) : name(path) {
    r->IRECRD(5) = 10;
    r->dtime = 2e-15;
    r->NSEL = static_cast<int>(isel.size());
    int c = 0;
    for (int q : isel) r->ISEL(++c) = q;
  }
  bool read() {
    return shown(con, [&] { readHistory(*r, *h, name); });
  }
  bool read(long capacity) {
    return shown(con, [&] { readHistory(*r, *h, name, capacity); });
  }
  double dt() const { return 10 * 2e-15; }

  std::string name;
  std::unique_ptr<RunRecord> r = std::make_unique<RunRecord>();
  HistoryTables* h = &sharedTables();
  RecordingConsole con;
};

void expectRecord(const HistoryRun& run, long i, std::initializer_list<double> want) {
  int c = 0;
  for (double v : want) {
    ++c;
    EXPECT_DOUBLE_EQ(run.h->HSEL(c, i), v) << "record " << i << ", column " << c;
  }
}

// ------------------------------------------------------------ layouts

TEST(History, NarrowLayout) {
  HistoryRun run(fixture("history/narrow3.dat"), {1, 9, 17, 19, 25, 35, 36, 44});
  EXPECT_TRUE(run.read());
  EXPECT_TRUE(run.con.records.empty());
  // Three records: the last is stored but not counted.
  EXPECT_EQ(run.r->NRECRD(5), 2);
  for (long i = 1; i <= 3; ++i)
    EXPECT_DOUBLE_EQ(run.h->HTIME(i), static_cast<double>(i) * run.dt());
  expectRecord(run, 1, {306.57, -863.55, 2.16586, 22.55064, 298.26, 0.204, 0.041, 0.0});
  expectRecord(run, 2, {309.07, -862.48, 2.16573, 22.55374, 328.02, 0.129, 0.111, 0.0});
  expectRecord(run, 3, {304.09, -859.98, 2.16449, 22.56513, 269.47, 0.077, 0.236, 0.0});
  // HVAL holds the whole last record.
  const double last[] = {304.09, 0.1909,  0.3310,  0.3905, 0.6311,   0.0348,   -0.0539,
                         0.1988, -859.98, 96.90,   0.00,   -763.08,  7.58,     -755.49,
                         5.15,   -750.34, 2.16449, 26.999, 22.56513, 22.56300, 22.56355,
                         90.0,   90.0,    90.0,    269.47, 313.05};
  for (int k = 1; k <= 26; ++k) EXPECT_DOUBLE_EQ(run.r->HVAL(k), last[k - 1]) << k;
  EXPECT_DOUBLE_EQ(run.r->HVAL(35), 0.077);
  EXPECT_DOUBLE_EQ(run.r->HVAL(36), 0.236);
  EXPECT_DOUBLE_EQ(run.r->HVAL(44), 0.0);
}

TEST(History, WideLayoutWithWindowsLineEnds) {
  HistoryRun run(fixture("history/wide3_crlf.dat"), {1, 3, 9, 18, 19, 25, 26, 36});
  EXPECT_TRUE(run.read());
  EXPECT_TRUE(run.con.records.empty());
  EXPECT_EQ(run.r->NRECRD(5), 2);
  expectRecord(run, 2, {305.603, 0.45737, -866.761, 27.0536, 22.569512, 296.093, 354.367, 0.012});
  EXPECT_DOUBLE_EQ(run.r->HVAL(1), 292.619);
  EXPECT_DOUBLE_EQ(run.r->HVAL(10), 96.691);
}

// The first line decides for the whole file: a wide record after a narrow
// one is cut into narrow fields.
TEST(History, FirstLineDecidesTheLayout) {
  HistoryRun run(fixture("history/narrow_then_wide.dat"), {1, 2, 3, 17, 18, 25, 35, 36});
  EXPECT_TRUE(run.read());
  EXPECT_EQ(run.r->NRECRD(5), 1);
  expectRecord(run, 1, {306.57, 0.0340, 0.0913, 2.16586, 26.982, 298.26, 0.204, 0.041});
  // "   305.603   0.49309" as F8.2, F8.4: "   305.6" and "03   0.4" (blanks
  // ignored); "9309   0" has no point, so four implied decimals.
  expectRecord(run, 2, {305.6, 30.4, 9.309, 2.16015, 727.05, 296.09, 0.11, 90.0});
}

TEST(History, EmptyFile) {
  HistoryRun run(fixture("history/empty.dat"), {1});
  run.h->HTIME(1) = 42.0;
  run.r->HVAL(1) = 7.0;
  EXPECT_TRUE(run.read());
  EXPECT_EQ(run.r->NRECRD(5), -1);
  EXPECT_EQ(run.h->HTIME(1), 42.0);
  EXPECT_EQ(run.r->HVAL(1), 7.0);
  EXPECT_TRUE(run.con.records.empty());
}

TEST(History, NoQuantitySelected) {
  HistoryRun run(fixture("history/narrow3.dat"));
  run.h->HSEL(1, 1) = -5.0;
  EXPECT_TRUE(run.read());
  EXPECT_EQ(run.r->NRECRD(5), 2);
  EXPECT_EQ(run.h->HSEL(1, 1), -5.0);
  EXPECT_DOUBLE_EQ(run.h->HTIME(3), 3 * run.dt());
}

TEST(History, ZeroIntervalGivesZeroTimes) {
  HistoryRun run(fixture("history/narrow3.dat"), {1});
  run.r->IRECRD(5) = 0;
  EXPECT_TRUE(run.read());
  for (long i = 1; i <= 3; ++i) EXPECT_EQ(run.h->HTIME(i), 0.0);
}

// A later read replaces records 1..i and leaves older entries beyond them.
TEST(History, ShorterFileLeavesLaterEntries) {
  HistoryRun run(fixture("history/narrow3.dat"), {1});
  run.h->hold(4);
  run.h->HSEL(1, 4) = 11.0;
  run.h->HTIME(4) = 12.0;
  EXPECT_TRUE(run.read());
  EXPECT_EQ(run.h->HSEL(1, 4), 11.0);
  EXPECT_EQ(run.h->HTIME(4), 12.0);
}

// The tables hold the records a read stores, not the million they could:
// both engines (the block read of a whole file, the line read of one whose
// last line has no LF) on fresh tables.
// A quantity read beside the selection (the viewer's Fourier transform)
// comes out as a read of it alone would give it, by both engines (the
// file whole, split over two threads; the same without its last line end,
// line by line), and the selection's columns are those of a read without
// it, the columns past the selection left as they were.
TEST(History, QuantityBesideTheSelectionInTheSameRead) {
  tools::MeltModel m;
  std::string text;
  for (long i = 1; i <= 2003; ++i)
    md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i * 31), true);
  ScratchDir dir;
  for (const std::string& body : {text, text.substr(0, text.size() - 1)}) {
    const std::string path = dir.file("h.dat", body);
    HistoryRun alone(path, {17});
    auto aloneTables = std::make_unique<HistoryTables>();
    alone.h = aloneTables.get();
    ASSERT_TRUE(alone.read());
    HistoryRun plain(path, {1, 44});
    auto plainTables = std::make_unique<HistoryTables>();
    plain.h = plainTables.get();
    ASSERT_TRUE(plain.read());

    HistoryRun both(path, {1, 44});
    auto tables = std::make_unique<HistoryTables>();
    both.h = tables.get();
    tables->HSEL(3, 1) = -7.0;
    ASSERT_TRUE(shown(both.con, [&] { readHistory(*both.r, *tables, path, LHIST, 17); }));
    EXPECT_EQ(both.r->NRECRD(5), plain.r->NRECRD(5));
    for (long i = 1; i <= 2003; ++i) {
      ASSERT_EQ(tables->column(HistoryTables::kBeside)(i), aloneTables->HSEL(1, i)) << i;
      ASSERT_EQ(tables->HSEL(1, i), plainTables->HSEL(1, i)) << i;
      ASSERT_EQ(tables->HSEL(2, i), plainTables->HSEL(2, i)) << i;
    }
    EXPECT_EQ(tables->HSEL(3, 1), -7.0);
  }
}

TEST(History, TablesGrowWithTheHistory) {
  tools::MeltModel m;
  const long n = 2003;
  std::string text;
  for (long i = 1; i <= n; ++i)
    md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i * 31), true);
  ScratchDir dir;
  for (const std::string& body : {text, text.substr(0, text.size() - 1)}) {
    HistoryRun run(dir.file("h.dat", body), {1, 44});
    auto fresh = std::make_unique<HistoryTables>();
    EXPECT_EQ(fresh->records(), 1);
    run.h = fresh.get();
    ASSERT_TRUE(run.read());
    EXPECT_GE(fresh->records(), n);
    EXPECT_LE(fresh->records(), n + 1);
    EXPECT_EQ(fresh->HTIME(n), static_cast<double>(n) * run.dt());
    EXPECT_EQ(fresh->HSEL(2, n), run.r->HVAL(44));
  }
  HistoryRun small(fixture("history/narrow3.dat"), {1});
  auto fresh = std::make_unique<HistoryTables>();
  small.h = fresh.get();
  ASSERT_TRUE(small.read());
  EXPECT_GE(fresh->records(), 3);
  EXPECT_LE(fresh->records(), 4);
}

// Files written in both layouts read back as written, every quantity.
TEST(History, EveryQuantityReadsBackInBothLayouts) {
  const int decimals[2][5][10] = {
      // narrow: line by line, the decimals of each field
      {{2, 4, 4, 4, 4, 4, 4, 4},
       {2, 2, 2, 2, 2, 2, 2, 2},
       {5, 3, 5, 5, 5, 5, 5, 5},
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
       {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      // wide
      {{3, 5, 5, 5, 5, 5, 5, 5},
       {3, 3, 3, 3, 3, 3, 3, 3},
       {6, 4, 6, 6, 6, 6, 6, 6},
       {3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
       {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  const int perLine[5] = {8, 8, 8, 10, 10};
  tools::MeltModel m;
  for (int wide = 0; wide <= 1; ++wide) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    std::string text;
    const long n = 40;
    for (long i = 1; i <= n; ++i)
      md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i * 97), wide);
    ScratchDir dir;
    for (int group = 0; group < 6; ++group) {  // quantities 1..44, eight at a time
      HistoryRun run(dir.file("h.dat", text));
      run.r->NSEL = 0;
      for (int c = 1; c <= 8 && group * 8 + c <= 44; ++c)
        run.r->ISEL(++run.r->NSEL) = group * 8 + c;
      ASSERT_TRUE(run.read());
      ASSERT_EQ(run.r->NRECRD(5), n - 1);
      for (int c = 1; c <= run.r->NSEL; ++c) {
        const int q = run.r->ISEL(c);
        int line = 0, k = q - 1;
        while (k >= perLine[line]) k -= perLine[line++];
        const double tol = 0.51 * std::pow(10.0, -decimals[wide][line][k]);
        for (long i = 1; i <= n; ++i)
          ASSERT_NEAR(run.h->HSEL(c, i), tools::meltHistoryRecord(m, i * 97)[q - 1], tol)
              << "quantity " << q;
      }
    }
  }
}

// A history of some hundred kilobytes is read in two halves at once. Its
// values, times and last record must be those of the line-by-line read,
// which a last line without LF (full width, so still whole) falls back to;
// a bad field in either half must give that read's message.
TEST(History, LargeFileReadInTwoHalvesAsLineByLine) {
  tools::MeltModel m;
  const long n = 2003;
  // CRLF: records no longer of the size the layout gives, which the
  // second half's placement must not rely on. Odd lines: lines of other
  // shapes among those the MD program writes (a value in exponent form, a
  // line cut after its first field), which the block read takes as text
  // while it reads the others where they lie.
  for (int variant = 0; variant < 4; ++variant) {
    const bool wide = variant == 1 || variant == 2, crlf = variant == 2, odd = variant == 3;
    SCOPED_TRACE(std::string(wide ? "wide" : "narrow") + (crlf ? ", CRLF" : "") +
                 (odd ? ", odd lines" : ""));
    std::string lf;
    for (long i = 1; i <= n; ++i) {
      std::string record;
      md::appendHistoryRecord(record, tools::meltHistoryRecord(m, i * 31), wide);
      if (odd && (i == 10 || i == 1500)) {
        // Line 2 (8F9.2): its first field in exponent form, same width.
        const std::size_t l2 = record.find('\n') + 1;
        record.replace(l2, 9, " 1.25E+02");
      }
      if (odd && (i == 11 || i == 1501)) {
        // Line 4 (10F8.2) cut after its first field: the rest reads as blanks.
        std::size_t l4 = 0;
        for (int k = 0; k < 3; ++k) l4 = record.find('\n', l4) + 1;
        record.erase(l4 + 8, record.find('\n', l4) - (l4 + 8));
      }
      lf += record;
    }
    std::string text;
    for (char ch : lf) text += crlf && ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    ASSERT_GT(text.size(), std::size_t{512} << 10);
    ScratchDir dir;
    const std::initializer_list<int> isel = {1, 9, 13, 19, 27, 33, 38, 44};

    HistoryRun lineByLine(dir.file("h1.dat", text.substr(0, text.size() - 1)), isel);
    ASSERT_TRUE(lineByLine.read());
    std::vector<double> want;
    for (long i = 1; i <= n; ++i)
      for (int c = 1; c <= 8; ++c) want.push_back(lineByLine.h->HSEL(c, i));
    std::vector<double> lastRecord;
    for (int q = 1; q <= NHVAL; ++q) lastRecord.push_back(lineByLine.r->HVAL(q));

    HistoryRun halves(dir.file("h2.dat", text), isel);
    halves.h->hold(n + 1);
    for (int c = 1; c <= 8; ++c) halves.h->HSEL(c, n + 1) = -7.0;  // beyond the file
    ASSERT_TRUE(halves.read());
    EXPECT_TRUE(halves.con.records.empty());
    ASSERT_EQ(halves.r->NRECRD(5), n - 1);
    for (long i = 1; i <= n; ++i) {
      ASSERT_EQ(halves.h->HTIME(i), static_cast<double>(i) * halves.dt()) << i;
      for (int c = 1; c <= 8; ++c)
        ASSERT_EQ(halves.h->HSEL(c, i), want[static_cast<std::size_t>(8 * (i - 1) + c - 1)])
            << "record " << i << ", column " << c;
    }
    EXPECT_EQ(halves.h->HSEL(1, n + 1), -7.0);
    for (int q = 1; q <= NHVAL; ++q)
      EXPECT_EQ(halves.r->HVAL(q), lastRecord[static_cast<std::size_t>(q - 1)]) << q;

    // A bad field early in the first half and late in the second.
    for (long bad : {3L, n - 2}) {
      std::string broken = text;
      std::size_t at = 0;
      for (long line = 1; line < 5 * (bad - 1) + 3; ++line) at = broken.find('\n', at) + 1;
      const std::size_t eol = broken.find('\n', at);
      broken.replace(at + 1, 3, "x.y");
      HistoryRun run(dir.file("bad.dat", broken), isel);
      EXPECT_FALSE(run.read());
      ASSERT_EQ(run.con.records.size(), 3u);
      EXPECT_EQ(
          run.con.records[0].rfind(" " + run.name + ", line " + std::to_string(5 * (bad - 1) + 3) +
                                       ": record " + std::to_string(bad) + ", line 3, field 1 ",
                                   0),
          0u)
          << run.con.records[0];
      EXPECT_EQ(run.con.records[1], "   \"" + broken.substr(at, eol - at - (crlf ? 1 : 0)) + "\"");
      EXPECT_EQ(run.con.records[2],
                "   the read ends with " + std::to_string(bad - 1) + " complete records");
      EXPECT_EQ(run.r->NRECRD(5), bad - 2);
      EXPECT_EQ(run.r->HVAL(1), want[static_cast<std::size_t>(8 * (bad - 2))]);
    }
  }
}

// ------------------------------------------------------------ bad files

// A line far longer than any history line, in a file large enough for the
// two-half read: both ways stop at it without taking it whole, and the
// message quotes only its start. The records before it are kept.
TEST(History, LineFarLongerThanItsLayoutIsRefused) {
  tools::MeltModel m;
  std::string text;
  for (long i = 1; i <= 3; ++i)
    md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i), true);
  const std::size_t third = text.size();
  std::string junk(std::size_t{3} << 20, '7');
  junk[10] = '\x1b';  // an escape sequence must not reach the terminal
  text += junk + "\n";
  for (long i = 4; i <= 9; ++i)
    md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i), true);
  ASSERT_GT(text.size(), third);
  ScratchDir dir;
  HistoryRun run(dir.file("long.dat", text), {1});
  EXPECT_FALSE(run.read());
  ASSERT_EQ(run.con.records.size(), 3u);
  EXPECT_EQ(run.con.records[0], " " + run.name +
                                    ", line 16: record 4, line 1 is longer than 1024 columns: "
                                    "this is not a history line (a history line spans at most 80)");
  EXPECT_EQ(run.con.records[1],
            "   \"7777777777\\x1b" + std::string(69, '7') + "... (944 more characters)\"");
  EXPECT_EQ(run.con.records[2], "   the read ends with 3 complete records");
  EXPECT_EQ(run.r->NRECRD(5), 2);
}

TEST(History, LastRecordCutShort) {
  const std::string path = fixture("history/bad/short_last.dat");
  HistoryRun run(path, {1});
  EXPECT_FALSE(run.read());
  EXPECT_EQ(run.con.records,
            (Transcript{
                " " + path + ", line 14: the file ends inside record 3, which has 3 of its 5 lines",
                "   the read ends with 2 complete records"}));
  // Counted as if the file had ended after record 2.
  EXPECT_EQ(run.r->NRECRD(5), 1);
  EXPECT_DOUBLE_EQ(run.h->HSEL(1, 2), 309.07);
  EXPECT_DOUBLE_EQ(run.r->HVAL(1), 309.07);
  EXPECT_DOUBLE_EQ(run.r->HVAL(44), 0.0);
}

TEST(History, LastLineCutOffWithTheFile) {
  // The file ends inside the last line of record 3, without a line end: the
  // missing columns must not read as zeros.
  const std::string path = fixture("history/bad/last_line_cut.dat");
  HistoryRun run(path, {1, 44});
  EXPECT_FALSE(run.read());
  ASSERT_EQ(run.con.records.size(), 3u);
  EXPECT_EQ(run.con.records[0], " " + path +
                                    ", line 15: record 3, line 5 is cut short (60 of 80 columns, "
                                    "no line end): the file looks truncated");
  EXPECT_EQ(run.con.records[2], "   the read ends with 2 complete records");
  EXPECT_EQ(run.r->NRECRD(5), 1);
}

TEST(History, OnlyRegularFilesAreRead) {
  // A directory or a device would be read without end (or as nothing).
  for (const std::string& name : {std::string(KORB_TEST_DATA), std::string("/dev/zero")}) {
    HistoryRun run(name, {1});
    EXPECT_FALSE(run.read());
    ASSERT_EQ(run.con.records.size(), 1u) << name;
    EXPECT_EQ(run.con.records[0].rfind(" cannot read " + name + ": ", 0), 0u) << run.con.records[0];
    EXPECT_EQ(run.r->NRECRD(5), -1);
  }
}

TEST(History, FieldThatIsNotANumber) {
  const std::string path = fixture("history/bad/bad_field.dat");
  HistoryRun run(path, {1});
  EXPECT_FALSE(run.read());
  EXPECT_EQ(
      run.con.records,
      (Transcript{" " + path +
                      ", line 8: record 2, line 3, field 5 (columns 37-45, F9.5): \"*********\" is "
                      "not a number",
                  "   \"  2.16573   26.984 22.55374 22.56049********* 90.00000 90.00000 90.00000\"",
                  "   the read ends with 1 complete record"}));
  EXPECT_EQ(run.r->NRECRD(5), 0);
  // HVAL keeps the last complete record, not the half-read one.
  EXPECT_DOUBLE_EQ(run.r->HVAL(1), 306.57);
  EXPECT_DOUBLE_EQ(run.r->HVAL(9), -863.55);
}

TEST(History, MissingFile) {
  HistoryRun run("nofile09v.dat", {1});
  run.r->NRECRD(5) = 50;
  EXPECT_FALSE(run.read());
  EXPECT_EQ(run.con.records, (Transcript{" cannot open nofile09v.dat: No such file or directory"}));
  EXPECT_EQ(run.r->NRECRD(5), -1);
}

TEST(History, LongerThanTheTables) {
  const std::string path = fixture("history/narrow3.dat");
  HistoryRun run(path, {1});
  EXPECT_FALSE(run.read(2));
  EXPECT_EQ(run.con.records,
            (Transcript{" " + path + " holds more than 2 records; only the first 2 are read"}));
  EXPECT_EQ(run.r->NRECRD(5), 1);
  EXPECT_DOUBLE_EQ(run.h->HSEL(1, 2), 309.07);
  EXPECT_DOUBLE_EQ(run.r->HVAL(1), 309.07);
}

TEST(History, ExactlyAtCapacityIsWhole) {
  HistoryRun run(fixture("history/narrow3.dat"), {1});
  EXPECT_TRUE(run.read(3));
  EXPECT_TRUE(run.con.records.empty());
  EXPECT_EQ(run.r->NRECRD(5), 2);
}

TEST(History, MoreThanEightQuantitiesStopWith2121) {
  HistoryRun run("nofile09v.dat", {1, 2, 3, 4, 5, 6, 7, 8});
  run.r->NSEL = 9;
  try {
    run.read();
    FAIL() << "no stop";
  } catch (const Stop& s) {
    EXPECT_EQ(s.code, "2121");
  }
  EXPECT_TRUE(run.con.records.empty());  // stopped before the file was opened
}

TEST(History, QuantityNumberOutsideTheRecordIsRefused) {
  for (int bad : {0, 45, -1}) {
    HistoryRun run(fixture("history/narrow3.dat"), {1, bad});
    run.r->NRECRD(5) = 50;
    EXPECT_FALSE(run.read());
    EXPECT_EQ(run.con.records, (Transcript{" history: quantity number " + std::to_string(bad) +
                                           " (choice 2) is outside 1..44"}));
    EXPECT_EQ(run.r->NRECRD(5), 50);
  }
}

}  // namespace
}  // namespace korb::md
