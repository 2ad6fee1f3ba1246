// Any bytes as a Monte Carlo site-definition file, a Monte Carlo
// atom-position file and a MicroAVS position file: each reader either reads
// it or says why not, and never reaches outside its tables.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "md/mc_files.h"
#include "md/mgf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto sites = std::make_unique<md::SiteTables>();
  static const auto atoms = std::make_unique<md::AtomPositions>();
  static const auto mgf = std::make_unique<md::MgfPositions>();
  static const auto run = std::make_unique<md::RunRecord>();
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  Fixed<double, 1, 3> box;
  md::readSiteFile(name, *sites, box, con);
  if (md::readAtomPositions(name, *atoms, con)) md::takeAtomPositions(*atoms, *run, *sites);
  if (md::readMgf(name, *mgf, con)) md::takeMgf(*mgf, *run);
  return 0;
}
