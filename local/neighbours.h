// The neighbours of each atom within a cut-off in a periodic cell, found
// through a cell list: what the tables of local structure (bond angles,
// coordination distributions) are made of. A cut-off of at most half the
// cell's smallest width puts each neighbour in one image only, the nearest.
#pragma once

#include <cstdint>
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
  // Each atom's kind (0 .. kinds - 1) is given: neighbours are asked for
  // by kind.
  bool build(const lattice::Cell& cell, const double* xyz, const std::uint16_t* kind, int atoms,
             int kinds, double cut);
  // The half of the smallest width that build() compares the cut with.
  static double mostCut(const lattice::Cell& cell);
  // The atoms of kind `k` closer to atom i than the cut (i itself left
  // out), in no particular order, written from out[at] on; returns where
  // they end. `out` is grown as needed and never shrunk (what lies beyond
  // the end is not theirs).
  int of(int i, int k, std::vector<Neighbour>& out, int at = 0) const;

  // The same in two steps, for atoms taken cell by cell: the slots of kind
  // k around a cell (its own and the 26 next to it) as at most 27 runs of
  // consecutive slots, each with the lattice vector that brings it next to
  // the cell; then the atoms of those runs near the atom in a slot of that
  // cell. Slots of kind k are firstSlot(k) .. firstSlot(k + 1) - 1, sorted
  // by cell.
  struct Run {
    int from, to;
    double shift[3];
    bool own;  // the cell's own run, unmoved: the atom itself may be in it
  };
  static constexpr int kMostRuns = 27;
  int runsAround(int cell, int k, Run* runs) const;
  int within(int slot, const Run* runs, int count, std::vector<Neighbour>& out, int at = 0) const;
  int firstSlot(int k) const { return start_[static_cast<std::size_t>(k) * cells_]; }
  int cellOfSlot(int slot) const { return cellOf_[atom_[slot]]; }
  int atomOf(int slot) const { return atom_[slot]; }

 private:
  lattice::Cell cell_;
  double cutSq_ = 0;
  int n_[3] = {1, 1, 1};
  int cells_ = 1;
  // The atoms sorted by kind, then cell: their positions mapped into the
  // cell (Cartesian, one column an axis) and their numbers; each atom's cell.
  std::vector<double> x_, y_, z_;
  std::vector<int> atom_, cellOf_, slotOf_;
  std::vector<double> mapped_;  // scratch of build()
  std::vector<int> fill_;
  std::vector<int> start_;  // per kind and cell (k * cells + c), its first slot; one past the last
};

}  // namespace korb::local
