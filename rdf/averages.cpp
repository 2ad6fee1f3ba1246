/*
 * Turns each frame's pair counts into g(r), the running coordination number, their block errors
 * and the first shell. Averager::add stores one record of counts per frame and one volume; finish
 * then replays them in the same order, since a frame's block depends on the total number of
 * frames. BlockSums gathers the replayed columns per block, and averagesOf works from those sums
 * and the arguments passed with them. All adds must come before finish, and pairs keep the order
 * of pairs_ throughout, which is what ties a column, its exclusion and its table together.
 */
#include "rdf/averages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "shell/first_shell.h"

namespace korb::rdf {

namespace {
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
}

Averager::Averager(int bins, double dr, std::vector<Pair> pairs, std::vector<long long> atoms)
    : bins_(bins),
      dr_(dr),
      pairs_(std::move(pairs)),
      atoms_(std::move(atoms)),
      spill_(std::tmpfile(), &std::fclose) {}

// A frame's record is bins_ numbers for each pair in the order of pairs_, with no header, so
// finish can find it by position alone. The file and the memory fallback share this layout.
void Averager::add(const count::Columns& counts, double volume) {
  // frames() is the length of this list, so volume f must belong to record f of the counts.
  volumes_.push_back(volume);
  for (const Pair& p : pairs_) {
    const std::int64_t* col = counts.column(count::pairColumn(p.a, p.b));
    if (spill_) {
      if (std::fwrite(col, sizeof *col, bins_, spill_.get()) != static_cast<std::size_t>(bins_))
        throw std::runtime_error("cannot write the temporary file of the frames' counts");
    } else {
      counts_.insert(counts_.end(), col, col + bins_);
    }
  }
}

// The values 1 and 3 have mean 2 and squared deviations summing to 2; over B - 1 = 1 and then
// sqrt(2) the error is 1.
double blockError(const std::vector<double>& values) {
  const std::size_t b = values.size();
  if (b < 2) return 0;
  double mean = 0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(b);
  double ss = 0;
  for (double v : values) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / static_cast<double>(b - 1)) / std::sqrt(static_cast<double>(b));
}

namespace {

// Mean over the blocks of the per-frame values, and the standard deviation
// of the B' block means (divisor B' - 1) over sqrt(B'); 0 when B' < 2.
struct BlockStats {
  std::vector<double> sum;   // per block
  std::vector<long long> n;  // frames per block
  explicit BlockStats(int blocks) : sum(blocks, 0.0), n(blocks, 0) {}
  double error() const {
    std::vector<double> means(sum.size());
    // Each block's sum is divided by its own frame count, so blocks of unequal length weigh the
    // same in the error. No block may be empty, or this divides by zero.
    for (std::size_t k = 0; k < sum.size(); ++k) means[k] = sum[k] / n[k];
    return blockError(means);
  }
};

}  // namespace

// The initialisers run in the order the members are declared: running and weighted take their size
// from counts, which must stay declared before them. The cast makes the product of the three sizes
// a std::size_t one, beyond the range of int.
BlockSums::BlockSums(int blocks_, int pairs_, int bins_)
    : blocks(blocks_),
      pairs(pairs_),
      bins(bins_),
      frames(blocks_, 0),
      counts(static_cast<std::size_t>(blocks_) * pairs_ * bins_, 0),
      running(counts.size(), 0),
      weighted(counts.size(), 0.0),
      volume(blocks_, 0.0) {}

void BlockSums::add(long long block, const std::int64_t* const* columns, double v) {
  minVolume = std::min(minVolume, v);
  maxVolume = std::max(maxVolume, v);
  ++frames[block];
  volume[block] += v;
  for (int p = 0; p < pairs; ++p) {
    const std::size_t o = at(block, p);
    std::int64_t run = 0;
    for (int k = 0; k < bins; ++k) {
      const std::int64_t n = columns[p][k];
      // Bins 2, 0, 3 add 2, 2, 5 to the running sums. Summing here in integers keeps the
      // coordination number free of rounding until its final division.
      run += n;
      counts[o + k] += n;
      running[o + k] += run;
      weighted[o + k] += static_cast<double>(n) * v;
    }
  }
}

