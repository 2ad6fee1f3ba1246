// Counts of local structure over the frames of a run: bond angles A-B-C
// (B at the vertex) and the number of B neighbours of each A, within
// cut-offs, counted frame by frame on the neighbour lists of
// local/neighbours.h.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/lattice.h"

namespace korb::local {

// The angle at a vertex of kind b between its neighbours of kinds a and c
// (closer than cutBA and cutBC). Kinds a and c alike: each unordered pair of
// two different neighbours once; else each pair of an a and a c neighbour.
struct Triplet {
  int a, b, c;
  double cutBA, cutBC;
};

// The neighbours of kind b of each atom of kind a closer than `cut`.
struct CnPair {
  int a, b;
  double cut;
};

struct Request {
  std::vector<Triplet> triplets;
  std::vector<CnPair> pairs;
  int angleBins = 180;  // over 0..180 degrees
  // The largest cut-off of all: what the neighbour lists are searched within.
  double mostCut() const;
};

// One frame's counts.
struct FrameCounts {
  std::vector<std::vector<std::int64_t>> angles;  // per triplet, per angle bin
  std::vector<std::vector<std::int64_t>> cn;      // per pair, atoms with n neighbours, n = 0..
};

// The counts of one frame (positions Cartesian, three an atom; `kind` of
// each atom) on `threads` threads. False, with nothing counted, when the
// largest cut-off exceeds half the cell's smallest width.
bool countFrame(const Request& s, const lattice::Cell& cell, const double* xyz,
                const std::uint16_t* kind, int atoms, int threads, FrameCounts& out);

// The angle in degrees between two vectors (0 for a vector of no length).
double angleOf(const double* u, const double* v);

}  // namespace korb::local
