// Any bytes as korb-rdf's command line (arguments separated by NUL bytes):
// it parses or is refused as a usage error, and a parsed line keeps the
// limits the program promises.
#include <cstdlib>
#include <string>
#include <vector>

#include "rdf/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb::rdf;
  std::vector<std::string> args = {"korb-rdf"};
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  args.push_back(arg);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    const Options o = parseOptions(static_cast<int>(argv.size()), argv.data());
    if (o.help || o.version) return 0;
    if (!(o.bins >= 1 && o.bins <= kMostBins && o.blocks >= 1 && o.blocks <= kMostBlocks &&
          o.threads >= 1 && o.threads <= kMostThreads && o.rmax > 0 && o.dr > 0 &&
          !o.files.empty()))
      std::abort();  // a parsed line outside the promised limits
  } catch (const UsageError&) {
  }
  return 0;
}
