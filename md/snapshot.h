// The snapshot reader: a file of the file07.dat type (run header, one line
// per atom, optional defect list) read into the run record.
#pragma once

#include <string>

#include "base/console.h"
#include "md/run_record.h"

namespace korb::md {

// How much of a snapshot a read takes.
enum class SnapshotPart {
  Whole,       // the header and every atom line, then the defect list
  HeaderOnly,  // species, counts, record counters, settings and box, announced
               // with "Reading [<file>]"
};

// Reads the snapshot `name` (the programs pass FNTAB(4)), as much of it as `part` says.
// Throws ReadFault when the file is not a readable snapshot: it cannot be
// opened, a header record or an atom line does not fit its layout, or the
// file ends before the last atom line. The caller must then not use the
// configuration (atoms before the fault have already been overwritten).
// The fault ends the run (ReadFault::endsRun) when the header exceeds LNI
// atoms or LEL species, and when the first atom line has neither of the
// two atom-line lengths, as the MD programs did.
void readSnapshot(SnapshotPart part, RunRecord& r, const std::string& name, Console& con);

}  // namespace korb::md
