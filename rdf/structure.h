// The structure factors of --sq, assembled from the averaged g(r) of a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "rdf/compute.h"
#include "sq/sq.h"

namespace korb::rdf {

// The structure factors of --sq from the averages.
struct Structure {
  std::vector<double> q;
  std::vector<double> concentration;  // per species
  std::vector<std::string> labels;    // per unordered pair, sq::PairIndex order
  std::vector<std::vector<double>> partial;
  sq::Radiation neutron, xray;  // wq empty: not asked or not available
  std::vector<double> sNeutron, sXray;
  std::optional<sq::BhatiaThornton> bt;
  std::optional<sq::Comparison> compared;
  std::vector<std::string> notes;  // totals left out, told on standard error too
};
// Throws InputError for a total asked for species that are not elements
// with data, or a measured curve that cannot be read or compared.
// `measured`, when given, is the --compare curve already read.
Structure structure(const Computed& c, const Options& o, const sq::Measured* measured = nullptr);
}  // namespace korb::rdf
