// The analyzer's program-wide state: one instance, owned by the program and
// passed by reference to the routines that use it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyzer/state.h"  // pair, histogram and evaluation tables; LTB
#include "base/fixed_array.h"
#include "md/file_names.h"
#include "md/mc_files.h"
#include "md/mgf.h"
#include "md/run_record.h"
#include "plot/platform.h"
#include "plot/toolkit.h"

namespace korb::analyzer {

struct Settings {
  std::string PROGNAME;  // 10 characters
  std::string PROGDATE;  // 10 characters
  int NRPT = 0;          // default number of histogram boxes in use
  int IAUTO = 0;         // 1: pair choice from the pair-list file
  std::string PLNAME;    // pair-list file, whole (padded to 50 when shorter)
  Fixed<double, 0, LTB - 1> RBOX;  // radius of box k in nm
  double DRBOX = 0;      // box width in the cell's length unit
};

// State of the g(r) graph windows: the cursor stays where the user left it,
// from one window to the next.
struct GraphState {
  int ICURS = 0;
  Fixed<int, 1, 2> IMARK;
  int NMARK = 0;
  Fixed<double, 1, LTB> GBUF, RBUF;  // copies of the shown pair's PCF and RCN
};

// A table made (default-constructed) on its first use, then kept: most
// sessions never read the data it holds, and making it means writing
// megabytes of zeros.
template <typename T>
class OnFirstUse {
 public:
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }

 private:
  T& get() const {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  mutable std::unique_ptr<T> p_;
};

// Monte Carlo and MicroAVS data: the site tables, and the records each
// reader fills first; a read is taken over only when it succeeded, so a
// refused file leaves the data read before as it was. Each allocated once,
// when first used.
struct McData {
  OnFirstUse<md::SiteTables> sites;
  OnFirstUse<md::SiteTables> siteRead;
  OnFirstUse<md::AtomPositions> atomRead;
  OnFirstUse<md::MgfPositions> mgfRead;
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
