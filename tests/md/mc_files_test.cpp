// The Monte Carlo site-definition and atom-position files and the MicroAVS
// position file: the layout of each version, the counts the tables cannot
// hold, and files that are cut short or do not fit their layout.

#include "md/mc_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "md/mgf.h"
#include "support.h"
#include "md/writers.h"

namespace korb::md {
namespace {

using test::RecordingConsole;
using test::ScratchDir;

// Gives the fixed-width form of an expected record: shorter text is filled with blanks to n
// columns, longer text would be cut at n.
std::string pad(const std::string& s, std::size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// Two site kinds: 2 sites with 4 neighbour numbers, 3 sites with 6.
md::SiteFile twoKinds(int version) {
  // The per-kind lists have to agree with each other and with the site loop below: kind 1 owns
  // sites 1 to 2 and kind 2 sites 3 to 5, which makes the 5 of count. A test that changes one list
  // alone makes the file inconsistent.
  md::SiteFile f;
  f.version = version;
  f.header = "two kinds";
  f.title = "site test";
  f.count = 5;
  f.nstot = {2, 3};
  f.first = {1, 3};
  f.last = {2, 5};
  f.maxcn = {4, 6};
  // Row 3 differs from row 1 in both columns, so a test can tell a third row that was read (4.0
  // for kind 2) from one copied from the first (2.5).
  f.spar = {std::vector<double>{1.25, 2.5}, {0.5, 0.75}, {-3.0, 4.0}};
  f.box = {12.5, 13.25, 14.0};
  f.gbthick = 1.5;
  for (int i = 1; i <= 5; ++i) {
    md::McSite s;
    s.id = i <= 2 ? 1 : 2;
    // Eight decimals: the version-6 records keep them, the others round to seven.
    s.xyz = {0.12345678 * i, 0.5, 0.98765432};
    s.ncn = i;
    const int n = i <= 2 ? 4 : 6;
    // The value encodes its own place: 10 times the site plus the position in the list, so the
    // fourth neighbour of site 2 is 24. A shifted or swapped read shows up in the number itself.
    for (int k = 1; k <= n; ++k) s.neighbours.push_back(10 * i + k);
    f.sites.push_back(s);
  }
  return f;
}

// One case per rule of the versions: the count record's width (version 1),
// the mark "2", the three box records, the third parameter row (read in
// versions 5 and 6, copied from the first before) and the wider site
// records of version 6.
TEST(SiteFile, EveryVersionRule) {
  struct Case {
    int version;
    double gbthick;  // 0 where the box record has none
    double spar3;    // SPAR(3, 2)
  };
  const Case cases[] = {
      {1, 0.0, 2.5}, {2, 0.0, 2.5}, {3, 1.5, 2.5}, {4, 1.5, 2.5}, {5, 1.5, 4.0}, {6, 1.5, 4.0},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("v.srt", md::siteFileText(twoKinds(c.version)));
    auto t = std::make_unique<SiteTables>();
    Fixed<double, 1, 3> box;
    RecordingConsole con;
    // shown() returns false when the reader refuses the file and leaves the message in con, which
    // is why the failure text can quote the last record. ASSERT ends the whole test, so later
    // versions are not tried after a failure.
    ASSERT_TRUE(shown(con, [&] { readSiteFile(path, *t, box, con); }))
        << c.version << ": " << con.records.back();
    EXPECT_EQ(t->version, c.version);
    EXPECT_EQ(t->NSITE, 2);
    EXPECT_EQ(t->NSITET, 5);
    // The first index picks the end of the range (1 first site, 2 last site), the second the kind:
    // kind 2 runs from site 3 to 5.
    EXPECT_EQ(t->SRANGE(1, 2), 3);
    EXPECT_EQ(t->SRANGE(2, 2), 5);
    EXPECT_DOUBLE_EQ(box(1), 12.5);
    EXPECT_DOUBLE_EQ(box(2), 13.25);
    EXPECT_DOUBLE_EQ(box(3), 14.0);
    // twoKinds sets 1.5 for all versions; versions 1 and 2 must still give 0 because their box
    // record does not carry the value.
    EXPECT_DOUBLE_EQ(t->GBTHICK, c.gbthick) << c.version;
    EXPECT_DOUBLE_EQ(t->SPAR(1, 2), 2.5);
    EXPECT_DOUBLE_EQ(t->SPAR(2, 2), 0.75);
    EXPECT_DOUBLE_EQ(t->SPAR(3, 2), c.spar3) << c.version;
    // The third coordinate of site 1 is 0.98765432. A field of seven decimals rounds it to
    // 0.9876543, so the expected value depends on the version.
    EXPECT_DOUBLE_EQ(t->SXYZ(3, 1), c.version == 6 ? 0.98765432 : 0.9876543) << c.version;
    // Kind 1 carries 4 neighbour numbers, kind 2 six.
    EXPECT_EQ(t->NBR(4, 2), 24);
    // Site 2 is of kind 1 and has 4 numbers; the slot after them must stay 0 and not pick up part
    // of the next record.
    EXPECT_EQ(t->NBR(5, 2), 0);
    EXPECT_EQ(t->NBR(6, 5), 56);
    EXPECT_EQ(t->SID(4), 2);
    EXPECT_EQ(t->NCN(3), 3);
  }
}

// Compares the reader's whole transcript for a version-6 file, record by record, including
// trailing blanks.
TEST(SiteFile, Records) {
  ScratchDir dir;
  const std::string path = dir.file("a.srt", md::siteFileText(twoKinds(6)));
  auto t = std::make_unique<SiteTables>();
  Fixed<double, 1, 3> box;
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] { readSiteFile(path, *t, box, con); }));
  // The size is asserted before the indexing below, which would otherwise run past the end of a
  // shorter transcript.
  ASSERT_EQ(con.records.size(), 6u);
  EXPECT_EQ(con.records[0], "Read [" + path + "]");
  EXPECT_EQ(con.records[1], "%%%%%%%%%%%   Relation file   " + std::string(55, '%'));
  // 11 percent signs, 19 columns of text with its blanks and 55 more signs make 85, the width of
  // the closing rule as well.
  EXPECT_EQ(con.records[1].size(), 85u);
  EXPECT_EQ(con.records[2], pad("F6 two kinds", 85));
  EXPECT_EQ(con.records[3], pad("site test", 80));
  EXPECT_EQ(con.records[4], std::string(85, '%'));
  EXPECT_EQ(con.records[5], " GB thickness det. in srt file:    1.5000000000");
}

