// The analyzer's settings: its name and date for the table headers, the
// radius grid of the histograms, and the pair-list file of the command line.
#pragma once

#include <string>

#include "analyzer/limits.h"
#include "base/fixed_array.h"

namespace korb::analyzer {

struct Settings {
  std::string PROGNAME;            // 10 characters
  std::string PROGDATE;            // 10 characters
  int NRPT = 0;                    // default number of histogram boxes in use
  int IAUTO = 0;                   // 1: pair choice from the pair-list file
  std::string PLNAME;              // pair-list file, whole (padded to 50 when shorter)
  Fixed<double, 0, LTB - 1> RBOX;  // radius of box k in nm
  double DRBOX = 0;                // box width in the cell's length unit
};

}  // namespace korb::analyzer
