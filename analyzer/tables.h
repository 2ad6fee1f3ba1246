// The analyzer's pair, histogram and evaluation tables: one instance, a
// member of the program state (Analyzer::tables).
#pragma once

#include "analyzer/histogram.h"
#include "analyzer/limits.h"
#include "analyzer/pairs.h"
#include "analyzer/pcf.h"
#include "analyzer/shell.h"

namespace korb::analyzer {

struct Tables {
  PairTables pairs;
  Histograms hist;   // IHIST, NRCUT, RNEAR
  PcfTables pcf;     // PCF, RCN
  ShellTable shell;  // first shell of each first-kind entry, after each evaluation
  // Kind of the last data read: 7 snapshot, 8 file08.dat histograms, 0 none.
  // Decides the names of the all-pairs files and the save dialog's defaults.
  int ISOURCE = 0;
  // What the evaluation divides by, set by the command that read the data.
  Basis basis = Basis::Species;
  // PCF holds every first-kind entry of the pair table, evaluated from the
  // counts and volume of the data read last (the structure factor item
  // needs that).
  bool evaluated = false;
};

}  // namespace korb::analyzer
