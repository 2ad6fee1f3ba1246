// The control deck reader: the cards that drive an MD run (file05.dat),
// read into the run record. A file may hold several decks one after
// another; the file stays open between calls and each call reads the next.
#pragma once

#include <string>

#include "base/console.h"
#include "md/run_record.h"
#include "records/records.h"

namespace korb::md {

// What a reader keeps between calls: the open deck file and the title of
// the last deck read (restored when a deck list ends with a STOP card).
struct DeckReader {
  rec::InFile file;
  Text titleCopy = Text(60, ' ');
};

enum class DeckResult {
  Read,       // a deck was read
  EndOfFile,  // the file ended at card 1 or 2: no further deck; only KWORD changed
  EndCard,    // card 2 was blank, STOP, stop or END: the deck list ends here
};

// Whether a deck read shows what it reads.
enum class DeckEcho {
  Silent,
  Echo,  // "Reading [<file>]" on opening, then every card as read
};

// Reads the next deck from the file `name` (the programs pass FNTAB(2);
// opened on the first call), echoing the cards to `con` as `echo` says.
// Throws ReadFault, with the file closed (a later call starts afresh), when
// the file cannot be opened, a card does not fit its layout or the file
// ends before the option cards; the fault ends the run (as the MD programs
// did) on a potential model it does not know.
DeckResult readDeck(DeckEcho echo, DeckReader& state, RunRecord& r, const std::string& name,
                    Console& con);

}  // namespace korb::md
