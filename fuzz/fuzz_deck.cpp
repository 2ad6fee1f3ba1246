// Any bytes as a control deck file, read deck after deck until the reader
// says there is no further deck (or fails), silently and echoed.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "md/deck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const auto r = std::make_unique<md::RunRecord>();
  const std::string& name = fuzz::inputFile(data, size);
  fuzz::NullConsole con;
  for (md::DeckEcho echo : {md::DeckEcho::Silent, md::DeckEcho::Echo}) {
    md::DeckReader reader;
    try {
      for (int call = 0; call < 64; ++call)
        if (md::readDeck(echo, reader, *r, name, con) != md::DeckResult::Read) break;
    } catch (const Stop&) {
    }
  }
  return 0;
}
