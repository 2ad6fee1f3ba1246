// Any bytes as the pair-list file: read against a data set of three
// species; a list that cannot be used stops (korb::Stop), anything else
// fills at most the chosen-pair tables.
#include <memory>

#include "analyzer/analyzer.h"
#include "analyzer/pairlist.h"
#include "analyzer/pairs.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto a = [] {
    auto an = std::make_unique<analyzer::Analyzer>();
    an->run.NSPEC = 3;
    an->run.ELMT(1) = "Na  ";
    an->run.ELMT(2) = "Cl  ";
    an->run.ELMT(3) = "K   ";
    return an;
  }();
  a->settings.IAUTO = 1;
  a->settings.PLNAME = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  try {
    analyzer::pairTable(analyzer::PairTableStep::Build, a->run, a->tables.pairs, con);
    analyzer::readPairList(a->settings, a->run, a->tables.pairs, con);
  } catch (const Stop&) {
  }
  return 0;
}
