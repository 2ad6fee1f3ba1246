// The structure factor item of the Draw_parameters menu: S(q) from the
// partial g(r) of the last evaluation (snapshot, file08.dat histograms,
// Monte Carlo or MicroAVS data), in a graph window with a keyboard cursor.
#pragma once

#include <string>
#include <vector>

#include "analyzer/analyzer.h"
#include "plot/toolkit.h"
#include "sq/sq.h"

namespace korb::analyzer {

inline constexpr int kSqUnit = 36;

struct StructureCurves {
  std::vector<std::string> species;  // the kinds, trimmed
  std::vector<double> concentration;
  double rho = 0;    // all atoms (or sites) over the volume, 1/A^3
  double width = 0;  // the cell's shortest width, A
  std::vector<double> q;
  std::vector<std::string> labels;  // unordered pairs, sq::PairIndex order
  std::vector<std::vector<double>> partial;
  sq::Radiation neutron, xray;
  std::vector<double> sNeutron, sXray;  // empty when not available
  std::vector<std::string> notes;       // what was left out, and why
};

// S(q) on q = 0.02 .. 20 1/A (korb-rdf's default grid, no window) from the
// PCF table. False, with the reason, when there is no evaluation to use.
bool structureCurves(const Analyzer& a, StructureCurves& out, std::string* why);

// The menu item: the summary in the main window, then the graph window
// (unit kSqUnit) until Q or I.
void structureFactorCommand(plot::Toolkit& tk, Analyzer& a);

}  // namespace korb::analyzer
