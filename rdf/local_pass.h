// korb-rdf's local structure: bond-angle distributions (--angles) and
// coordination distributions (--cn-dist), counted over the same frames in
// a second pass, once the first pass has found the first shells whose
// minima are the default cut-offs.
#pragma once

#include <string>
#include <vector>

#include "base/huge_allocator.h"
#include "rdf/compute.h"

namespace korb::rdf {

struct CutOff {
  std::string pair;    // "K-Cl" as the cut-off is known
  double r = 0;        // Å; neighbours strictly closer count
  bool given = false;  // --cut; else the pair's first-shell minimum
};

struct AngleTable {
  std::string label;  // "Cl-K-Cl"
  CutOff ba, bc;
  long long triplets = 0;      // over every frame
  std::vector<double> p, err;  // per angle bin
};

struct CnTable {
  std::string label;  // "K-Cl"
  CutOff cut;
  long long centres = 0;          // atoms counted over every frame
  std::vector<double> frac, err;  // n = 0, 1, ...
  double mean = 0, meanErr = 0;
};

struct LocalTables {
  int bins = 180;
  std::vector<AngleTable> angles;
  std::vector<CnTable> cn;
};

// The frames of the first pass, kept while they fit kMostKeptBytes (a run
// of small frames then costs no second reading); `complete` false once
// they did not, and none are kept. Their numbers lie in a few large
// arrays (on huge pages), not in a vector a frame: a hundred frames of
// small pages each took more to fault in than to count.
class KeptFrames {
 public:
  static constexpr std::size_t kMostKeptBytes = std::size_t{512} << 20;
  void keep(const traj::Frame& f, const FrameInfo& info);
  bool complete() const { return complete_; }
  std::size_t size() const { return frames_.size(); }
  // Frame k: its cell, positions, kinds and molecules (null without), atoms.
  struct View {
    const lattice::Cell* cell;
    const double* xyz;
    const std::uint16_t* kind;
    const std::int64_t* molecule;
    int atoms;
    const FrameInfo* info;
  };
  View at(std::size_t k) const;

 private:
  struct Kept {
    lattice::Cell cell;
    FrameInfo info;
    std::size_t first;  // its first atom in the arrays
    int atoms;
  };
  std::vector<Kept> frames_;
  std::vector<double, HugeAllocator<double>> xyz_;
  std::vector<std::uint16_t> kind_;
  std::vector<std::int64_t> molecule_;
  std::size_t bytes_ = 0;
  bool complete_ = true;
};

// The second pass, over the kept frames when given (complete), else over
// the trajectory read again. Throws UsageError for a species the
// trajectory lacks, InputError for a cut-off that cannot be had (no
// first-shell minimum, or more than half a frame's smallest width) or
// frames that changed since the first pass, traj::ReadError.
LocalTables localStructure(const Options& o, const Computed& c, const KeptFrames* kept = nullptr);

std::string anglesText(const Computed& c, const Options& o, const LocalTables& t);
std::string cnDistText(const Computed& c, const Options& o, const LocalTables& t);

}  // namespace korb::rdf
