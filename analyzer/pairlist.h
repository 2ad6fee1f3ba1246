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

#include "base/console.h"

namespace korb::analyzer {

struct Analyzer;

// Reads the file named PLNAME into the chosen-pair tables (IPMODE = 2,
// NPSEL, IPSEL, SELLBL, NPSELT) of the current pair table, normalising the
// case of its symbols and of ELMT(1..NSPEC) ("na", "NA" -> "Na"). A symbol
// that names no species is reported and its pair left out.
// Stops the program when the file cannot be opened or read, and with code
// 3421 when its format number is not 1.
void readPairList(Analyzer& a, Console& con);

// Reads the file once at start-up (when one was named) with the same checks,
// so that a list that cannot be used stops the program before any analysis
// rather than after the first one.
void checkPairList(Analyzer& a, Console& con);

}  // namespace korb::analyzer
