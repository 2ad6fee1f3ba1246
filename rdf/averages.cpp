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

void Averager::add(const count::Columns& counts, double volume) {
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

namespace {

// Mean over the blocks of the per-frame values, and the standard deviation
// of the B' block means (divisor B' - 1) over sqrt(B'); 0 when B' < 2.
struct BlockStats {
  std::vector<double> sum;   // per block
  std::vector<long long> n;  // frames per block
  explicit BlockStats(int blocks) : sum(blocks, 0.0), n(blocks, 0) {}
  double error() const {
    const int b = static_cast<int>(sum.size());
    if (b < 2) return 0;
    double mean = 0;
    for (int k = 0; k < b; ++k) mean += sum[k] / n[k];
    mean /= b;
    double ss = 0;
    for (int k = 0; k < b; ++k) ss += (sum[k] / n[k] - mean) * (sum[k] / n[k] - mean);
    return std::sqrt(ss / (b - 1)) / std::sqrt(static_cast<double>(b));
  }
};

}  // namespace

Averages Averager::finish(int blocks) {
  Averages out;
  const long long F = frames();
  out.frames = F;
  if (F == 0) return out;
  const int B = static_cast<int>(std::min<long long>(blocks, F));
  out.blocks = B;
  double vsum = 0;
  for (double v : volumes_) vsum += v;
  out.meanVolume = vsum / static_cast<double>(F);
  const std::size_t npairs = pairs_.size();
  std::vector<double> shellVolume(static_cast<std::size_t>(bins_));
  for (int k = 0; k < bins_; ++k) {
    const double kk = k;
    shellVolume[k] = 4.0 * std::numbers::pi / 3.0 *
                     ((kk + 1) * (kk + 1) * (kk + 1) - kk * kk * kk) * dr_ * dr_ * dr_;
  }
  // One pass over the frames, in order: sums and block sums of g and cn.
  std::vector<PairTable> tables(npairs);
  std::vector<std::vector<double>> pairsCounted(npairs, std::vector<double>(bins_, 0));
  std::vector<std::vector<BlockStats>> gBlocks(npairs,
                                               std::vector<BlockStats>(bins_, BlockStats(B)));
  std::vector<std::vector<BlockStats>> cnBlocks = gBlocks;
  for (PairTable& t : tables) {
    t.g.assign(bins_, 0), t.gErr.assign(bins_, 0), t.cn.assign(bins_, 0), t.cnErr.assign(bins_, 0);
  }
  if (spill_ && std::fseek(spill_.get(), 0, SEEK_SET) != 0)
    throw std::runtime_error("cannot read back the temporary file of the frames' counts");
  std::vector<std::int64_t> frame(static_cast<std::size_t>(bins_));
  for (long long f = 0; f < F; ++f) {
    const long long blk = blockOf(f, B, F);
    for (std::size_t pi = 0; pi < npairs; ++pi) {
      const Pair& p = pairs_[pi];
      const double na = static_cast<double>(atoms_[p.a]);
      const double nb = p.a == p.b ? na - 1 : static_cast<double>(atoms_[p.b]);
      const std::int64_t* n = nullptr;
      if (spill_) {
        if (std::fread(frame.data(), sizeof frame[0], bins_, spill_.get()) !=
            static_cast<std::size_t>(bins_))
          throw std::runtime_error("cannot read back the temporary file of the frames' counts");
        n = frame.data();
      } else {
        n = counts_.data() + (static_cast<std::size_t>(f) * npairs + pi) * bins_;
      }
      PairTable& t = tables[pi];
      double running = 0;
      for (int k = 0; k < bins_; ++k) {
        running += static_cast<double>(n[k]);
        const double g = static_cast<double>(n[k]) * volumes_[f] / (na * nb * shellVolume[k]);
        const double cn = running / na;
        t.g[k] += g;
        t.cn[k] += cn;
        gBlocks[pi][k].sum[blk] += g, ++gBlocks[pi][k].n[blk];
        cnBlocks[pi][k].sum[blk] += cn, ++cnBlocks[pi][k].n[blk];
        pairsCounted[pi][k] += static_cast<double>(n[k]);
      }
    }
  }
  for (std::size_t pi = 0; pi < npairs; ++pi) {
    const Pair& p = pairs_[pi];
    const double na = static_cast<double>(atoms_[p.a]);
    const double nb = p.a == p.b ? na - 1 : static_cast<double>(atoms_[p.b]);
    PairTable& t = tables[pi];
    const bool gDefined = na > 0 && nb > 0, cnDefined = na > 0;
    for (int k = 0; k < bins_; ++k) {
      t.g[k] = gDefined ? t.g[k] / static_cast<double>(F) : kNan;
      t.gErr[k] = gDefined ? gBlocks[pi][k].error() : kNan;
      t.cn[k] = cnDefined ? t.cn[k] / static_cast<double>(F) : kNan;
      t.cnErr[k] = cnDefined ? cnBlocks[pi][k].error() : kNan;
      // Distinct pairs: a like pair was counted in both orders.
      if (p.a == p.b) pairsCounted[pi][k] /= 2;
    }
    // The first shell by the analyzer's rules, whose widths are in nm.
    if (gDefined && bins_ >= 3) {
      std::vector<double> rNm(bins_);
      for (int k = 0; k < bins_; ++k) rNm[k] = (k + 0.5) * dr_ / 10.0;
      shell::ShellRows rows;
      rows.r = rNm.data();
      rows.g = t.g.data();
      rows.cn = t.cn.data();
      rows.counts = pairsCounted[pi].data();
      rows.n = bins_;
      const shell::ShellResult s = shell::firstShell(rows);
      if (s.kind == shell::ShellResult::Found) {
        auto row = [&](double r) {
          return static_cast<int>(std::find(rNm.begin(), rNm.end(), r) - rNm.begin());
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
