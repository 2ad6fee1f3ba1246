// Positions made continuous through time from frames wrapped into their
// cell: each step's displacement taken in its nearest image, in the scaled
// coordinates of the frames' cells, and mapped with the new frame's cell
// (so a cell that changes, NPT, moves the atoms only as far as they moved
// within it). Right only while no atom moves half a cell between two
// frames; a step beyond a third of the cell's smallest width is refused,
// since the nearest image may then not be the real one.
#pragma once

#include <vector>

#include "lattice/lattice.h"

namespace korb::transport {

class Unwrapper {
 public:
  // The next frame's positions (Cartesian, three an atom, in any image)
  // into `out`, unwrapped; the first frame's are taken as they are. False
  // at a step too large (`*atom` names the first such atom, 0-based; `*step`
  // its length and `*limit` the largest taken, Å).
  bool next(const lattice::Cell& cell, const double* xyz, int atoms, double* out, int* atom,
            double* step, double* limit);

 private:
  bool started_ = false;
  std::vector<double> scaled_;   // the last frame's scaled positions, in [0, 1)
  std::vector<double> current_;  // the unwrapped positions so far
};

}  // namespace korb::transport
