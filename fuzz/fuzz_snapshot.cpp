// Any bytes as a snapshot, read whole and header only: the reader must report,
// fail or stop, and never crash, read outside a table or leak.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "md/read_fault.h"
#include "md/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto r = std::make_unique<md::RunRecord>();
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  for (md::SnapshotPart part : {md::SnapshotPart::HeaderOnly, md::SnapshotPart::Whole}) {
    md::readWhole([&] { md::readSnapshot(part, *r, name, con); });
  }
  return 0;
}
