// What korb-rdf computes from the counts of the frames: g(r), the running
// coordination number, their block errors and the first shell of each pair.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "count/count.h"

namespace korb::rdf {

// A pair of species (indices into the species list): b around a.
struct Pair {
  int a = 0, b = 0;
  std::string label;  // "K-Cl"
};

struct Shell {
  bool found = false;  // false: every field is nan
  double rPeak = 0, gPeak = 0, rMin = 0, gMin = 0, cn = 0, cnErr = 0;
};

struct PairTable {
  std::vector<double> g, gErr, cn, cnErr;  // one per bin
  Shell shell;
};

struct Averages {
  long long frames = 0;  // F
  int blocks = 0;        // B' = min(B, F)
  double meanVolume = 0;
  std::vector<PairTable> pairs;
};

// The sums over the frames of each block that the averages are made of.
// The counts and the running counts are integers, so that they add up to the
// same numbers in any order (frames spread over processes included). The
// volume-weighted counts are needed only when the cell changes from frame to
// frame; those doubles depend on the order of the additions.
struct BlockSums {
  int blocks = 0, pairs = 0, bins = 0;
  std::vector<std::int64_t> frames;   // [block]
  std::vector<std::int64_t> counts;   // [block][pair][bin]: sum of n
  std::vector<std::int64_t> running;  // [block][pair][bin]: sum of n summed up to the bin
  std::vector<double> weighted;       // [block][pair][bin]: sum of n V_f
  std::vector<double> volume;         // [block]: sum of V_f
  // Over the frames added (equal: a fixed cell); +inf and -inf before any.
  double minVolume = std::numeric_limits<double>::infinity();
  double maxVolume = -std::numeric_limits<double>::infinity();
  BlockSums() = default;
  BlockSums(int blocks_, int pairs_, int bins_);
  // One frame's counts (`columns[p]` the bins of pair p) in block `block`.
  void add(long long block, const std::int64_t* const* columns, double volume);
  std::size_t at(long long block, int pair) const {
    return (static_cast<std::size_t>(block) * pairs + pair) * bins;
  }
};

// g(r), cn(r), their errors and the first shells from the block sums (every
// block holding at least one frame).
Averages averagesOf(const BlockSums& s, double dr, const std::vector<Pair>& pairs,
                    const std::vector<long long>& atoms, const std::vector<double>& excluded = {});

// Collects the counts frame by frame and averages them at the end. The
// blocks are known only once the number of frames is, so it keeps, per
// frame used, the counts of the pairs asked for and the volume (K 8-byte
// numbers a pair and frame): in a temporary file, so that memory does not
// grow with the trajectory (in memory where no temporary file can be made).
class Averager {
 public:
  Averager(int bins, double dr, std::vector<Pair> pairs, std::vector<long long> atoms);
  // One frame: the engine's columns (every image, ordered pairs) and V_f.
  void add(const count::Columns& counts, double volume);
  long long frames() const { return static_cast<long long>(volumes_.size()); }
  Averages finish(int blocks);
  // Ordered pairs of each pair left out of the count in every frame (pairs
  // within one molecule): g is normalised by the pairs that remain.
  void leaveOut(std::vector<double> excluded) { excluded_ = std::move(excluded); }

 private:
  std::vector<double> excluded_;
  int bins_;
  double dr_;
  std::vector<Pair> pairs_;
  std::vector<long long> atoms_;  // per species
  std::vector<double> volumes_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spill_;
  std::vector<std::int64_t> counts_;  // without spill_: [frame][pair][bin]
};

// The error of a mean from its blocks' values: their standard deviation
// (divisor B - 1) over the square root of their number B; 0 for B < 2.
double blockError(const std::vector<double>& values);

// The block of used frame i (from 0) of F in B' blocks: floor(i B' / F).
inline long long blockOf(long long i, long long blocks, long long frames) {
  return i * blocks / frames;
}

}  // namespace korb::rdf
