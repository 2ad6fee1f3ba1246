// The snapshot reader: every header and atom layout, defect marks and
// records, and the messages, stops and failures of bad files.

#include "md/snapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>

#include "records/records.h"
#include "support.h"
#include "tests/support/test_names.h"
#include "tools/md_models.h"

namespace korb::md {
namespace {

using test::fixture;
using test::RecordingConsole;
using test::ScratchDir;
using test::Transcript;

struct Atom {
  std::array<double, 3> xyz, v, w;
};

void expectAtom(const RunRecord& r, int i, const Atom& a) {
  SCOPED_TRACE("atom " + std::to_string(i));
  for (int c = 1; c <= 3; ++c) {
    EXPECT_DOUBLE_EQ(r.XYZ(c, i), a.xyz[c - 1]);
    EXPECT_DOUBLE_EQ(r.VXYZ(c, i), a.v[c - 1]);
    EXPECT_DOUBLE_EQ(r.WXYZ(c, i), a.w[c - 1]);
  }
}

// ------------------------------------------------------------ good files

struct Layout {
  const char* file;
  int iform;
  const char* ia;  // the " ia = " record, or nullptr for layout 6
  const char* binflag;
  const char* tkey;
  const char* hkey;
  int ndefect;
  int nrecrd6;  // after the read
  Atom first, last;
};

const Layout kLayouts[] = {
    {"snapshot/short_h1_defects.dat",
     1,
     " ia =  32",
     "    ",
     "          ",
     "          ",
     2,
     2,
     {{0.9774893, 0.0006346, 0.9359949},
      {-0.001489, 0.002460, -0.000306},
      {0.004096, 0.002241, -0.008254}},
     {{0.9967501, 0.5687309, 0.0552394},
      {0.004549, 0.007418, -0.004258},
      {0.005781, -0.005482, -0.007480}}},
    {"snapshot/long_h4.dat",
     4,
     " ia =  48",
     "    ",
     "          ",
     "          ",
     0,
     0,
     {{0.99905613, 0.97404599, 0.98400334},
      {-0.0043215, 0.0074641, -0.0094503},
      {-0.003190, 0.015975, 0.023198}},
     {{0.94751490, 0.46949935, 0.04203654},
      {0.0069986, 0.0074811, 0.0022952},
      {-0.007440, -0.000969, -0.003382}}},
    {"snapshot/long_h6_thermostat_htensor.dat",
     6,
     nullptr,
     "    ",
     "THERMOSTAT",
     "H-TENSOR  ",
     0,
     0,
     {{0.97185970, 0.06994135, 0.11270226},
      {-0.0002304, 0.0031979, -0.0034656},
      {-0.000650, -0.001904, -0.005278}},
     {{0.01542263, 0.53816925, 0.97763913},
      {0.0000227, 0.0083129, -0.0016042},
      {-0.015088, -0.007042, 0.001430}}},
    // "BIN " in columns 73-76: column 75 is a letter, so layout 1 (code 78).
    {"snapshot/short_h1_binary_crlf.dat",
     1,
     " ia =  78",
     "BIN ",
     "          ",
     "          ",
     0,
     0,
     {{0.0363147, 0.9030504, 0.0437249},
      {-0.000597, 0.014662, -0.012379},
      {0.001475, -0.008770, -0.012928}},
     {{0.0124800, 0.4702207, 0.9609011},
      {-0.015334, 0.007675, -0.007300},
      {-0.013381, -0.004158, -0.003426}}},
};

class SnapshotLayouts : public ::testing::TestWithParam<Layout> {};

// What every layout must give for the header of the generated model files.
void expectModelHeader(const RunRecord& r, const Layout& p) {
  EXPECT_EQ(r.TITLE, "NaCl melt, generated model run                              ");
  EXPECT_EQ(r.KHEAD(1), 1);
  EXPECT_EQ(r.KHEAD(2), 0);
  EXPECT_EQ(r.NION(0), 8);
  EXPECT_EQ(r.NSPEC, 2);
  EXPECT_EQ(r.NRECRD(1), 10000);
  EXPECT_EQ(r.NRECRD(2), 100);
  EXPECT_EQ(r.NRECRD(3), 1000);
  EXPECT_EQ(r.NRECRD(5), 1000);
  EXPECT_EQ(r.BINFLAG, p.binflag);
  EXPECT_EQ(r.KWORD(18), std::string(p.binflag) == "BIN " ? "BINARY    " : "          ");
  EXPECT_EQ(r.ELMT(1), "Na  ");
  EXPECT_EQ(r.ELMT(2), "Cl  ");
  EXPECT_EQ(r.NION(1), 4);
  EXPECT_EQ(r.NION(2), 4);
  EXPECT_EQ(r.ISPAN(1, 1), 1);
  EXPECT_EQ(r.ISPAN(2, 1), 4);
  EXPECT_EQ(r.ISPAN(1, 2), 5);
  EXPECT_EQ(r.ISPAN(2, 2), 8);
  EXPECT_DOUBLE_EQ(r.TSET(1), 1300.0);
  EXPECT_DOUBLE_EQ(r.TSET(3), 1300.0);
  EXPECT_DOUBLE_EQ(r.PSET(1), 0.0001);
  EXPECT_DOUBLE_EQ(r.dtime, 0.2e-14);
  EXPECT_EQ(r.TKEY(), p.tkey);
  EXPECT_EQ(r.HKEY(), p.hkey);
  EXPECT_DOUBLE_EQ(r.CELL(1), 6.0912);
  EXPECT_DOUBLE_EQ(r.CELL(3), 6.0912);
  EXPECT_DOUBLE_EQ(r.CELL(4), 0.0);
  EXPECT_DOUBLE_EQ(r.DENS, 1.717555);
}

TEST_P(SnapshotLayouts, FullReadStoresHeaderAtomsAndDefects) {
  const Layout& p = GetParam();
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] { readSnapshot(SnapshotPart::Whole, *r, fixture(p.file), con); }));

  expectModelHeader(*r, p);
  expectAtom(*r, 1, p.first);
  expectAtom(*r, 8, p.last);
  EXPECT_EQ(r->NDEFECT, p.ndefect);
  EXPECT_EQ(r->NRECRD(6), p.nrecrd6);

  Transcript want;
  if (p.ia) want.push_back(p.ia);
  if (p.ndefect > 0)
    want.push_back("      " + std::to_string(p.ndefect) + " defects were detected");
  want.push_back("Format (iform7) =   " + std::to_string(p.iform));
  want.push_back("");
  want.push_back("");
  EXPECT_EQ(con.records, want);
}

