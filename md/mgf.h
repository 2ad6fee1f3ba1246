// The MicroAVS position file (an MGF geometry file, ___.mgf): the box and
// the Cartesian atom positions of one configuration. Species and atom counts
// are not in it; they come from the control deck afterwards.
#pragma once

#include <string>

#include "base/fixed_array.h"
#include "md/run_record.h"

namespace korb::md {

struct MgfPositions {
  Fixed<double, 1, 3> CELL;          // a, b, c
  int N = 0;                         // atom records
  Fixed2<double, 1, 3, 1, LNI> XYZ;  // fractional positions 1..N
};

// Reads `name` into `into`: the box of record 4, the count of record 8 (its
// 10 characters read as an integer, blanks ignored), then N atom records
// whose Cartesian x, y, z (single precision) become fractions x / a, y / b,
// z / c (double precision). Throws ReadFault (the file, the record and its
// text) when the file cannot be opened, a record does not fit its layout,
// the file ends early, or N is negative or above LNI.
void readMgf(const std::string& name, MgfPositions& into);

// Takes a successful read over: CELL(1..3) and XYZ of atoms 1..N. CELL(4..6)
// stay as they were.
void takeMgf(const MgfPositions& from, RunRecord& run);

}  // namespace korb::md
