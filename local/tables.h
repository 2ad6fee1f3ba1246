// Counts of local structure over the frames of a run: bond angles A-B-C
// (B at the vertex) and the number of B neighbours of each A, within
// cut-offs, counted frame by frame on the neighbour lists of
// local/neighbours.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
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

struct Scratch;

// Counts frame after frame, keeping its tables from one to the next (a
// frame's lists are some megabytes: made afresh for each frame, their
// pages cost more than the counting).
class FrameCounter {
 public:
  FrameCounter();
  ~FrameCounter();
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;
  // The counts of one frame (positions Cartesian, three an atom; `kind` of
  // each atom) on `threads` threads. False, with nothing counted, when the
  // largest cut-off exceeds half the cell's smallest width.
  // With `molecule` (each atom's), atoms of one molecule are not each
  // other's neighbours.
  bool count(const Request& s, const lattice::Cell& cell, const double* xyz,
             const std::uint16_t* kind, int atoms, int threads, FrameCounts& out,
             const std::int64_t* molecule = nullptr);

 private:
  std::unique_ptr<Scratch> scratch_;
};

// One frame's counts with a counter of its own.
bool countFrame(const Request& s, const lattice::Cell& cell, const double* xyz,
                const std::uint16_t* kind, int atoms, int threads, FrameCounts& out);

// The angle in degrees between two vectors (0 for a vector of no length).
double angleOf(const double* u, const double* v);

// The bins of angles between vectors, found from the cosine (no arc
// cosine a pair): bin k holds the angles from k to k + 1 bin widths (the
// last one 180 degrees as well), decided by the cosines of the bins' edges.
// A table over the cosine gives the first bin to look at.
class AngleBins {
 public:
  explicit AngleBins(int bins);
  // The bin of the angle between the unit vectors u and v.
  int of(const double* u, const double* v) const {
    const double c = std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0);
    // The cosine's place in the table, from c = 1 down; its first bin is
    // that of the place's largest cosine, no later than the angle's own.
    int bin = first_[static_cast<std::size_t>((1.0 - c) * kScale)];
    while (bin + 1 < bins_ && c <= edge_[static_cast<std::size_t>(bin) + 1]) ++bin;
    return bin;
  }

 private:
  static constexpr int kPlaces = 1 << 15;
  static constexpr double kScale = kPlaces / 2.0 * (1 - 1e-12);
  int bins_;
  std::vector<double> edge_;         // cos of each bin's lower edge
  std::vector<std::int32_t> first_;  // per place of the table
};

}  // namespace korb::local
