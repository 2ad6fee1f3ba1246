// Every refusal rule end to end, one small bad file per rule: the scripted
// program on a copy of the bundled example first writes good tables, then
// meets the bad file in place of a good one. It must say what is wrong
// (file, record, reason), end with status 1, leave every table byte for
// byte as it was and leave no temporary file behind.
#include <gtest/gtest.h>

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

struct Case {
  const char* fixture;  // under tests/data; "" for a directory in its place
  const char* input;    // the example file it replaces
  std::string command;  // the bad run: this command, then Exit
  const char* message;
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
  };
  const fs::path dir = fs::temp_directory_path() / "korb-bad-inputs";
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

    fs::remove(dir / c.input);
    if (*c.fixture)
      fs::copy_file(fs::path(KORB_TEST_DATA) / c.fixture, dir / c.input);
    else
      fs::create_directory(dir / c.input);
    const Outcome bad = runScript(dir, c.command + "menu Exit\n");
    EXPECT_EQ(bad.status, 1) << bad.out;
    EXPECT_NE(bad.out.find(c.message), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find("korb-qel04: 1 command failed during the session"), std::string::npos)
        << bad.out;
    EXPECT_EQ(bad.out.find("== dialog Display Menu =="), std::string::npos) << bad.out;
    // Same files, same bytes: nothing written, nothing left half-written.
    EXPECT_EQ(folder(dir, c.input), before);
  }
  fs::remove_all(dir);
}

}  // namespace
