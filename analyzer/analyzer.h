// The analyzer's program-wide state: one instance, owned by the program and
// passed by reference to the routines that use it.
#pragma once

#include <string>
#include <vector>

#include "analyzer/mc_data.h"
#include "analyzer/settings.h"
#include "analyzer/tables.h"  // pair, histogram and evaluation tables; LTB
#include "base/fixed_array.h"
#include "base/zero_page_table.h"
#include "md/file_names.h"
#include "md/run_record.h"
#include "plot/platform.h"
#include "plot/toolkit.h"

namespace korb::analyzer {

// State of the g(r) graph windows: the cursor stays where the user left it,
// from one window to the next.
struct GraphState {
  int ICURS = 0;
  Fixed<int, 1, 2> IMARK;
  int NMARK = 0;
  ZeroPageFixed<double, 1, LTB> GBUF, RBUF;  // copies of the shown pair's PCF and RCN
};

struct Analyzer {
  md::RunRecord run;
  McData mc;
  md::FileNames files;
  Settings settings;
  Tables tables;
  GraphState graph;
  plot::ToolkitState toolkit;  // LastPixel and PlotRange, across graph windows
};

// Before the frame exists: frame placement and the menu bar.
bool initialSettings(plot::Platform& p, Analyzer& a);
// Tables, command line, banner, then the idle loop (never returns; the
// program ends through Exit or a stop).
void mainProgram(plot::Platform& p, Analyzer& a, const std::vector<std::string>& args);

// Steps of the main program, separately testable.
void startTables(Analyzer& a);
void takeArguments(Analyzer& a, const std::vector<std::string>& args);
std::vector<std::string> banner(const Analyzer& a);
void idleLoop(plot::Platform& p);

// Help and parameter commands of the menu bar.
void cursorHelp(plot::Platform& p);
void pairListHelp(plot::Platform& p);
void directoryCommand(plot::Platform& p);

}  // namespace korb::analyzer
