// The analyzer's table of first coordination shells (the search itself is
// in shell/first_shell.h, shared with korb-rdf).
#pragma once

#include <string>
#include <vector>

#include "analyzer/tables.h"
#include "base/console.h"
#include "shell/first_shell.h"

namespace korb::analyzer {

struct Settings;

using shell::firstShell;
using shell::ShellResult;
using shell::ShellRows;
using shell::ShellSearch;
using shell::smoothedAt;

// Finds the first shell of every first-kind entry (1..NPAIR1) from the PCF
// and RCN tables and the histograms just evaluated, on the radius grid RBOX
// of `s`; the results go to the shell table of `t`.
void firstShells(const Settings& s, Tables& t);

// The table of firstShells: a header line naming the columns, then one line
// per entry (label, r of the peak in nm, g there, r of the minimum in nm, g
// there, coordination number at the minimum; or what was not found).
std::vector<std::string> shellRecords(const Tables& t);

// Shows the table in the main text window, under a title line.
void showShells(const Tables& t, Console& con);

}  // namespace korb::analyzer
