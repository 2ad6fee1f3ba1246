// Any bytes as a control deck file, read deck after deck until the reader
// says there is no further deck (or fails), silently and echoed. Every deck
// read must leave atom counts that the tables hold and that sum without
// overflow: the species ranges derived from them end at their total.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "md/deck.h"
#include "md/read_fault.h"

namespace {

void checkCounts(korb::md::RunRecord& r) {
  using namespace korb::md;
  if (r.NION(0) < 0 || r.NION(0) > LNI || r.NION9 < 0 || r.NION9 > LNI) std::abort();
  for (int k = 1; k <= LEL; ++k)
    if (r.NION(k) < 0 || r.NION(k) > LNI) std::abort();
  deriveSpans(r);
  const int n = std::min(r.NSPEC, LEL);
  if (n >= 1 && r.ISPAN(2, n) != atomTotal(r)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto r = std::make_unique<md::RunRecord>();
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  for (md::DeckEcho echo : {md::DeckEcho::Silent, md::DeckEcho::Echo}) {
    md::DeckReader reader;
    try {
      for (int call = 0; call < 64; ++call) {
        if (md::readDeck(echo, reader, *r, name, con) != md::DeckResult::Read) break;
        checkCounts(*r);
      }
    } catch (const md::ReadFault&) {
    }
  }
  return 0;
}
