// Every refusal rule end to end, one small bad file per rule: the scripted
// program on a copy of the bundled example first writes good tables, then
// meets the bad file in place of a good one. It must say what is wrong
// (file, record, reason), end with status 1, leave every table byte for
// byte as it was and leave no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/run_session.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

using korb::testing::Outcome;

Outcome runScript(const fs::path& dir, const std::string& script) {
  return korb::testing::runSession(dir, KORB_QEL04_BIN, script);
}

// Every file of the folder but the session script and the input replaced.
std::map<std::string, std::string> folder(const fs::path& dir, const std::string& input) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "session.txt" || name == input) continue;
    files[name] = e.is_regular_file() ? contents(e.path()) : std::string("<not a file>");
  }
  return files;
}

// The good session: the file08 analysis and the snapshot analysis, each
// saving every pair, so that the folder holds all the tables they write.
const char* const kGoodSession =
    "menu 1. file08.dat (standard MD output)\n"
    "type\n"
    "press save all in file\n"
    "press Create\n"
    "press Cancel this dialog\n"
    "menu 2. file07.dat type (a snap shot)\n"
    "set 1053 file07.dat\n"
    "press OK\n"
    "type\n"
    "press save all in file\n"
    "set 1031 pcf_snap.dat\n"
    "set 1032 rcn_snap.dat\n"
    "press Create\n"
    "press Cancel this dialog\n"
    "menu Exit\n";

const std::string kFile08 = "menu 1. file08.dat (standard MD output)\n";
const std::string kSnapshot =
    "menu 2. file07.dat type (a snap shot)\nset 1053 file07.dat\npress OK\n";
const std::string kSites =
    "menu 3. MC site definition file (___.srt)\nset 1053 sites.srt\npress OK\n";
const std::string kAtoms = "menu 4. MC atom position  (xyz.dat)\npress OK\n";
const std::string kMgf =
    "menu 5. MicroAVS position file (___.mgf)\nset 1053 positions.mgf\npress OK\n";

const std::string kMgfDeck = kMgf + "set 1053 file05.dat\npress OK\n";

// Edits of the example's own files, made at test time.
using Edit = void (*)(const fs::path& file);