// Counts the tables cannot hold, and files that do not fit: a message
// naming the file, the record and what was wrong; nothing read is used.
TEST(SiteFile, Refusals) {
  using File = void (*)(md::SiteFile&);
  using Text = void (*)(std::string&);
  struct Case {
    // A case spoils the file in one of two ways: file changes the values before they are written
    // out, text changes the finished text. The one that is not used is nullptr. The message starts
    // right after the path.
    const char* what;
    File file;
    Text text;
    const char* message;
  };
  const Case cases[] = {
      {"four kinds",
       [](md::SiteFile& f) {
         // All four per-kind lists change together, and the counts still add up to 5, so the
         // number of kinds is the one thing the reader can object to.
         f.nstot = {1, 1, 1, 2};
         f.first = {1, 2, 3, 4};
         f.last = {1, 2, 3, 5};
         f.maxcn = {4, 4, 4, 6};
       },
       nullptr, ", line 4: 4 site kinds (NSITE); the site tables hold 1 to 3"},
      {"no kind",
       [](md::SiteFile& f) {
         f.nstot.clear();
         f.first.clear();
         f.last.clear();
         f.maxcn.clear();
       },
       nullptr, ", line 4: 0 site kinds (NSITE); the site tables hold 1 to 3"},
      {"27 neighbours",
       [](md::SiteFile& f) {
         // One more than the 26 a site record holds. The sites still carry 6 numbers, which does
         // not matter: the refusal comes before the site records are reached.
         f.maxcn = {4, 27};
       },
       nullptr, ", line 8: 27 neighbour numbers for kind 2 (MAXCN); a site record holds 0 to 26"},
      {"more sites than the tables",
       [](md::SiteFile& f) {
         // 21000 sites of kind 2 alone would fit; the sum with the 2 of kind 1, 21002, does not.
         // This needs a check of the total.
         f.nstot = {2, 21000};
       },
       nullptr, ", line 5: 21002 sites (NSTOT); the site tables hold 21000"},
      {"site numbers beyond the tables",
       [](md::SiteFile& f) {
         // The counts stay at 2 and 3, so the total passes and the range check has to catch the
         // end at 21001.
         f.first = {1, 20999};
         f.last = {2, 21001};
       },
       nullptr,
       ", line 7: sites 20999 to 21001 of kind 2 (SRANGE); the site tables hold sites 1 to "
       "21000"},
      {"a negative site count",
       [](md::SiteFile& f) {
         // The total is -2 + 3 = 1, which looks acceptable, so the sign must be checked kind by
         // kind.
         f.nstot = {-2, 3};
       },
       nullptr, ", line 5: -2 sites of kind 1 (NSTOT); a count is at least 0"},
      {"a box of no length",
       [](md::SiteFile& f) {
         f.box = {12.5, 0.0, 14.0};
       },
       nullptr,
       ", line 12: the cell length b = 0 is not a usable length (at least 0.01 is needed)"},
      {"cut short", nullptr,
       [](std::string& text) { text.resize(text.rfind('\n', text.size() - 2) + 1); },
       ", line 17: the file ends before the record of site 5"},
      {"a letter in a coordinate", nullptr,
       [](std::string& text) { text[text.find(" 0.24691356") + 3] = 'x'; },
       ", line 14: cannot read the record of site 2 (I2,1X,3F11.8,I3,  26I5): columns 4-14"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    md::SiteFile f = twoKinds(6);
    // The order matters: changes to the values must be made before the text is built, changes to
    // the text after. The coordinate case relies on unchanged values, as it searches for
    // 0.24691356, the x of site 2 (2 * 0.12345678), and overwrites its first decimal.
    if (c.file) c.file(f);
    std::string text = md::siteFileText(f);
    if (c.text) c.text(text);
    const std::string path = dir.file("bad.srt", text);
    auto t = std::make_unique<SiteTables>();
    Fixed<double, 1, 3> box;
    RecordingConsole con;
    EXPECT_FALSE(shown(con, [&] { readSiteFile(path, *t, box, con); })) << c.what;
    // The message need not be the last record, so the whole transcript is searched for the path
    // followed directly by the expected text.
    bool found = false;
    for (const auto& r : con.records) found |= r.find(path + c.message) != std::string::npos;
    EXPECT_TRUE(found) << c.what << ": " << ::testing::PrintToString(con.records);
  }
}

TEST(SiteFile, MissingFile) {
  auto t = std::make_unique<SiteTables>();
  Fixed<double, 1, 3> box;
  RecordingConsole con;
  // The name is relative and lies outside a scratch directory, so the test expects no file of that
  // name in the working directory.
  EXPECT_FALSE(shown(con, [&] { readSiteFile("no_such.srt", *t, box, con); }));
  EXPECT_EQ(con.records.back(), " cannot open no_such.srt: No such file or directory");
}

// Builds a position file with the given number of position records. The species cover atoms 1 to
// 5, so fewer than 5 positions would leave species 2 reaching beyond them.
md::AtomPositionFile twoSpecies(int positions) {
  md::AtomPositionFile f;
  f.title = "atom test";
  f.total = 7;  // what NION(0) says does not decide how many positions are read
  f.npcol = 3;
  f.elements = {"Na", "Cl"};
  f.counts = {2, 3};
  f.first = {1, 3};
  f.last = {2, 5};
  f.nstot = {4, 6};
  // These are site ranges, separate from the atom ranges above: 4 sites and then 6, numbered 1 to
  // 10.
  f.sfirst = {1, 5};
  f.slast = {4, 10};
  f.cell = {20.5, 21.0, 22.25};
  f.extra = 300;
  // x names its record: record 7 has 0.007 and record 1000 has 1.0, so a lost or repeated record
  // shows in the value.
  for (int i = 1; i <= positions; ++i) f.positions.push_back({0.001 * i, 0.5, 0.25});
  return f;
}

TEST(AtomPositionFile, ReadsEveryRecordOfItsLayout) {
  ScratchDir dir;
  const std::string path = dir.file("xyz.dat", md::atomPositionText(twoSpecies(1000)));
  auto t = std::make_unique<AtomPositions>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] { readAtomPositions(path, *t, con); })) << con.records.back();
  EXPECT_EQ(con.records, (test::Transcript{"Reading [" + path + "] ..."}));
  EXPECT_EQ(t->NION0, 7);
  EXPECT_EQ(t->NSPEC, 2);
  EXPECT_EQ(t->NPCOL, 3);
  // This is the number of position records, neither the 7 of NION0 nor the 10 sites of the two
  // kinds.
  EXPECT_EQ(t->NSITET, 1000);
  EXPECT_EQ(t->NSITE, 2);
  EXPECT_DOUBLE_EQ(t->CELL(3), 22.25);
  // Element names come back filled with blanks to four characters, so comparisons must include the
  // blanks.
  EXPECT_EQ(t->ELMT(2), "Cl  ");
  EXPECT_EQ(t->NION(2), 3);
  EXPECT_EQ(t->ISPAN(1, 2), 3);
  EXPECT_EQ(t->ISPAN(2, 2), 5);
  EXPECT_EQ(t->NSTOT(2), 6);
  EXPECT_EQ(t->SRANGE(2, 2), 10);
  // 1000 position records, whatever NION(0) says.
  EXPECT_DOUBLE_EQ(t->XYZ(1, 1000), 1.0);
  EXPECT_DOUBLE_EQ(t->XYZ(1, 7), 0.007);

  auto run = std::make_unique<RunRecord>();
  auto sites = std::make_unique<SiteTables>();
  // Species 3 lies beyond the two in the file. The value set here shows that takeAtomPositions
  // leaves entries past NSPEC as they were.
  run->ELMT(3) = "O   ";
  takeAtomPositions(*t, *run, *sites);
  EXPECT_EQ(run->NSPEC, 2);
  EXPECT_EQ(run->ELMT(1), "Na  ");
  EXPECT_EQ(run->ELMT(3), "O   ");
  EXPECT_EQ(run->ISPAN(2, 1), 2);
  EXPECT_DOUBLE_EQ(run->CELL(1), 20.5);
  EXPECT_DOUBLE_EQ(run->XYZ(1, 1000), 1.0);
  EXPECT_EQ(sites->NSITET, 1000);
  EXPECT_EQ(sites->SRANGE(1, 2), 5);
}