TEST_P(SnapshotLayouts, HeaderOnlyReadLeavesTheAtoms) {
  const Layout& p = GetParam();
  auto r = std::make_unique<RunRecord>();
  r->XYZ(1, 1) = -7.0;
  r->VXYZ(2, 8) = -8.0;
  r->NDEFECT = 99;
  RecordingConsole con;
  const std::string path = fixture(p.file);
  ASSERT_TRUE(shown(con, [&] { readSnapshot(SnapshotPart::HeaderOnly, *r, path, con); }));

  expectModelHeader(*r, p);
  EXPECT_EQ(r->XYZ(1, 1), -7.0);
  EXPECT_EQ(r->VXYZ(2, 8), -8.0);
  EXPECT_EQ(r->NDEFECT, 99);
  // The name is shown whole: the path is longer than the 14 columns the
  // record once had for it.
  Transcript want{"Reading [" + path + "]"};
  if (p.ia) want.push_back(p.ia);
  EXPECT_EQ(con.records, want);
}

INSTANTIATE_TEST_SUITE_P(Files, SnapshotLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& tc) { return korb::testing::caseName(tc.param.file); });

TEST(Snapshot, HeaderThermostatAndTensorRecords) {
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, fixture("snapshot/long_h6_thermostat_htensor.dat"), con);
  }));
  EXPECT_DOUBLE_EQ(r->THERMO(1), 0.125);
  EXPECT_DOUBLE_EQ(r->THERMO(2), -0.5);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j)
      EXPECT_DOUBLE_EQ(r->HMAT(i, j), i == j ? 6.0912 : 0.0) << i << "," << j;
}

