// The PCF and RCN table files: one column per pair, one row per radius,
// written in pairs (the g(r) file, then the coordination-number file) with
// one time stamp for both.
#pragma once

#include <string>
#include <string_view>

#include "base/console.h"
#include "md/run_record.h"
#include "records/stamp.h"

namespace korb::analyzer {

struct Settings;
struct Tables;

// The table headers show Stamp::text(): "2024. 3. 7/ 9: 5: 1".
using Stamp = rec::Stamp;

enum class TableKind { Pcf, Rcn };

// One table column: the pair-table entry whose values it shows and its label.
struct TableColumn {
  int entry = 0;
  std::string_view label;
};

// A value that did not fit its field and was written as asterisks: the
// first such (row 1 is the first data row, column 1 the radius) and how
// many there were.
struct TableOverflow {
  long row = 0;
  int column = 0;
  long count = 0;
};

// Every writer below takes the values from `t` (PCF, RCN, the pair labels,
// the first shells), the header's program name and date and the radius grid
// from `s` (PROGNAME, PROGDATE, NRPT, RBOX), and the title from `run`
// (DECKTITLE).

// The records of one table file, without the file: four header records, then
// NRPT rows (radius F6.3, then 1X,F7.3 per column). For tests and writers.
// Values that do not fit are counted in *over (when given).
std::string tableText(TableKind kind, const TableColumn* columns, int n, const md::RunRecord& run,
                      const Settings& s, const Tables& t, const Stamp& when,
                      TableOverflow* over = nullptr);

// Writes one table file through a temporary file that replaces `name` only
// when complete. False, after a message on `con`, when it cannot be written
// (an existing file of that name is then untouched). A value that does not
// fit its field keeps the layout (asterisks, as the format writes it) but
// is reported, file and column, and marks the command failed; the file is
// written all the same (true).
bool writeTable(const std::string& name, TableKind kind, const TableColumn* columns, int n,
                const md::RunRecord& run, const Settings& s, const Tables& t, const Stamp& when,
                Console& con);

// The records of the first-shell file: shellRecords (shell.h), one a line.
std::string shellText(const Tables& t);

// The all-pairs files of PCFall: pcf_all.dat, rcn_all.dat and shell_all.dat
// for ISOURCE 8, pcf_all_f07.dat, rcn_all_f07.dat and shell_all_f07.dat for
// ISOURCE 7 (other sources: none). g(r) of entries 1..NPAIR1, RCN of entries
// 1..NPAIR, labels PAIRLBL; the first shells as firstShells left them.
bool writeAllPairTables(const md::RunRecord& run, const Settings& s, const Tables& t,
                        const Stamp& when, Console& con);

// The chosen-pairs files of "save all in file" (PCFwrite), under the names
// the user typed (trailing blanks removed; the same name for both, or two
// names of one file, is refused and nothing is written): g(r) of IPSEL(3, 1..NPSEL), RCN
// of IPSEL(3, 1..NPSELT), labels SELLBL, when the Display Menu shows a
// choice (IPMODE 2, NPSEL > 0); otherwise every entry, with the columns and
// labels of the all-pairs files.
bool writeChosenTables(const md::RunRecord& run, const Settings& s, const Tables& t,
                       const std::string& pcfName, const std::string& rcnName, const Stamp& when,
                       Console& con);

}  // namespace korb::analyzer
