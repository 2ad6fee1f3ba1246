// The history viewer's program-wide state: one instance, owned by the
// program and passed by reference to the routines that use it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/fixed_array.h"
#include "md/deck.h"
#include "md/file_names.h"
#include "md/run_record.h"
#include "plot/platform.h"
#include "plot/toolkit.h"

namespace korb::viewer {

// Units of the viewer's windows and files.
inline constexpr int kSummaryUnit = 11;  // "MD principal data"
inline constexpr int kListUnit = 12;     // "List of valuables"
inline constexpr int kHistoryUnit = 30;  // "History-n"
inline constexpr int kFourierUnit = 32;  // "FT-n"

// The Fourier transform's limits: a transform costs records x frequencies
// sine and cosine pairs, so it takes at most LFTREC records (a range of
// them can be chosen with menu choice 0), which gives at most LFT
// frequencies.
inline constexpr long LFTREC = 10000;
inline constexpr int LFT = static_cast<int>(LFTREC / 2);

struct ViewerState {
  std::string VERTEXT;                  // 14 characters, shown in the menu banner
  int HSTART = 1, HEND = 0, HINTV = 1;  // record range of choice 0; HINTV only shown
  int HRANGE = 0;                       // 1 once choice 0 set the range
  int IBACK = 2;                        // 2 "white", 1 "gray"
  int IPLOT = 1;                        // pass number
  bool historyRead = false;             // NRECRD(5) counts the history's records
  Fixed<std::string, 1, 44> HLABEL;     // 7 characters each
  Fixed<std::string, 1, 44> HUNIT;      // 8 characters each
  Fixed<std::string, 1, 8> SLABEL;      // of the selected quantities
  Fixed<std::string, 1, 8> SUNIT;
  int ICHOICE = 0;  // menu choice of the current pass
  int IGROUP = 0;   // last group chosen (1..6); 5 draws its cells in panels
  int NHIST = 0;    // file number of the last save, 0 before any
  int IFT = 0;      // quantity of the Fourier transform (choice 7), 0: none
  // The last transform: angular frequencies (rad/s) and amplitudes.
  int NFT = 0;
  Fixed<double, 1, LFT> FTW, FTRE, FTIM, FTAMP;
};

struct Viewer {
  md::RunRecord run;
  md::FileNames files;
  md::DeckReader deck;
  std::unique_ptr<md::HistoryTables> hist = std::make_unique<md::HistoryTables>();
  ViewerState v;
  plot::ToolkitState toolkit;
};

// --- start-up (startup.cpp)
// The viewer state's start values; HEND from the snapshot header's NRECRD(5).
void startState(Viewer& w);
// The run summary of the "MD principal data" window, record by record.
std::vector<std::string> runSummary(const md::RunRecord& r);
// Reads the deck (with echo) and the snapshot header, sets the state and
// writes the summary window. Stops the program when the deck is missing or
// does not read.
void startUp(plot::Platform& p, Viewer& w);

// --- menu (menu.cpp)
std::vector<std::string> menuRecords(const ViewerState& v);
std::vector<std::string> valuablesRecords();
// Runs the menu until a choice other than 0 and 8 is made; returns it and
// leaves NSEL, ISEL, SLABEL and SUNIT set. Choice 9 ends the program.
int menu(plot::Platform& p, Viewer& w);

// --- history window (history_window.cpp)
// Record range s1..s2 of the plots (choice 0's range held within the
// records read).
void plotRange(const Viewer& w, long& s1, long& s2);
// Draws the "History-n" window of this pass and closes its unit, keeping
// the window.
void historyWindow(plot::Toolkit& tk, Viewer& w);
// The same, leaving the unit open (and active) for keys.
void drawHistoryWindow(plot::Toolkit& tk, Viewer& w);
// The key that shows the statistics beside the strips of the History
// window while the viewer asks whether to save.
inline constexpr int kStatsKey = 'S';
// Draws, beside each strip of the open History window, the statistics of
// its quantity (statisticsLines, stats.h).
void statisticsPanel(plot::Toolkit& tk, const Viewer& w);

// --- Fourier transform (fourier.cpp)
// Transform of f(i) at times t(i), i = i1..i2, for the angular frequencies
// w(1..nw): trapezoidal integrals of f cos(wt + phase) and f sin(wt + phase)
// over t, scaled by 1/sqrt(2 pi).
void fourier(const double* t, const double* f, long ystride, long i1, long i2, double phase,
             const double* w, int nw, double* re, double* im, double* amp);
// Choice 7 of this pass: transforms quantity IFT over the plotted records,
// as the pass's history read took it beside the group
// (HistoryTables::kBeside), writes the table and draws the "FT-n" window.
void fourierPass(plot::Toolkit& tk, Viewer& w);

// --- saving (save.cpp)
// A value of history<n>.dat too large for its field (written as asterisks):
// the first such row's record number and column (1: the time), and how many
// rows have one.
struct HistoryOverflow {
  long record = 0;
  int column = 0;
  long count = 0;
};
// The records of history<n>.dat: header, then every nthin-th record from 1.
std::string historyText(const Viewer& w, int nthin, const std::string& stamp,
                        HistoryOverflow* over = nullptr);
// The save dialog after each graph window. A key pressed in the open graph
// while it asks "Save data ?" goes to `onKey` (when given).
void saveDialog(plot::Platform& p, Viewer& w, const std::function<void(int)>& onKey = {});

// --- the main program (program.cpp)
// One pass after the menu: history read, field quantity, graph window(s),
// save dialog.
void pass(plot::Platform& p, Viewer& w);
// The part of a pass after the history is read: the History window, the
// statistics table in the main window, the save dialog (during whose first
// question kStatsKey in the window shows the statistics beside the strips),
// then the window's unit closed, the window kept.
void historyPass(plot::Toolkit& tk, Viewer& w);
void mainProgram(plot::Platform& p, Viewer& w);

}  // namespace korb::viewer
