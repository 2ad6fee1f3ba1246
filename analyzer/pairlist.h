// The pair-list file named on the command line: the pairs to show for every
// data set of a series, so that nobody has to choose them each time.
//
//   record 1     I2,A48           format number (must be 1), a text
//   records 2-7  A50              free texts
//   records 8..  I2,1X,A4,1X,A4   a number (not used), two element symbols
//
// The pair records end at the first record whose first symbol is blank, or
// after ten pairs.
#pragma once

#include "analyzer/pairs.h"
#include "base/console.h"
#include "md/run_record.h"

namespace korb::analyzer {

struct Settings;

// Reads the file named PLNAME of `s` into the chosen-pair tables of `pt`
// (IPMODE = 2, NPSEL, IPSEL, SELLBL, NPSELT), for the species of `run`,
// normalising the case of its symbols and of ELMT(1..NSPEC) ("na", "NA" -> "Na"). A symbol
// that names no species is reported and its pair left out.
// Stops the program when the file cannot be opened or read, and with code
// 3421 when its format number is not 1.
void readPairList(const Settings& s, md::RunRecord& run, PairTables& pt, Console& con);

// Reads the file once at start-up (when one was named: IAUTO 1) with the same checks,
// so that a list that cannot be used stops the program before any analysis
// rather than after the first one.
void checkPairList(const Settings& s, Console& con);

}  // namespace korb::analyzer