TEST(Snapshot, DefectMarksZeroTheVelocityAndFillTheList) {
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, fixture("snapshot/short_h1_defects.dat"), con);
  }));
  // Atoms 5 and 6 carry "*": positions as read, velocities zero.
  EXPECT_DOUBLE_EQ(r->XYZ(1, 5), 0.5441680);
  EXPECT_DOUBLE_EQ(r->XYZ(3, 6), 0.5252842);
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(r->VXYZ(c, 5), 0.0);
    EXPECT_EQ(r->VXYZ(c, 6), 0.0);
  }
  EXPECT_DOUBLE_EQ(r->WXYZ(1, 5), -0.018146);
  EXPECT_DOUBLE_EQ(r->VXYZ(1, 4), 0.005168);
  const int want[2][4] = {{5, 2, 1, 1}, {6, 2, 1, 2}};
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r->DEFLIST(k, e), want[e - 1][k - 1]) << k << "," << e;
}

TEST(Snapshot, MissingDefectRecordsClearTheCount) {
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, fixture("snapshot/defects_missing.dat"), con);
  }));
  EXPECT_EQ(r->NRECRD(6), 0);
  EXPECT_EQ(r->NDEFECT, 2);
  EXPECT_EQ(con.records, (Transcript{" ia =  32", "      2 defects were detected",
                                     "Format (iform7) =   1", "", ""}));
}

// Defect entries beyond the table's capacity are not stored; the count
// then says how many were.
TEST(Snapshot, DefectListBeyondCapacity) {
  tools::MeltModel m;
  m.cellsPerEdge = 11;  // 10648 atoms
  md::Snapshot s = tools::meltSnapshot(m, false, 1);
  for (int d = 1; d <= LDEF + 5; ++d) s.defects.push_back({d, 1, 0, 1000 + d});
  ScratchDir dir;
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, dir.file("many_defects.dat", md::snapshotText(s)),
                 con);
  }));
  EXPECT_EQ(r->NRECRD(6), LDEF);
  EXPECT_EQ(r->DEFLIST(1, 1), 1);
  EXPECT_EQ(r->DEFLIST(4, LDEF), 1000 + LDEF);
}

// Atom lines of the common shape are read straight from their columns,
// all others with the layout: both give what the layout reads, bit for bit
// (blanks inside a field, no point, an exponent, a short line, a sign).
TEST(Snapshot, AtomLinesOfEveryShapeReadAsTheirLayoutReadsThem) {
  tools::MeltModel m;
  m.cellsPerEdge = 2;
  const md::Snapshot s = tools::meltSnapshot(m, false, 1);
  std::vector<std::string> lines;
  std::istringstream in(md::snapshotText(s));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::size_t first = 9;  // the atom lines follow nine header records
  const char* const odd[] = {
      "0.123 4560.2345678 .3456789 0.0000000.0000000.000000  0.000000 0.000000 0.000000",
      "  1234567  2345678  3456789 1.000000-.500000 .250000  1.000000 2.000000 3.000000",
      "0.1234E+00.2345678-.3456789#0.1000000.2000000.300000  0.000000 0.000000 -1.0E+00",
      "0.40000000.50000000.6000000",
  };
  for (std::size_t k = 0; k < std::size(odd); ++k) lines[first + 2 * k + 1] = odd[k];
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  ScratchDir dir;
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, dir.file("shapes.dat", text), con);
  })) << ::testing::PrintToString(con.records);
  const rec::Layout layout("(3F9.7,A1,3F8.6,1X,3F9.6)");
  for (int i = 1; i <= r->NION(0); ++i) {
    double x[3], v[3], w[3];
    std::string mark(1, ' ');
    rec::read(lines[first + i - 1], layout,
              {rec::in(x, 3), rec::in(mark), rec::in(v, 3), rec::in(w, 3)});
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(r->XYZ(c, i), x[c - 1]) << "atom " << i;
      EXPECT_EQ(r->VXYZ(c, i), mark == " " ? v[c - 1] : 0.0) << "atom " << i;
      EXPECT_EQ(r->WXYZ(c, i), w[c - 1]) << "atom " << i;
    }
  }
  EXPECT_EQ(r->XYZ(1, 2), 0.123456);   // blanks ignored
  EXPECT_EQ(r->XYZ(1, 4), 0.1234567);  // no point: seven decimals implied
  EXPECT_EQ(r->WXYZ(3, 6), -1.0);      // exponent
  EXPECT_EQ(r->WXYZ(1, 8), 0.0);       // a short line: blanks
  EXPECT_EQ(r->NDEFECT, 1);
}

