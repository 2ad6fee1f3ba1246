// Any bytes as a Monte Carlo site-definition file, a Monte Carlo
// atom-position file and a MicroAVS position file: each reader either reads
// it or says why not, and never reaches outside its tables. Then the three
// Read Data commands run on it in scripted sessions of the analyzer, so
// that what a reader lets through also goes through the deck, the pair
// table, the counting and the evaluation. The input's part after a line
// "%%" is the control deck of the MicroAVS command (without one, the
// example's deck).
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>

#include "analyzer/analyzer.h"
#include "fuzz/fuzz_support.h"
#include "md/mc_files.h"
#include "md/mgf.h"
#include "md/read_fault.h"
#include "plot/script/script_platform.h"

namespace {

namespace fs = std::filesystem;

// The example's deck, for an input without one of its own.
struct Scratch : korb::fuzz::ScratchFolder {
  Scratch() : ScratchFolder("mc") { copy(fs::path(KORB_EXAMPLES) / "file05.dat", "example05.dat"); }
};

constexpr const char* kSessions[] = {
    "menu 3. MC site definition file (___.srt)\nset 1053 input.dat\npress OK\ntype\n"
    "press all\npress Cancel this dialog\nmenu Exit\n",
    "menu 4. MC atom position  (xyz.dat)\nset 1053 input.dat\npress OK\ntype\n"
    "press 1000\nkeys Q\npress Cancel this dialog\nmenu Exit\n",
    "menu 5. MicroAVS position file (___.mgf)\nset 1053 input.dat\npress OK\n"
    "set 1053 deck.dat\npress OK\ntype\npress 3\nkeys Q\npress save all in file\n"
    "set 1031 pcf_mgf.dat\nset 1032 rcn_mgf.dat\npress Create\npress Cancel this dialog\n"
    "menu Exit\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const Scratch scratch;
  static const auto sites = std::make_unique<md::SiteTables>();
  static const auto atoms = std::make_unique<md::AtomPositions>();
  static const auto mgf = std::make_unique<md::MgfPositions>();
  static const auto run = std::make_unique<md::RunRecord>();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The readers alone.
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  Fixed<double, 1, 3> box;
  md::readWhole([&] { md::readSiteFile(name, *sites, box, con); });
  if (md::readWhole([&] { md::readAtomPositions(name, *atoms, con); }))
    md::takeAtomPositions(*atoms, *run, *sites);
  if (md::readWhole([&] { md::readMgf(name, *mgf); })) md::takeMgf(*mgf, *run);

  // The commands.
  std::string_view file = input;
  if (const std::size_t cut = input.find("\n%%\n"); cut != std::string_view::npos) {
    file = input.substr(0, cut + 1);
    fuzz::writeFile("deck.dat", input.substr(cut + 4));
  } else {
    fs::copy_file("example05.dat", "deck.dat", fs::copy_options::overwrite_existing);
  }
  fuzz::writeFile("input.dat", file);
  // The site command reads its species from file05.dat.
  fs::copy_file("deck.dat", "file05.dat", fs::copy_options::overwrite_existing);
  for (const char* session : kSessions) {
    std::istringstream script(session);
    std::ostringstream out, err;
    auto state = std::make_unique<analyzer::Analyzer>();
    plot::Program program{
        "korb-qel04",
        [&](plot::Platform& p) { return analyzer::initialSettings(p, *state); },
        [&](plot::Platform& p) { analyzer::mainProgram(p, *state, {}); },
    };
    plot::ScriptPlatform platform(script, out, err, "", nullptr);
    platform.run(program);
  }
  return 0;
}
