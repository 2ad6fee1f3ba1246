// The fast engine of the history read, for a file the MD program wrote
// itself: split near its middle at a record's first line and read on two
// threads in blocks. It takes a file whole or not at all.
#pragma once

#include <cstddef>

#include "md/history_record.h"
#include "md/run_record.h"

namespace korb::md::hist {

// Stores the selected quantities of every record of the regular file open
// as `fd` (`size` bytes; read with pread, so the descriptor's offset stays)
// in the tables' columns (records 1..n, n returned in `records`), and its
// last record in HVAL; HTIME is
// left to the caller. False, with nothing reported, for any file it cannot
// take whole: a field that is not a number, a last line without LF, a count
// of lines that is not whole records, more records than `capacity`, lines
// shorter than the layout's widths, a split that lands inside a record. The
// line-by-line read then reads it again, so that every message and every
// value stays that one's. After false, HSEL may hold values of records
// beyond those the other read will count.
bool readWholeFile(int fd, std::size_t size, const RecordLayout& layout, const Selection& sel,
                   long capacity, HistoryTables& h, RunRecord& r, long& records);

}  // namespace korb::md::hist