// A snapshot of thousands of atoms is read by two threads (the helper
// takes blocks of lines from the back where every line has the first
// line's length). Whatever share the helper gets, the tables are those of
// the lines read one by one with their layout, also where a line in either
// half has another shape or length (the helper's lines are then read
// again), and a bad line is reported as the one-thread read reports it.
TEST(Snapshot, LargeSnapshotReadByTwoThreadsGivesTheLayoutsValues) {
  tools::MeltModel m;
  m.cellsPerEdge = 7;  // 2,744 atoms
  const md::Snapshot s = tools::meltSnapshot(m, false, 1);
  std::vector<std::string> base;
  std::istringstream in(md::snapshotText(s));
  for (std::string line; std::getline(in, line);) base.push_back(line);
  const std::size_t first = 9;
  const int n = static_cast<int>(s.atoms.size());
  ASSERT_EQ(n, 2744);
  struct Case {
    const char* name;
    int atom;          // the atom line changed (0: none)
    const char* line;  // its new text
    bool padded;       // to the length of the other lines
    const char* end;   // every line's end
  } cases[] = {
      {"as written", 0, nullptr, false, "\n"},
      {"CRLF", 0, nullptr, false, "\r\n"},
      {"exponent near the end", n - 30,
       "0.1234E+00.2345678-.3456789 0.1000000.2000000.300000  0.000000 0.000000 -1.0E+00", true,
       "\n"},
      {"defect near the end", n - 5,
       "0.40000000.50000000.6000000#0.1000000.2000000.300000  1.000000 2.000000 3.000000", true,
       "\n"},
      {"longer line near the start", 40,
       "0.40000000.50000000.6000000 0.1000000.2000000.300000  1.000000 2.000000 3.000000  7", false,
       "\n"},
      {"shorter line in the middle", n / 2, "0.40000000.50000000.6000000", false, "\n"},
  };
  const rec::Layout layout("(3F9.7,A1,3F8.6,1X,3F9.6)");
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = base;
    if (c.atom > 0) {
      std::string& line = lines[first + c.atom - 1];
      const std::size_t length = line.size();
      line = c.line;
      if (c.padded) line.resize(length, ' ');
    }
    std::string text;
    for (const std::string& line : lines) text += line + c.end;
    const std::string path = dir.file("large.dat", text);
    // Several times: the helper's share differs from run to run.
    for (int run = 0; run < 3; ++run) {
      auto r = std::make_unique<RunRecord>();
      RecordingConsole con;
      ASSERT_TRUE(shown(con, [&] { readSnapshot(SnapshotPart::Whole, *r, path, con); }))
          << ::testing::PrintToString(con.records);
      ASSERT_EQ(r->NION(0), n);
      int defects = 0;
      for (int i = 1; i <= n; ++i) {
        double x[3], v[3], w[3];
        std::string mark(1, ' ');
        rec::read(lines[first + i - 1], layout,
                  {rec::in(x, 3), rec::in(mark), rec::in(v, 3), rec::in(w, 3)});
        defects += mark == " " ? 0 : 1;
        for (int k = 1; k <= 3; ++k) {
          ASSERT_EQ(r->XYZ(k, i), x[k - 1]) << "atom " << i;
          ASSERT_EQ(r->VXYZ(k, i), mark == " " ? v[k - 1] : 0.0) << "atom " << i;
          ASSERT_EQ(r->WXYZ(k, i), w[k - 1]) << "atom " << i;
        }
      }
      EXPECT_EQ(r->NDEFECT, defects);
    }
  }
  // A bad line in the helper's part is the first fault reported, with its
  // line, as by one thread; so is a bad line in the front part when the
  // back holds another.
  for (const int bad : {n - 10, 100}) {
    std::vector<std::string> lines = base;
    lines[first + bad - 1].replace(10, 1, "x");
    lines[first + n - 3].replace(10, 1, "y");  // atom n - 2, after both
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = dir.file("bad.dat", text);
    auto r = std::make_unique<RunRecord>();
    RecordingConsole con;
    EXPECT_FALSE(shown(con, [&] { readSnapshot(SnapshotPart::Whole, *r, path, con); }));
    ASSERT_GE(con.records.size(), 2u);
    EXPECT_EQ(con.records[1], rec::writeFree({"File07.dat : error at the line ", bad + 9}));
    EXPECT_NE(con.records[2].find(", line " + std::to_string(bad + 9) + ": cannot read atom " +
                                  std::to_string(bad) + " "),
              std::string::npos)
        << con.records[2];
  }
}

