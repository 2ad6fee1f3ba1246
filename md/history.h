// The principal-data history reader: file09v.dat, one record of 44
// quantities (five lines) per output interval of an MD run, read into the
// record times HTIME and the selected quantities HSEL.
#pragma once

#include <string>

#include "md/run_record.h"

namespace korb::md {

// The 44 quantities of a record as they stand on its five lines.
inline constexpr int NHVAL = 44;

// Reads the history `name` (the programs pass FNTAB(8)). The caller sets NSEL and ISEL; on
// return HTIME(i) = i * IRECRD(5) * dtime and HSEL(c, i) = quantity ISEL(c)
// of record i, for every record read, NRECRD(5) is the number of records
// read minus one (the last record is not counted), and HVAL holds the last
// complete record.
//
// Throws ReadFault when the read ended early, after keeping what came
// before: the file cannot be opened, its last record has fewer than five
// lines, a field is not a number, or it holds more than LHIST records (the
// first LHIST are kept). NRECRD(5) then counts the complete records as if
// the file had ended after them, and the fault says how many. Also throws,
// with nothing read, for a quantity number outside 1..44 in ISEL; the fault
// ends the run with code 2121 when NSEL > 8.
//
// `capacity` below LHIST lets a small file show what happens to a file
// longer than the tables. A quantity `beside` (1..44, 0 for none) is read
// as well, into column HistoryTables::kBeside, whatever the selection: one
// read serves a pass that also transforms a quantity outside its group.
void readHistory(RunRecord& r, HistoryTables& h, const std::string& name, long capacity = LHIST,
                 int beside = 0);

// Records of five lines in the history `name` as it stands, without
// reading its numbers (-1 when it cannot be opened): what a range can be
// chosen from before the first read.
long historyRecords(const std::string& name);

}  // namespace korb::md
