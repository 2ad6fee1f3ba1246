// The neighbours of each atom within a cut-off in a periodic cell, found
// through a cell list: what the tables of local structure (bond angles,
// coordination distributions) are made of. A cut-off of at most half the
// cell's smallest width puts each neighbour in one image only, the nearest.
#pragma once

#include <vector>

#include "lattice/lattice.h"

namespace korb::local {

struct Neighbour {
  int atom;
  double d[3];  // from the centre to the neighbour's nearest image, Cartesian
  double r;     // |d|
};

class NeighbourSearch {
 public:
  // The atoms at the Cartesian positions xyz (three each) of a frame with
  // `cell`, searched within `cut`. False, with nothing built, when the cut
  // exceeds half the smallest width of the cell (taken at its most compact,
  // lattice::reduceLattice), where an atom could meet another twice.
  bool build(const lattice::Cell& cell, const double* xyz, int atoms, double cut);
  // The half of the smallest width that build() compares the cut with.
  static double mostCut(const lattice::Cell& cell);
  // The atoms closer to atom i than the cut (i itself left out), in no
  // particular order, into `out` (cleared first).
  void of(int i, std::vector<Neighbour>& out) const;

 private:
  lattice::Cell cell_;
  double cutSq_ = 0;
  int n_[3] = {1, 1, 1};
  std::vector<double> frac_;  // per atom, in [0, 1)
  std::vector<int> cellOf_;   // per atom
  std::vector<int> start_;    // per cell, into order_; one past the last
  std::vector<int> order_;    // atoms sorted by cell
};

}  // namespace korb::local
