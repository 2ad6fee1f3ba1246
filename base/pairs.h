// The one order of unordered species pairs, shared by the counting engine,
// the structure factors and the MD programs' histogram files: (0,0), (0,1),
// (1,1), (0,2), (1,2), (2,2), ... (0-based), column j + i (i + 1) / 2 for
// j <= i. The files of korb-rdf list pairs in their own order (see
// sq::PairIndex::listed), which only outputs use.
#pragma once

namespace korb {

// Column of the unordered kind pair (i, j), either order.
inline int pairColumn(int i, int j) {
  return i >= j ? j + i * (i + 1) / 2 : i + j * (j + 1) / 2;
}

// How many unordered pairs `kinds` kinds make.
inline int pairCount(int kinds) {
  return kinds * (kinds + 1) / 2;
}

}  // namespace korb
