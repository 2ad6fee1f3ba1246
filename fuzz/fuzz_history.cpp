// Any bytes as a history file, read with a selection taken from the input
// (its first byte chooses how many quantities, the next ones which).
#include <memory>

#include "fuzz/fuzz_support.h"
#include "md/history.h"
#include "md/read_fault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto r = std::make_unique<md::RunRecord>();
  static const auto h = std::make_unique<md::HistoryTables>();
  r->NSEL = size > 0 ? data[0] % 9 : 0;
  for (int c = 1; c <= r->NSEL; ++c)
    r->ISEL(c) = 1 + (static_cast<size_t>(c) < size ? data[c] : c) % md::NHVAL;
  r->IRECRD(5) = 10;
  r->dtime = 2e-15;
  const std::string& name = fuzz::inputFile(data, size);
  // A small capacity as well, so that the end of the tables is reached; a
  // quantity beside the selection as well, so that all nine columns fill.
  md::readWhole([&] { md::readHistory(*r, *h, name); });
  md::readWhole([&] { md::readHistory(*r, *h, name, 3, size > 9 ? 1 + data[9] % md::NHVAL : 0); });
  return 0;
}
