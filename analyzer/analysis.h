// The analyses of the MD commands: the evaluation of the numerics (pcf.h)
// followed by the all-pairs files (table_files.h), and the whole analysis of
// one snapshot as the file07 command runs it once the user has named the file.
#pragma once

#include "base/console.h"
#include "records/stamp.h"

namespace korb::analyzer {

struct Analyzer;
using Stamp = rec::Stamp;

// Evaluates g(r), RCN and the nearest distance of every pair-table entry
// (evaluatePairs: 1..NPAIR1 in mode 0, then the reversed ones in mode 1,
// then the first shells) and writes the all-pairs files for ISOURCE 7 or 8,
// stamped with `when`. A table that cannot be written is reported on `con`
// and the command goes on.
void PCFall(Analyzer& a, Console& con, const Stamp& when);

// Reads the snapshot named in FNTAB(4) (atoms too), builds the pair table,
// clears IHIST, counts the histograms (NRPT boxes, as data of source 7),
// evaluates every pair and writes the all-pairs tables (pcf_all_f07.dat,
// rcn_all_f07.dat). Throws md::ReadFault when the snapshot cannot be read.
void analyzeSnapshot(Analyzer& a, Console& con, const Stamp& when);

}  // namespace korb::analyzer