// Files written in every layout read back as written: each value within
// half a unit of the last decimal its field has.
struct RoundTrip {
  bool longAtoms;
  int header;
  bool thermostat, htensor;
};

class SnapshotRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SnapshotRoundTrip, ValuesReadBackAsWritten) {
  const RoundTrip& p = GetParam();
  tools::MeltModel m;
  m.cellsPerEdge = 2;
  md::Snapshot s = tools::meltSnapshot(m, p.longAtoms, p.header);
  if (p.thermostat) {
    s.tkey = "THERMOSTAT";
    s.thermo = {1.5, 2.5, 3.5};
  }
  if (p.htensor) {
    s.hkey = "H-TENSOR";
    s.hmat = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
  }
  s.atoms[10].mark = '#';
  ScratchDir dir;
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  ASSERT_TRUE(shown(con, [&] {
    readSnapshot(SnapshotPart::Whole, *r, dir.file("snap.dat", md::snapshotText(s)), con);
  }));
  ASSERT_EQ(r->NION(0), 64);
  EXPECT_EQ(con.records.at(con.records.size() - 3),
            "Format (iform7) =   " + std::to_string(p.header));
  const double dx = p.longAtoms ? 0.51e-8 : 0.51e-7, dv = p.longAtoms ? 0.51e-7 : 0.51e-6;
  for (int i = 1; i <= 64; ++i) {
    const md::SnapshotAtom& a = s.atoms[i - 1];
    for (int c = 1; c <= 3; ++c) {
      EXPECT_NEAR(r->XYZ(c, i), a.xyz[c - 1], dx) << "atom " << i;
      EXPECT_NEAR(r->VXYZ(c, i), i == 11 ? 0.0 : a.v[c - 1], dv) << "atom " << i;
      EXPECT_NEAR(r->WXYZ(c, i), a.w[c - 1], 0.51e-6) << "atom " << i;
    }
  }
  EXPECT_EQ(r->NDEFECT, 1);
  if (p.htensor) {
    EXPECT_DOUBLE_EQ(r->HMAT(2, 3), 6.0);
  }
  if (p.thermostat) {
    EXPECT_DOUBLE_EQ(r->THERMO(2), 2.5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllLayouts, SnapshotRoundTrip,
    ::testing::Values(RoundTrip{false, 1, false, false}, RoundTrip{false, 4, true, false},
                      RoundTrip{false, 6, false, true}, RoundTrip{true, 1, true, true},
                      RoundTrip{true, 4, false, true}, RoundTrip{true, 6, true, false}),
    [](const auto& tc) {
      const RoundTrip& r = tc.param;
      return std::string(r.longAtoms ? "long" : "short") + "_h" + std::to_string(r.header) +
             (r.thermostat ? "_thermostat" : "") + (r.htensor ? "_tensor" : "");
    });

// ------------------------------------------------------------ bad files

// Files the reader refuses: it reports, closes and returns false.
struct Refused {
  const char* file;
  Transcript (*want)(const std::string& path);
};

const Refused kRefused[] = {
    {"snapshot/bad/atom_text.dat",
     [](const std::string& path) {
       return Transcript{" ia =  32", " File07.dat : error at the line           12",
                         " " + path +
                             ", line 12: cannot read atom 3 (3F9.7,A1,3F8.6,1X,3F9.6): columns "
                             "10-18: \"0.9x89672\" is not a number (F9.7)",
                         // A message quotes the first 80 columns of a record.
                         "   \"0.49819690.9x896720.4831479 0.0027520.005802-.003010  0.002147 "
                         "0.012808 0.030834... (2 more characters)\""};
     }},
    {"snapshot/bad/atoms_cut.dat",
     [](const std::string& path) {
       return Transcript{
           " ia =  32",
           " " + path + ": the file ends after 5 of the 8 atom lines its header announces"};
     }},
    {"snapshot/bad/header_text.dat",
     [](const std::string& path) {
       return Transcript{" ia =  32",
                         " " + path +
                             ", line 4: cannot read the atom counts (10I6): columns 7-12: \"    "
                             "4O\" is not a number (I6)",
                         "   \"     4    4O\""};
     }},
    {"snapshot/bad/header_cut.dat",
     [](const std::string& path) {
       return Transcript{
           " ia =  32",
           " " + path + ", line 7: the file ends before the temperature and pressure settings"};
     }},
};

class SnapshotRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(SnapshotRefused, ReportsAndFails) {
  const Refused& p = GetParam();
  auto r = std::make_unique<RunRecord>();
  RecordingConsole con;
  const std::string path = fixture(p.file);
  EXPECT_FALSE(shown(con, [&] { readSnapshot(SnapshotPart::Whole, *r, path, con); }));
  EXPECT_EQ(con.records, p.want(path));
}

INSTANTIATE_TEST_SUITE_P(BadFiles, SnapshotRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& tc) { return korb::testing::caseName(tc.param.file); });

// Snapshots whose numbers cannot describe a configuration: refused with
// the file, the line and the reason, in both parts where the header holds
// the fault; the run record's earlier atoms are never reused.
TEST(Snapshot, ImpossibleContentsAreRefused) {
  struct Case {
    const char* file;
    bool header;  // the fault lies in the header (a header-only read sees it too)
    const char* where;
    const char* why;
  } cases[] = {
      {"negative_atoms.dat", true, "line 2", "announces -8 atoms"},
      {"zero_atoms.dat", true, "line 2", "announces 0 atoms"},
      {"no_kinds.dat", true, "line 2", "announces 0 species"},
      {"range_gap.dat", true, "line 6", "species 2 (6..8) do not follow on from atom 4"},
      {"range_beyond.dat", true, "line 6", "species 2 (5..9) do not follow on from atom 4"},
      {"flat_cell.dat", true, "line 8", "length b = 0"},
      {"infinite_cell.dat", true, "line 8", "length a = "},
      {"nan_cosine.dat", true, "line 8", "cos"},
      {"infinite_position.dat", false, "line 11", "atom 2 has a position that is not a number"},
      {"last_atom_cut.dat", false, "line 17", "the last atom line is cut short"},
  };
  for (const Case& c : cases) {
    for (SnapshotPart part : {SnapshotPart::Whole, SnapshotPart::HeaderOnly}) {
      if (part == SnapshotPart::HeaderOnly && !c.header) continue;
      auto r = std::make_unique<RunRecord>();
      r->XYZ(1, 1) = -3.0;
      RecordingConsole con;
      const std::string path = fixture(std::string("snapshot/bad/") + c.file);
      EXPECT_FALSE(shown(con, [&] { readSnapshot(part, *r, path, con); })) << c.file;
      std::string all;
      for (const std::string& rec : con.records) all += rec + "\n";
      EXPECT_NE(all.find(path + ", " + c.where + ": "), std::string::npos) << c.file << "\n" << all;
      EXPECT_NE(all.find(c.why), std::string::npos) << c.file << "\n" << all;
      if (c.header) {
        EXPECT_EQ(r->XYZ(1, 1), -3.0) << c.file;
      }
    }
  }
}

// Files that stop the program, whole or header only.
struct Stopping {
  const char* file;
  SnapshotPart part;
  Transcript want;  // after the "Reading [" record of a header-only read
};

const Stopping kStopping[] = {
    {"snapshot/bad/atom_width.dat",
     SnapshotPart::Whole,
     {" ia =  32", " File07 format error", " (position,velocity line)"}},
    {"snapshot/bad/atom_width.dat",
     SnapshotPart::HeaderOnly,
     {" ia =  32", " File07 format error", " (position,velocity line)"}},
    {"snapshot/bad/too_many_atoms.dat",
     SnapshotPart::Whole,
     {" ia =  32", "Error!! Number of atoms :  32110 is greater than LNI:  32109"}},
    {"snapshot/bad/too_many_kinds.dat",
     SnapshotPart::HeaderOnly,
     {" ia =  32", "Error!! Number of ion species :  9 is larger than   8"}},
};

class SnapshotStops : public ::testing::TestWithParam<Stopping> {};

TEST_P(SnapshotStops, WritesTheMessageAndStops) {
  const Stopping& p = GetParam();
  auto r = std::make_unique<RunRecord>();
  r->XYZ(1, 1) = -3.0;
  RecordingConsole con;
  const std::string path = fixture(p.file);
  EXPECT_THROW(shown(con, [&] { readSnapshot(p.part, *r, path, con); }), Stop);
  Transcript want = p.want;
  if (p.part == SnapshotPart::HeaderOnly) want.insert(want.begin(), "Reading [" + path + "]");
  EXPECT_EQ(con.records, want);
  EXPECT_EQ(r->XYZ(1, 1), -3.0);  // no atom stored before the stop
}

INSTANTIATE_TEST_SUITE_P(BadFiles, SnapshotStops, ::testing::ValuesIn(kStopping),
                         [](const auto& tc) {
                           return korb::testing::caseName(tc.param.file) +
                                  (tc.param.part == SnapshotPart::Whole ? "_whole" : "_header");
                         });

TEST(Snapshot, FileThatCannotBeOpenedEndsTheReadNotTheProgram) {
  // Whole or header only: the message names the file and the system's reason; the
  // caller is told the snapshot is not usable and the run record keeps the
  // data set it held.
  for (SnapshotPart part : {SnapshotPart::Whole, SnapshotPart::HeaderOnly}) {
    auto r = std::make_unique<RunRecord>();
    r->XYZ(1, 1) = -3.0;
    RecordingConsole con;
    EXPECT_FALSE(shown(con, [&] { readSnapshot(part, *r, "nofile07.dat", con); }));
    Transcript want{" --- reading error ---",
                    " cannot open nofile07.dat: No such file or directory"};
    // A header-only read first says which file it reads, the short name in its field.
    if (part == SnapshotPart::HeaderOnly) want.insert(want.begin(), "Reading [nofile07.dat  ]");
    EXPECT_EQ(con.records, want) << (part == SnapshotPart::Whole ? "whole" : "header only");
    EXPECT_EQ(r->XYZ(1, 1), -3.0);
  }
}

}  // namespace
}  // namespace korb::md
