// The Monte Carlo program's files: the site-definition file (___.srt: the
// site kinds, the box, the position and neighbours of every lattice site)
// and the atom-position file (xyz.dat: species, their atom ranges and the
// positions). Both readers fill a record of their own, which the caller
// takes over only when the read succeeded: a file that is refused or cut
// short leaves the tables of the data set read before exactly as they were.
#pragma once

#include <memory>
#include <string>

#include "base/console.h"
#include "base/fixed_array.h"
#include "md/run_record.h"

namespace korb::md {

inline constexpr int LSITE = 21000;  // sites of the site tables
inline constexpr int LKIND = 3;      // site kinds
inline constexpr int LNBR = 26;      // neighbour numbers of one site record

// The site tables.
struct SiteTables {
  int NSITE = 0;                        // site kinds, 1..LKIND
  Fixed<int, 1, LKIND> NSTOT;           // sites of each kind
  Fixed2<int, 1, 2, 1, LKIND> SRANGE;   // first and last site of each kind
  Fixed<int, 1, LKIND> MAXCN;           // neighbour numbers per site of the kind
  Fixed2<double, 1, 3, 1, LKIND> SPAR;  // three parameters per kind (kept, not used)
  int NSITET = 0;                       // sites in all
  Fixed<int, 1, LSITE> SID;             // number at the start of each site record
  Fixed2<double, 1, 3, 1, LSITE> SXYZ;  // fractional coordinates
  Fixed<int, 1, LSITE> NCN;             // the three-column count of the site record
  Fixed2<int, 1, LNBR, 1, LSITE> NBR;   // neighbour site numbers
  double GBTHICK = 0;                   // "GB thickness"; 0 when the file has none
  int version = 0;                      // 1..6, from the header record
};

// Reads the site-definition file `name` into `into` and its box (a, b, c)
// into `box`. Writes the header records and the GB thickness line. Throws
// ReadFault (file, record, text) when the file cannot be opened, a record
// does not fit its layout, the file ends early, or the file asks for more
// than the tables hold: NSITE outside 1..3, MAXCN above 26 (or negative),
// site numbers outside 1..21000.
void readSiteFile(const std::string& name, SiteTables& into, Fixed<double, 1, 3>& box,
                  Console& con);

// What the atom-position file gives.
struct AtomPositions {
  Text title;  // 80 characters, not used
  int NION0 = 0, NSPEC = 0, NPCOL = 0;
  int NSITET = 0, NSITE = 0;
  Fixed<double, 1, 3> CELL;
  Fixed<Text, 1, LEL> ELMT;
  Fixed<int, 1, LEL> NION;
  Fixed2<int, 1, 2, 1, LEL> ISPAN;
  Fixed<int, 1, LKIND> NSTOT;
  Fixed2<int, 1, 2, 1, LKIND> SRANGE;
  Fixed2<double, 1, 3, 1, LNI> XYZ;  // positions 1..NSITET
};

// Reads the atom-position file `name` into `into`. Writes "Reading [...] ...".
// Throws ReadFault when the file cannot be opened, a record does not fit,
// the file ends early, or the counts exceed the tables: NSPEC outside 1..8,
// NSITE outside 1..3, NSITET outside 0..LNI, or a species range that points
// outside the NSITET position records.
void readAtomPositions(const std::string& name, AtomPositions& into, Console& con);

// Takes a successful read over: NION, NSPEC, ELMT, ISPAN, CELL(1..3), XYZ
// and NPCOL of the run record; NSITE, NSITET, NSTOT and SRANGE of the site
// tables.
void takeAtomPositions(const AtomPositions& from, RunRecord& run, SiteTables& sites);

}  // namespace korb::md
