// The graph windows of the Display Menu: the g(r) of one pair with its
// keyboard cursor analysis (unit 30), and every pair stacked in one window
// (unit 34).
#pragma once

#include "analyzer/analyzer.h"
#include "plot/toolkit.h"

namespace korb::analyzer {

inline constexpr int kGraphUnit = 30;
inline constexpr int kAllUnit = 34;

// The g(r) graph of pair-table entry p and its analysis mode. Returns when
// the user leaves it (Q or I); the window stays on screen.
void PcfGraph(int p, plot::Toolkit& tk, Analyzer& a);

// The all-pairs window of the Display Menu's "all" button: every pair's g(r)
// in strips, one window; drawn, then left on screen.
void AllPairsGraph(plot::Toolkit& tk, Analyzer& a);

// The records the cursor commands write (exposed for tests).
std::string cursorLine(const Analyzer& a, int i, bool withRcn);
std::vector<std::string> areaAnalysis(const Analyzer& a, int i1, int i2);

}  // namespace korb::analyzer