Averages Averager::finish(int blocks) {
  const long long F = frames();
  if (F == 0) return {};
  // Capping the blocks at the number of frames leaves none empty: 5 blocks asked of 3 frames
  // become 3.
  const int B = static_cast<int>(std::min<long long>(blocks, F));
  const int npairs = static_cast<int>(pairs_.size());
  BlockSums sums(B, npairs, bins_);
  // Going back to the start is also what C requires between writing a stream and reading it.
  if (spill_ && std::fseek(spill_.get(), 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot read back the temporary file of the frames' counts");
  std::vector<std::int64_t> frame(static_cast<std::size_t>(bins_) * npairs);
  std::vector<const std::int64_t*> columns(npairs);
  for (long long f = 0; f < F; ++f) {
    if (spill_) {
      if (std::fread(frame.data(), sizeof frame[0], frame.size(), spill_.get()) != frame.size())
        throw std::runtime_error("cannot read back the temporary file of the frames' counts");
      // The pointers lead into the one buffer that the next read overwrites, so the frame must be
      // added to the sums before then.
      for (int p = 0; p < npairs; ++p)
        columns[p] = frame.data() + static_cast<std::size_t>(p) * bins_;
    } else {
      // With 3 pairs of 100 bins, pair 1 of frame 2 starts at (2 * 3 + 1) * 100 = 700.
      for (int p = 0; p < npairs; ++p)
        columns[p] = counts_.data() + (static_cast<std::size_t>(f) * npairs + p) * bins_;
    }
    // Ten frames in 3 blocks fall as 0-3, 4-6 and 7-9: blocks are contiguous and differ by at most
    // one frame.
    sums.add(blockOf(f, B, F), columns.data(), volumes_[f]);
  }
  return averagesOf(sums, dr_, pairs_, atoms_, excluded_);
}

Averages averagesOf(const BlockSums& sums, double dr_, const std::vector<Pair>& pairs_,
                    const std::vector<long long>& atoms_, const std::vector<double>& excluded) {
  // The ordered pairs g is normalised by: N_a N_b*, less those left out
  // (pairs within one molecule).
  auto pairsOf = [&](std::size_t pi) {
    // Ten like atoms give 10 * 9 = 90 ordered pairs; if they form five two-atom molecules whose
    // inner pairs are left out, 80 remain. A list shorter than the pairs counts as zero for the
    // rest.
    const Pair& p = pairs_[pi];
    const double na = static_cast<double>(atoms_[p.a]);
    const double nb = p.a == p.b ? na - 1 : static_cast<double>(atoms_[p.b]);
    return na * nb - (pi < excluded.size() ? excluded[pi] : 0.0);
  };
  Averages out;
  long long F = 0;
  for (auto n : sums.frames) F += n;
  out.frames = F;
  if (F == 0) return out;
  const int B = sums.blocks, bins_ = sums.bins;
  out.blocks = B;
  // A fixed cell: the volume times the integer sums, the same in any order.
  const bool fixedCell = sums.minVolume == sums.maxVolume;
  double vsum = 0;
  for (double v : sums.volume) vsum += v;
  out.meanVolume = fixedCell ? sums.minVolume : vsum / static_cast<double>(F);
  const std::size_t npairs = pairs_.size();
  std::vector<double> shellVolume(static_cast<std::size_t>(bins_));
  for (int k = 0; k < bins_; ++k) {
    const double kk = k;
    // The bin from k dr to (k + 1) dr: for k = 2 the cubes give 27 - 8 = 19 times the volume of
    // the innermost bin.
    shellVolume[k] = 4.0 * std::numbers::pi / 3.0 *
                     ((kk + 1) * (kk + 1) * (kk + 1) - kk * kk * kk) * dr_ * dr_ * dr_;
  }
  std::vector<PairTable> tables(npairs);
  std::vector<std::vector<double>> pairsCounted(npairs, std::vector<double>(bins_, 0));
  std::vector<std::vector<BlockStats>> gBlocks(npairs,
                                               std::vector<BlockStats>(bins_, BlockStats(B)));
  std::vector<std::vector<BlockStats>> cnBlocks = gBlocks;
  for (PairTable& t : tables) {
    t.g.assign(bins_, 0), t.gErr.assign(bins_, 0), t.cn.assign(bins_, 0), t.cnErr.assign(bins_, 0);
  }
  // Block by block: the block sums of g and cn, and the totals.
  std::vector<std::vector<std::int64_t>> countTotal(npairs, std::vector<std::int64_t>(bins_, 0));
  std::vector<std::vector<std::int64_t>> runningTotal = countTotal;
  std::vector<std::vector<double>> weightedTotal(npairs, std::vector<double>(bins_, 0));
  for (int blk = 0; blk < B; ++blk) {
    for (std::size_t pi = 0; pi < npairs; ++pi) {
      const Pair& p = pairs_[pi];
      const double na = static_cast<double>(atoms_[p.a]);
      const std::size_t o = sums.at(blk, static_cast<int>(pi));
      for (int k = 0; k < bins_; ++k) {
        const double nv = fixedCell ? static_cast<double>(sums.counts[o + k]) * sums.minVolume
                                    : sums.weighted[o + k];
        // The divisor can be zero here when a species has no atoms or no pairs remain.
        // Floating-point division lets that through, and the last loop replaces such results with
        // nan.
        gBlocks[pi][k].sum[blk] = nv / (pairsOf(pi) * shellVolume[k]);
        gBlocks[pi][k].n[blk] = sums.frames[blk];
        cnBlocks[pi][k].sum[blk] = static_cast<double>(sums.running[o + k]) / na;
        cnBlocks[pi][k].n[blk] = sums.frames[blk];
        countTotal[pi][k] += sums.counts[o + k];
        runningTotal[pi][k] += sums.running[o + k];
        weightedTotal[pi][k] += sums.weighted[o + k];
      }
    }
  }
  for (std::size_t pi = 0; pi < npairs; ++pi) {
    const Pair& p = pairs_[pi];
    const double na = static_cast<double>(atoms_[p.a]);
    PairTable& t = tables[pi];
    for (int k = 0; k < bins_; ++k) {
      const double nv = fixedCell ? static_cast<double>(countTotal[pi][k]) * sums.minVolume
                                  : weightedTotal[pi][k];
      // Still a sum over frames; the division by F waits for the last loop, after which g is the
      // plain mean over all frames, not the mean of the block means.
      t.g[k] = nv / (pairsOf(pi) * shellVolume[k]);
      t.cn[k] = static_cast<double>(runningTotal[pi][k]) / na;
      pairsCounted[pi][k] = static_cast<double>(countTotal[pi][k]);
    }
  }
  for (std::size_t pi = 0; pi < npairs; ++pi) {
    const Pair& p = pairs_[pi];
    const double na = static_cast<double>(atoms_[p.a]);
    const double nb = p.a == p.b ? na - 1 : static_cast<double>(atoms_[p.b]);
    PairTable& t = tables[pi];
    // A single atom of a species has no like partner, so its g is nan while its cn is a valid 0.
    const bool gDefined = na > 0 && nb > 0 && pairsOf(pi) > 0, cnDefined = na > 0;
    for (int k = 0; k < bins_; ++k) {
      t.g[k] = gDefined ? t.g[k] / static_cast<double>(F) : kNan;
      t.gErr[k] = gDefined ? gBlocks[pi][k].error() : kNan;
      t.cn[k] = cnDefined ? t.cn[k] / static_cast<double>(F) : kNan;
      t.cnErr[k] = cnDefined ? cnBlocks[pi][k].error() : kNan;
      // Distinct pairs: a like pair was counted in both orders.
      if (p.a == p.b) pairsCounted[pi][k] /= 2;
    }
    // The first shell by the analyzer's rules, with the block errors of g
    // as the noise where they exceed the counts' own.
    if (gDefined && bins_ >= 3) {
      std::vector<double> radii(bins_);
      for (int k = 0; k < bins_; ++k) radii[k] = (k + 0.5) * dr_;
      shell::ShellRows rows;
      rows.r = radii.data();
      rows.g = t.g.data();
      rows.cn = t.cn.data();
      rows.counts = pairsCounted[pi].data();
      rows.err = t.gErr.data();
      rows.n = bins_;
      const shell::ShellResult s = shell::firstShell(rows);
      if (s.kind == shell::ShellResult::Found) {
        // Turns a radius back into its bin by exact comparison, so it must be one of the values in
        // radii, bit for bit. No match gives bins_, and the shell then stays not found.
        auto row = [&](double r) {
          return static_cast<int>(std::find(radii.begin(), radii.end(), r) - radii.begin());
        };
        const int iP = row(s.rPeak), iM = row(s.rMin);
        if (iP < bins_ && iM < bins_) {
          t.shell = {true,    (iP + 0.5) * dr_, t.g[iP],    (iM + 0.5) * dr_,
                     t.g[iM], t.cn[iM],         t.cnErr[iM]};
        }
      }
    }
    out.pairs.push_back(std::move(t));
  }
  return out;
}

}  // namespace korb::rdf