TEST(AtomPositionFile, NoSiteKindsIsAFileTheFormatAllows) {
  // The command does not use the site kinds; a file without their records
  // reads whole, positions included.
  ScratchDir dir;
  // The three site lists are emptied together. The last position, 0.012 for record 12, then shows
  // that the reader did not skip or misread a record where the site kinds would have been.
  md::AtomPositionFile f = twoSpecies(12);
  f.nstot.clear();
  f.sfirst.clear();
  f.slast.clear();
  const std::string path = dir.file("xyz.dat", md::atomPositionText(f));
  auto t = std::make_unique<AtomPositions>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] { readAtomPositions(path, *t, con); })) << con.records.back();
  EXPECT_EQ(t->NSITE, 0);
  EXPECT_EQ(t->NSITET, 12);
  EXPECT_DOUBLE_EQ(t->XYZ(1, 12), 0.012);
}

TEST(AtomPositionFile, Refusals) {
  struct Case {
    const char* what;
    void (*change)(md::AtomPositionFile&);
    const char* message;
  };
  const Case cases[] = {
      {"nine species",
       [](md::AtomPositionFile& f) {
         // One species more than the 8 allowed, with all four lists lengthened alike so that the
         // species count is the fault found.
         f.elements.assign(9, "Na");
         f.counts.assign(9, 1);
         f.first.assign(9, 1);
         f.last.assign(9, 1);
       },
       ", line 2: 9 species (NSPEC); the tables hold 1 to 8"},
      {"four site kinds",
       [](md::AtomPositionFile& f) {
         f.nstot.assign(4, 1);
         f.sfirst.assign(4, 1);
         f.slast.assign(4, 1);
       },
       ", line 3: 4 site kinds (NSITE); the site tables hold 0 to 3"},
      {"a species beyond the positions",
       [](md::AtomPositionFile& f) {
         // The base file has 10 position records, so an end at atom 11 is one too far.
         f.last = {2, 11};
       },
       ", line 7: atoms 3 to 11 of species 2 (ISPAN); the file has position records 1 to 10 "
       "(NSITET)"},
      {"a negative atom total", [](md::AtomPositionFile& f) { f.total = -7; },
       ", line 2: -7 atoms (NION(0)); the tables hold 0 to 32109 (LNI)"},
      {"more atoms of a species than the tables",
       [](md::AtomPositionFile& f) {
         f.counts = {2, 99999};
       },
       ", line 7: 99999 atoms of species 2 (NION); the tables hold 0 to 32109 (LNI)"},
      {"a box of no length",
       [](md::AtomPositionFile& f) {
         f.cell = {20.5, 20.5, 0.0};
       },
       ", line 4: the cell length c = 0 is not a usable length (at least 0.01 is needed)"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    md::AtomPositionFile f = twoSpecies(10);
    c.change(f);
    const std::string path = dir.file("bad.dat", md::atomPositionText(f));
    auto t = std::make_unique<AtomPositions>();
    RecordingConsole con;
    EXPECT_FALSE(shown(con, [&] { readAtomPositions(path, *t, con); })) << c.what;
    // Stricter than the site-file refusals: the last record must equal the message exactly,
    // including the leading blank.
    EXPECT_EQ(con.records.back(), " " + path + c.message) << c.what;
  }
  // More position records than the position table holds.
  std::string text = md::atomPositionText(twoSpecies(10));
  // Both strings are 12 columns wide, two fields of six, so the rest of the record keeps its
  // columns. The file still has ten positions; the refusal must therefore come from the announced
  // count, not from reaching the end.
  text.replace(text.find("    10     2"), 12, " 40000     2");
  const std::string path = dir.file("big.dat", text);
  auto t = std::make_unique<AtomPositions>();
  RecordingConsole con;
  EXPECT_FALSE(shown(con, [&] { readAtomPositions(path, *t, con); }));
  EXPECT_EQ(
      con.records.back(),
      " " + path + ", line 3: 40000 position records (NSITET); the position table holds 32109");
}

// Builds a MicroAVS file of the given number of atoms. A count that is not empty replaces the
// ten-column count field and may contradict the atoms present; it should be ten characters long to
// keep the layout.
std::string mgf(const std::string& count, int atoms) {
  md::MgfFile f;
  f.box = {20.0, 10.0, 8.0};
  for (int i = 0; i < atoms; ++i) f.positions.push_back({5.0, 2.5 + i, 7.9});
  std::string text = md::mgfText(f);
  if (!count.empty()) {
    const std::string n = std::to_string(atoms);
    // Looks for the count right-justified in ten columns and alone on its line, which keeps a
    // coordinate from matching. The match begins at the preceding newline, hence at + 1 below.
    const std::size_t at = text.find("\n" + std::string(10 - n.size(), ' ') + n + "\n");
    text.replace(at + 1, 10, count);
  }
  return text;
}

TEST(MgfFile, CountAnywhereInItsTenColumns) {
  ScratchDir dir;
  // Blanks are skipped wherever they stand in the field, even between digits: "   1 2    " is 12,
  // not 1 or 102.
  for (const std::string& count :
       {std::string("        12"), std::string("12        "), std::string("   1 2    ")}) {
    const std::string path = dir.file("a.mgf", mgf(count, 12));
    auto t = std::make_unique<MgfPositions>();
    RecordingConsole con;
    ASSERT_TRUE(shown(con, [&] { readMgf(path, *t); })) << "\"" << count << "\"";
    EXPECT_EQ(t->N, 12);
    EXPECT_DOUBLE_EQ(t->CELL(1), 20.0);
    EXPECT_DOUBLE_EQ(t->XYZ(1, 1), 0.25);  // x = 5.0 in a = 20.0
    // Atom 12 has y = 2.5 + 11 = 13.5 in b = 10, giving 1.35: positions outside the box are not
    // folded back into it.
    EXPECT_DOUBLE_EQ(t->XYZ(2, 12), 13.5 / 10.0);
    // Single-precision reads, double quotients.
    EXPECT_EQ(t->XYZ(3, 3), static_cast<double>(7.9f) / 8.0);
  }
}

TEST(MgfFile, CellAnglesStayAndRefusals) {
  ScratchDir dir;
  auto t = std::make_unique<MgfPositions>();
  {
    RecordingConsole con;
    ASSERT_TRUE(shown(con, [&] { readMgf(dir.file("ok.mgf", mgf("", 3)), *t); }));
    auto run = std::make_unique<RunRecord>();
    // Set beforehand because the file gives lengths but no angles; takeMgf must replace the
    // lengths and leave this entry alone.
    run->CELL(4) = 0.25;
    takeMgf(*t, *run);
    EXPECT_DOUBLE_EQ(run->CELL(2), 10.0);
    EXPECT_DOUBLE_EQ(run->CELL(4), 0.25);
    // Atom 3 has y = 2.5 + 2 = 4.5, divided by b = 10.
    EXPECT_DOUBLE_EQ(run->XYZ(2, 3), 0.45);
  }
  struct Case {
    std::string text;
    const char* message;
  };
  std::string cut = mgf("", 3);
  // Searching from size - 2 passes over the final newline and finds the one before the last
  // record; keeping the text up to there drops exactly that record, atom 3.
  cut.resize(cut.rfind('\n', cut.size() - 2) + 1);
  std::string letter = mgf("", 3);
  // The match starts with the blanks of the field, so the letter lands in its first column. Two
  // fields of 11 with a blank after each take 24 columns, which puts z in columns 25 to 35 of the
  // message.
  letter[letter.find("   7.900000")] = 'y';
  std::string flat = mgf("", 3);
  // The new field has the same 11 columns, so a becomes 0 while b and c stay where they were.
  flat.replace(flat.find("   20.00000"), 11, "    0.00000");
  const Case cases[] = {
      {flat, ", line 4: the cell length a = 0 is not a usable length (at least 0.01 is needed)"},
      {mgf("     32110", 3),
       ", line 8: 32110 atom records; the position table holds 0 to 32109 (LNI)"},
      {cut, ", line 11: the file ends before atom record 3"},
      {letter,
       ", line 9: cannot read atom record 1 (F11.6,1X,F11.6,1X,F11.6,4(1X,F5.2)): "
       "columns 25-35"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.mgf", c.text);
    RecordingConsole con;
    EXPECT_FALSE(shown(con, [&] { readMgf(path, *t); }));
    bool found = false;
    for (const auto& r : con.records) found |= r.find(path + c.message) != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(con.records);
  }
}

// A file larger than its format can hold is refused before a byte of it
// is read (sparse files: they take no room on the disk).
TEST(McFiles, FilesLargerThanTheirFormatAreNotRead) {
  ScratchDir dir;
  struct Case {
    const char* name;
    // The lambdas capture nothing and so convert to this plain pointer. It gives three readers
    // with different parameters one signature, with the tables created inside.
    bool (*read)(const std::string&, Console&);
    // The format's largest size in bytes, as the message prints it, parentheses included.
    const char* limit;
  };
  const Case cases[] = {
      {"big.srt",
       [](const std::string& n, Console& con) {
         auto t = std::make_unique<SiteTables>();
         Fixed<double, 1, 3> box;
         return test::shown(con, [&] { readSiteFile(n, *t, box, con); });
       },
       "(7246016)"},
      {"big.dat",
       [](const std::string& n, Console& con) {
         auto t = std::make_unique<AtomPositions>();
         return test::shown(con, [&] { readAtomPositions(n, *t, con); });
       },
       "(5271124)"},
      {"big.mgf",
       [](const std::string& n, Console& con) {
         auto t = std::make_unique<MgfPositions>();
         // readMgf takes no console; its message reaches con through shown().
         return test::shown(con, [&] { readMgf(n, *t); });
       },
       "(5268500)"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name, "");
    // Extends the empty file to 2 * 2^30 = 2147483648 bytes, one more than a 32-bit signed integer
    // holds. The shift is done in off_t because it would overflow an int.
    ASSERT_EQ(::truncate(path.c_str(), off_t{2} << 30), 0);
    RecordingConsole con;
    EXPECT_FALSE(c.read(path, con)) << c.name;
    EXPECT_EQ(con.records.back(), " cannot read " + path +
                                      ": it has 2147483648 bytes, more than such a file can hold " +
                                      c.limit)
        << c.name;
  }
}

}  // namespace
}  // namespace korb::md