// The first `from` in the file becomes `to`.
void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = contents(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A sparse file of `size` bytes: no room on the disk, but a reader that
// read it whole would fill memory.
void sparse(const fs::path& file, std::uintmax_t size) {
  fs::resize_file(file, 0);
  fs::resize_file(file, size);
}

struct Case {
  const char* fixture;  // under tests/data; "" for a directory in its place
  const char* input;    // the example file it replaces
  std::string command;  // the bad run: this command, then Exit
  const char* message;
  Edit edit = nullptr;  // instead of a fixture: the example's file, edited
  const char* args = "";
  bool stops = false;  // the program stops at once (no command runs)
};

TEST(BadInputs, RefusedWithFileRecordAndReasonAndNoTableTouched) {
  const Case cases[] = {
      {"analyzer/bad/file08_no_configurations.dat", "file08.dat", kFile08,
       " file08.dat, record 1: NRECRD(2) = 0 configurations; the histograms must come from at "
       "least one. The file is not read."},
      {"analyzer/bad/file08_negative_configurations.dat", "file08.dat", kFile08,
       " file08.dat, record 1: NRECRD(2) = -20 configurations"},
      {"analyzer/bad/file08_cut_short.dat", "file08.dat", kFile08,
       " file08.dat, record 6: the last record is cut short (21 of 24 columns, no line end): the "
       "file looks truncated. The file is not read."},
      {"", "file08.dat", kFile08, " cannot read file08.dat: it is a directory, not a data file"},
      {"md/snapshot/bad/zero_atoms.dat", "file07.dat", kSnapshot,
       "atoms; it must hold at least one"},
      {"md/snapshot/bad/negative_atoms.dat", "file07.dat", kSnapshot,
       "atoms; it must hold at least one"},
      {"md/snapshot/bad/no_kinds.dat", "file07.dat", kSnapshot,
       "species; it must hold at least one"},
      {"md/snapshot/bad/range_gap.dat", "file07.dat", kSnapshot, "do not follow on from atom"},
      {"md/snapshot/bad/range_beyond.dat", "file07.dat", kSnapshot, "do not follow on from atom"},
      {"md/snapshot/bad/flat_cell.dat", "file07.dat", kSnapshot,
       "is not a usable length (at least 0.01 is needed)"},
      {"md/snapshot/bad/infinite_cell.dat", "file07.dat", kSnapshot,
       "is not a usable length (at least 0.01 is needed)"},
      {"md/snapshot/bad/nan_cosine.dat", "file07.dat", kSnapshot, "is not a number"},
      {"md/snapshot/bad/infinite_position.dat", "file07.dat", kSnapshot,
       "has a position that is not a number"},
      {"md/snapshot/bad/last_atom_cut.dat", "file07.dat", kSnapshot,
       "no line end): the file looks truncated"},
      {"", "file07.dat", kSnapshot, " cannot read file07.dat: it is a directory, not a data file"},
      {"md/mc/bad/sites_cut_short.srt", "sites.srt", kSites,
       " sites.srt, line 14: the record of site 2 is cut short (31 of 44 columns, no line end): "
       "the file looks truncated"},
      {"md/mc/bad/xyz_cut_short.dat", "xyz.dat", kAtoms,
       " xyz.dat, line 14: position record 4 is cut short (16 of 33 columns, no line end): the "
       "file looks truncated"},
      {"md/mc/bad/mgf_cut_short.mgf", "positions.mgf", kMgf,
       " positions.mgf, line 10: atom record 2 is cut short (21 of 35 columns, no line end): the "
       "file looks truncated"},
      {"", "positions.mgf", kMgf, " cannot read positions.mgf: it is a directory, not a data file"},
      // Counts that the tables cannot hold, refused where they are read.
      {"", "file07.dat", kSnapshot,
       " file07.dat, line 4: species 2 has -500 atoms; a count is 0 to the 1000 atoms of the "
       "snapshot",
       [](const fs::path& f) { replaceIn(f, "   500   500\n", "   500  -500\n"); }},
      {"", "file05.dat", kMgfDeck,
       " file05.dat, line 9: element card 1 (K) gives 1e+30 atoms; a count must be 0 to 32109 "
       "(LNI)",
       [](const fs::path& f) { replaceIn(f, "1 K   500.", "1 K 1.E+30"); }},
      {"", "file05.dat", kMgfDeck, "element card 2 (Cl) gives -500 atoms",
       [](const fs::path& f) { replaceIn(f, "2 Cl  500.", "2 Cl -500."); }},
      {"", "file05.dat", kMgfDeck, "element card 2 (Cl) brings the atoms to 32500; the tables hold",
       [](const fs::path& f) { replaceIn(f, "2 Cl  500.", "2 Cl 32000"); }},
      // A deck cut off inside its last card.
      {"", "file05.dat", kMgfDeck,
       " file05.dat, line 10: element card 2 is cut short (8 of 70 columns, no line end): the "
       "file looks truncated",
       [](const fs::path& f) {
         std::string text = contents(f);
         text.resize(text.find("2 Cl  500.") + 8);
         std::ofstream(f, std::ios::binary | std::ios::trunc) << text;
       }},
      // Deck and MicroAVS file disagree on the atoms, either way.
      {"", "file05.dat", kMgfDeck,
       " positions.mgf: the deck file05.dat has 900 atoms and the file 1000 atom records; the "
       "totals must agree",
       [](const fs::path& f) { replaceIn(f, "1 K   500.", "1 K   400."); }},
      {"", "file05.dat", kMgfDeck,
       "the deck file05.dat has 500 atoms and the file 1000 atom records",
       [](const fs::path& f) { replaceIn(f, "2 Cl  500.", "0 Cl  500."); }},
      {"", "positions.mgf", kMgfDeck, "the deck file05.dat has 1000 atoms and the file 999 atom",
       [](const fs::path& f) { replaceIn(f, "      1000\n", "       999\n"); }},
      // Boxes of no size.
      {"", "positions.mgf", kMgf,
       " positions.mgf, line 4: the cell length a = 0 is not a usable length (at least 0.01 is "
       "needed)",
       [](const fs::path& f) { replaceIn(f, "34.40400", " 0.00000"); }},
      {"", "sites.srt", kSites, " sites.srt, line 12: the cell length c = 0 is not a usable length",
       [](const fs::path& f) { replaceIn(f, "34.404000  0.125", " 0.000000  0.125"); }},
      {"", "xyz.dat", kAtoms, " xyz.dat, line 4: the cell length b = 0 is not a usable length",
       [](const fs::path& f) { replaceIn(f, "34.40400  34.40400\n", " 0.00000  34.40400\n"); }},
      // Files larger than their format can hold: refused before reading.
      {"", "file05.dat", kMgfDeck,
       " cannot read file05.dat: it has 17179869184 bytes, more than such a file can hold "
       "(1048576)",
       [](const fs::path& f) { sparse(f, std::uintmax_t{16} << 30); }},
      {"", "sites.srt", kSites, " cannot read sites.srt: it has 2147483648 bytes",
       [](const fs::path& f) { sparse(f, std::uintmax_t{2} << 30); }},
      {"", "xyz.dat", kAtoms, " cannot read xyz.dat: it has 2147483648 bytes",
       [](const fs::path& f) { sparse(f, std::uintmax_t{2} << 30); }},
      {"", "positions.mgf", kMgf, " cannot read positions.mgf: it has 2147483648 bytes",
       [](const fs::path& f) { sparse(f, std::uintmax_t{2} << 30); }},
      {"", "pairs.dat", kFile08, " cannot read pairs.dat: it has 2147483648 bytes",
       [](const fs::path& f) { sparse(f, std::uintmax_t{2} << 30); }, "pairs.dat", true},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("korb-bad-inputs-" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(*c.fixture ? c.fixture : "a directory as ") + " " + c.input);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(KORB_EXAMPLES))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    const Outcome good = runScript(dir, kGoodSession);
    ASSERT_EQ(good.status, 0) << good.out;
    const auto before = folder(dir, c.input);
    ASSERT_TRUE(before.count("pcf_all.dat") && before.count("pcf_snap.dat")) << good.out;

    if (c.edit) {
      c.edit(dir / c.input);
    } else {
      fs::remove(dir / c.input);
      if (*c.fixture)
        fs::copy_file(fs::path(KORB_TEST_DATA) / c.fixture, dir / c.input);
      else
        fs::create_directory(dir / c.input);
    }
    const Outcome bad =
        korb::testing::runSession(dir, KORB_QEL04_BIN, c.command + "menu Exit\n", c.args);
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find(c.message), std::string::npos) << bad.out;
    if (!c.stops) {
      EXPECT_NE(bad.out.find("korb-qel04: 1 command failed during the session"), std::string::npos)
          << bad.out;
    }
    EXPECT_EQ(bad.out.find("== dialog Display Menu =="), std::string::npos) << bad.out;
    // Same files, same bytes: nothing written, nothing left half-written.
    EXPECT_EQ(folder(dir, c.input), before);
  }
  fs::remove_all(dir);
}

