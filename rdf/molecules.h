// Molecules replaced by their centres of mass (--com): each molecule of a
// frame (a dump's mol column) becomes one point at its centre of mass, of
// a species named by its composition (H2O, C8H15N2) or by --molecule-names,
// so that g(r) of molecular ions is counted between their centres.
#pragma once

#include <string>
#include <vector>

#include "rdf/frame_loop.h"
#include "rdf/options.h"

namespace korb::rdf {

// The atoms of each molecule (each atom's molecule number given), in the
// atoms' order, molecules by number.
std::vector<std::vector<int>> moleculesOf(const std::vector<std::int64_t>& molecule);

class MoleculeCentres {
 public:
  explicit MoleculeCentres(const Options& o) : o_(o) {}
  // The frame of centres of `f`, whose atoms are of the species `info`
  // names, into `out` and `outInfo` (its species the molecules'). The first
  // frame fixes the molecules; a frame whose molecules differ from them, a
  // frame without molecules or an atom without a mass is refused
  // (InputError). A molecule is made whole across the cell's faces from
  // its first atom (each other atom in its nearest image), so it must span
  // less than half the cell.
  void centres(const traj::Frame& f, const FrameInfo& info, traj::Frame& out, FrameInfo& outInfo);
  // For the tables' headers: how the centres were made.
  const std::string& described() const { return described_; }

 private:
  const Options& o_;
  bool fixed_ = false;
  std::vector<std::int64_t> molecule_;     // the first frame's, per atom
  std::vector<std::vector<int>> members_;  // atoms of each molecule, by number
  std::vector<std::uint16_t> speciesOf_;   // each molecule's species
  std::vector<double> mass_;               // per atom
  std::vector<std::string> names_;         // the molecules' species
  std::string described_;
};

}  // namespace korb::rdf
