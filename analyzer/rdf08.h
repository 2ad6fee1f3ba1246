// The histogram file of an MD run (file08.dat): the pair-distance histograms
// the run accumulated, in one of two integer layouts.
#pragma once

#include <string>

#include "analyzer/histogram.h"
#include "base/console.h"
#include "md/run_record.h"

namespace korb::analyzer {

// Reads the file `name` (the file08 command passes FNTAB(5)) into IHIST (cleared first), NRCUT(2),
// NRECRD(2) and NPCOL; `mode` is set to the layout found (1: integers in 8
// columns, 2: in 10). A file that ends early, or a box record that cannot
// be read, cuts NRCUT(2) to the boxes read (with a message); that is not a
// failure.
// Returns false, after a message naming the file, when the file cannot be
// opened or is empty, or its header cannot be read or asks for what the
// tables cannot hold (NPCOL outside 0..36, a first box outside 0..LTB, a
// last box outside 1..LTB); NRCUT(2), NRECRD(2) and NPCOL are then left as
// they were and the command should end.
bool Rdf08(int& mode, md::RunRecord& run, Histograms& h, const std::string& name, Console& con);

}  // namespace korb::analyzer