// Names for the chosen-pairs tables that cannot take a table: one name for
// both, a FIFO, a directory. Refused with a message, status 1, the special
// file as it was, no temporary file. A symbolic link is written through to
// its target.
TEST(BadInputs, TableNamesThatCannotTakeATable) {
  struct Names {
    const char* pcf;
    const char* rcn;
    const char* message;  // "" for a success
  };
  const Names cases[] = {
      {"same.dat", "same.dat", " The g(r) table and the RCN table cannot both be same.dat: give"},
      {"same.dat", "./same.dat", "cannot both be same.dat (./same.dat names the same file)"},
      {"fifo", "rcn_x.dat",
       " cannot create fifo: it is not a regular file (a FIFO, a device or a socket) (table not "
       "written)"},
      {"folder", "rcn_x.dat", " cannot create folder: it is a directory (table not written)"},
      {"link.dat", "rcn_x.dat", ""},
  };
  const fs::path dir =
      fs::temp_directory_path() / ("korb-bad-table-names-" + std::to_string(::getpid()));
  for (const Names& c : cases) {
    SCOPED_TRACE(std::string(c.pcf) + " " + c.rcn);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(KORB_EXAMPLES))
      if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("sub/target.dat", dir / "link.dat");
    fs::create_directory(dir / "sub");
    const Outcome r =
        runScript(dir, kFile08 + "type\npress save all in file\nset 1031 " + c.pcf + "\nset 1032 " +
                           c.rcn + "\npress Create\npress Cancel this dialog\nmenu Exit\n");
    EXPECT_EQ(r.status, *c.message ? 1 : 0) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.dat"));
    EXPECT_FALSE(fs::exists(dir / "same.dat"));
    for (const auto& e : fs::recursive_directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    if (!*c.message) {
      EXPECT_EQ(contents(dir / "sub/target.dat").rfind("4 ====== Pair Correlation Functions", 0),
                0u);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
