// Any bytes as a histogram file (file08.dat): the reader either fills the
// histogram table within its bounds or says why not.
#include <memory>

#include "analyzer/rdf08.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto run = std::make_unique<md::RunRecord>();
  static const auto h = std::make_unique<analyzer::Histograms>();
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  int mode = 0;
  analyzer::Rdf08(mode, *run, *h, name, con);
  return 0;
}
