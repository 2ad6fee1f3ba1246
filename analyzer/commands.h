// The Read Data commands for MD data and the Display Menu that ends every
// analysis.
#pragma once

#include <functional>

#include "analyzer/analyzer.h"

namespace korb::analyzer {

// The graph windows a Display Menu can open. Each returns when its window
// is left; the menu then comes back.
struct GraphRoutines {
  std::function<void(int entry)> pcfGraph;  // g(r) of one pair-table entry
  std::function<void()> allPairs;           // every pair stacked (the all-pairs window)
};

// Runs a Read Data command. A file it cannot use ends the command there:
// the fault is shown and the run marked failed (or ended, for a fault the
// MD programs stopped on); the windows and tables of earlier analyses stay.
void runCommand(plot::Platform& p, const std::function<void()>& command);

// "1. file08.dat (standard MD output)": the histograms an MD run accumulated.
void file08Command(plot::Platform& p, Analyzer& a, const GraphRoutines& g);
// "2. file07.dat type (a snap shot)": one snapshot, counted here.
void file07Command(plot::Platform& p, Analyzer& a, const GraphRoutines& g);

// "3. MC site definition file (___.srt)": species names from the control
// deck, sites and box from the file, histograms by site kind.
void siteFileCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g);
// "4. MC atom position  (xyz.dat)": species and positions from the file.
void atomPositionCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g);
// "5. MicroAVS position file (___.mgf)": box and positions from the file,
// species and atom counts from the control deck named in a second dialog.
void mgfCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g);

// Runs the file-name dialog (114) with a prompt and a default. Returns false
// when the user cancels; otherwise `name` is the typed name, whole.
bool askFileName(plot::Platform& p, const std::string& promptText, const std::string& defaultName,
                 std::string& name);

// The Display Menu, again after each graph or save, until the user cancels
// it or ends the program. A loop rather than recursion: a long session
// cannot exhaust the stack.
void DisplayMenu(plot::Platform& p, Analyzer& a, const GraphRoutines& g);

// What one showing of the Display Menu led to.
struct MenuChoice {
  enum Kind { Leave, Graph, All, Save } kind = Leave;
  int entry = 0;  // for Graph: the pair-table entry
};
// Fills and runs dialog 101 once.
MenuChoice runDisplayMenuOnce(plot::Platform& p, Analyzer& a, const GraphRoutines& g);

}  // namespace korb::analyzer
