// The Monte Carlo and MicroAVS commands take a file over only when it was
// read whole: a refused file leaves the data set read before as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "analyzer/analyzer.h"
#include "analyzer/commands.h"
#include "plot/script/script_platform.h"
#include "tools/md_models.h"

namespace korb::analyzer {
namespace {

namespace fs = std::filesystem;

// Eight ions of a rock-salt cell in an 8 A box.
md::Snapshot salt() {
  md::Snapshot s;
  s.title = "commands test";
  s.elements = {"Na", "Cl"};
  s.counts = {4, 4};
  s.cell = {8, 8, 8, 0, 0, 0};
  const double na[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  for (int species = 1; species <= 2; ++species)
    for (const auto& p : na) {
      md::SnapshotAtom a;
      a.species = species;
      for (int c = 0; c < 3; ++c) a.xyz[c] = p[c] + (species == 2 && c == 0 ? 0.5 : 0.0);
      a.xyz[0] -= a.xyz[0] >= 1.0 ? 1.0 : 0.0;
      s.atoms.push_back(a);
    }
  return s;
}

class McCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("korb_mc_" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    a = std::make_unique<Analyzer>();
    startTables(*a);
    md::Deck d;
    d.title = "commands deck";
    d.steps = {1000, 100, 0, 0, 10};
    d.timeStep = {"", {2.0, 1.0, 10.0, 12.0}};
    d.elements = {{1, ' ', "Na", 4, {1.0, 22.99, 0, 0, 0, 0}},
                  {2, ' ', "Cl", 4, {-1.0, 35.45, 0, 0, 0, 0}}};
    put("file05.dat", md::deckText(d));
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void put(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
  }
  // Runs one command with the answers of `script`; returns the transcript.
  // A refused file must end the run with status 1, a good one with 0.
  std::string command(void (*cmd)(plot::Platform&, Analyzer&, const GraphRoutines&),
                      const std::string& script, int wantStatus = 0) {
    std::istringstream in(script);
    std::ostringstream out, err;
    plot::ScriptPlatform p(in, out, err, "", nullptr);
    // As the menu runs a command: a file it cannot use ends the command.
    const int status = p.run({"t", {}, [&](plot::Platform& pl) {
                                runCommand(pl, [&] { cmd(pl, *a, GraphRoutines{}); });
                              }});
    EXPECT_EQ(status, wantStatus) << out.str() << err.str();
    return out.str();
  }
  long counts() const {
    long n = 0;
    for (int ip = 1; ip <= 3; ++ip)
      for (int k = 1; k <= LTB; ++k) n += a->tables.hist.IHIST(k, ip);
    return n;
  }

  std::unique_ptr<Analyzer> a;

 private:
  fs::path old_, dir_;
};

const char* kPauses = "type\npress Cancel this dialog\n";  // one pause per evaluation

TEST_F(McCommands, RefusedSiteFileKeepsTheSitesReadBefore) {
  put("good.srt", md::siteFileText(tools::siteFileOf(salt(), 6, 4)));
  md::SiteFile bad = tools::siteFileOf(salt(), 6, 4);
  bad.maxcn = {4, 30};
  bad.box = {99, 99, 99};
  put("bad.srt", md::siteFileText(bad));
  command(siteFileCommand, std::string("set 1053 good.srt\npress OK\n") + kPauses);
  ASSERT_EQ(a->mc.sites->NSITET, 8);
  const double x = a->mc.sites->SXYZ(1, 5);
  const long before = counts();
  ASSERT_GT(before, 0);
  const std::string out = command(siteFileCommand, "set 1053 bad.srt\npress OK\n", 1);
  EXPECT_NE(out.find("30 neighbour numbers for kind 2 (MAXCN)"), std::string::npos) << out;
  EXPECT_EQ(a->mc.sites->NSITET, 8);
  EXPECT_EQ(a->mc.sites->MAXCN(2), 4);
  EXPECT_EQ(a->mc.sites->SXYZ(1, 5), x);
  EXPECT_DOUBLE_EQ(a->run.CELL(1), 8.0);
  EXPECT_EQ(counts(), before);
}

TEST_F(McCommands, RefusedAtomFileKeepsTheAtomsReadBefore) {
  put("xyz.dat", md::atomPositionText(tools::atomPositionsOf(salt())));
  md::Snapshot nine = salt();
  nine.elements.assign(9, "K");
  nine.counts.assign(9, 0);
  nine.counts[0] = 8;
  nine.cell = {50, 50, 50, 0, 0, 0};
  put("nine.dat", md::atomPositionText(tools::atomPositionsOf(nine)));
  command(atomPositionCommand, std::string("press OK\n") + kPauses);
  ASSERT_EQ(a->run.NSPEC, 2);
  const double x = a->run.XYZ(1, 5);
  const long before = counts();
  const std::string out = command(atomPositionCommand, "set 1053 nine.dat\npress OK\n", 1);
  EXPECT_NE(out.find("9 species (NSPEC); the tables hold 1 to 8"), std::string::npos) << out;
  EXPECT_EQ(a->run.NSPEC, 2);
  EXPECT_EQ(a->run.ELMT(1), "Na  ");
  EXPECT_EQ(a->run.XYZ(1, 5), x);
  EXPECT_DOUBLE_EQ(a->run.CELL(2), 8.0);
  EXPECT_EQ(counts(), before);
}

TEST_F(McCommands, RefusedMicroAvsFileKeepsThePositionsReadBefore) {
  put("good.mgf", md::mgfText(tools::mgfOf(salt())));
  md::MgfFile big = tools::mgfOf(salt());
  big.box = {77, 77, 77};
  std::string text = md::mgfText(big);
  text.replace(text.find("\n         8\n") + 1, 10, "     32110");
  put("big.mgf", text);
  command(mgfCommand, std::string("set 1053 good.mgf\npress OK\npress OK\n") + kPauses);
  const double x = a->run.XYZ(2, 6);
  const long before = counts();
  ASSERT_GT(before, 0);
  const std::string out = command(mgfCommand, "set 1053 big.mgf\npress OK\n", 1);
  EXPECT_NE(out.find("32110 atom records"), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(a->run.CELL(3), 8.0);
  EXPECT_EQ(a->run.XYZ(2, 6), x);
  EXPECT_EQ(counts(), before);
}

}  // namespace
}  // namespace korb::analyzer
