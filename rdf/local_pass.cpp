/*
 * Counts bond angles and neighbour numbers around atoms and formats both as text tables. Frames
 * reach localStructure either from KeptFrames, which holds them in shared arrays up to a byte
 * limit, or by reading the files again. localStructure needs a finished Computed, since the pairs,
 * first-shell minima, frame count and block count come from it. It resolves each requested item to
 * species and cut-offs, adds the frames' counts to one histogram per block, and normalises last.
 * anglesText and cnDistText print the resulting LocalTables.
 */
#include "rdf/local_pass.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "base/team.h"
#include "local/neighbours.h"
#include "local/tables.h"
#include "rdf/fmt.h"
#include "rdf/molecules.h"
#include "rdf/writers.h"

namespace korb::rdf {

namespace {

int speciesIndex(const Computed& c, const std::string& opt, const std::string& item,
                 const std::string& name) {
  for (std::size_t k = 0; k < c.species.size(); ++k)
    if (c.species[k] == name) return static_cast<int>(k);
  std::string known;
  for (std::size_t k = 0; k < c.species.size(); ++k) known += (k ? ", " : "") + c.species[k];
  throw UsageError(opt + ": " + item + ": the trajectory has no species " + name + " (it has " +
                   known + ")");
}

// The cut-off between species x and y: --cut in either order, else the
// upper edge of the row of the pair's first-shell minimum (so that the
// neighbours counted are those the running coordination number holds
// there).
CutOff cutOf(const Options& o, const Computed& c, const std::string& opt, const std::string& item,
             const std::string& x, const std::string& y) {
  // The first matching --cut wins, and the result carries the pair as it was given, so K-Cl also
  // answers a request for Cl-K.
  for (const auto& [pair, r] : o.cuts)
    if (pair == x + "-" + y || pair == y + "-" + x) return {pair, r, true};
  for (std::size_t k = 0; k < c.pairs.size(); ++k) {
    const Pair& p = c.pairs[k];
    if ((c.species[p.a] == x && c.species[p.b] == y) ||
        (c.species[p.a] == y && c.species[p.b] == x)) {
      const Shell& s = c.averages.pairs[k].shell;
      // rMin is taken as a row's centre, so half a row is added: with dr 0.02 a minimum at 3.15
      // cuts at 3.16.
      if (s.found) return {p.label, s.rMin + 0.5 * o.dr, false};
      throw InputError(opt + " " + item + ": " + p.label +
                       " has no first-shell minimum to cut at (shell.dat); give --cut " + x + "-" +
                       y + "=R");
    }
  }
  throw InputError(opt + " " + item + ": " + x + "-" + y +
                   " is not among the pairs counted (--pairs); give --cut " + x + "-" + y + "=R");
}

}  // namespace

// Once the limit is passed, later calls return at once and complete() stays false, so
// localStructure reads the files again.
void KeptFrames::keep(const traj::Frame& f, const FrameInfo& info) {
  if (!complete_) return;
  // Added up before anything is copied, so the frame that would pass the limit is not stored.
  bytes_ += f.xyz.size() * sizeof(double) + f.kind.size() * sizeof(std::uint16_t) +
            f.molecule.size() * sizeof(std::int64_t) + 256;
  if (bytes_ > kMostKeptBytes) {
    complete_ = false;
    frames_ = {};
    xyz_ = {};
    kind_ = {};
    molecule_ = {};
    return;
  }
  // Counted in atoms, so positions start at three times this value: after frames of 100 and 50
  // atoms the third has first 150 and its xyz begins at 450.
  const std::size_t first = kind_.size();
  frames_.push_back({f.cell, info, first, static_cast<int>(f.atoms())});
  xyz_.insert(xyz_.end(), f.xyz.begin(), f.xyz.end());
  kind_.insert(kind_.end(), f.kind.begin(), f.kind.end());
  if (!f.molecule.empty()) {
    // Fills the places of earlier frames that had no molecules with zeros, so that one offset
    // serves kind_ and molecule_ alike.
    molecule_.resize(first);
    molecule_.insert(molecule_.end(), f.molecule.begin(), f.molecule.end());
  }
}

// The view points into the arrays, and a later keep may move them, so take views after the last
// frame is kept; k must be below size().
KeptFrames::View KeptFrames::at(std::size_t k) const {
  const Kept& f = frames_[k];
  return {&f.cell,
          xyz_.data() + 3 * f.first,
          kind_.data() + f.first,
          molecule_.size() >= f.first + static_cast<std::size_t>(f.atoms)
              ? molecule_.data() + f.first
              : nullptr,
          f.atoms,
          &f.info};
}

LocalTables localStructure(const Options& o, const Computed& c, const KeptFrames* kept) {
  LocalTables out;
  // Rounded to a whole number of bins, so the true width is 180 / bins, not dtheta: 0.7 gives 257
  // bins of about 0.7004 degrees.
  out.bins = static_cast<int>(std::lround(180.0 / o.dtheta));
  local::Request req;
  req.angleBins = out.bins;
  for (const std::string& item : o.angles) {
    const std::vector<std::string> n = splitAt(item, '-');
    const int a = speciesIndex(c, "--angles", item, n[0]);
    const int b = speciesIndex(c, "--angles", item, n[1]);
    const int cc = speciesIndex(c, "--angles", item, n[2]);
    AngleTable t;
    t.label = item;
    // Both cut-offs are measured from the middle species, the vertex of the angle; in Cl-K-Cl both
    // are the K-Cl cut-off.
    t.ba = cutOf(o, c, "--angles", item, n[1], n[0]);
    t.bc = cutOf(o, c, "--angles", item, n[1], n[2]);
    req.triplets.push_back({a, b, cc, t.ba.r, t.bc.r});
    out.angles.push_back(std::move(t));
  }
  for (const std::string& item : o.cnDist) {
    const std::vector<std::string> n = splitAt(item, '-');
    const int a = speciesIndex(c, "--cn-dist", item, n[0]);
    const int b = speciesIndex(c, "--cn-dist", item, n[1]);
    CnTable t;
    t.label = item;
    t.cut = cutOf(o, c, "--cn-dist", item, n[0], n[1]);
    req.pairs.push_back({a, b, t.cut.r});
    out.cn.push_back(std::move(t));
  }

  // Block sums, blocks as the first pass made them.
  const long long F = c.loop.used;
  const int B = std::max(1, c.averages.blocks);
  const std::size_t nt = req.triplets.size(), np = req.pairs.size();
  std::vector<std::vector<std::vector<std::int64_t>>> angles(
      nt, std::vector<std::vector<std::int64_t>>(B, std::vector<std::int64_t>(out.bins, 0)));
  // Indexed by pair, block and neighbour number n; the last level starts empty because the largest
  // n is not known beforehand, and countBatch lengthens it.
  std::vector<std::vector<std::vector<std::int64_t>>> cn(np,
                                                         std::vector<std::vector<std::int64_t>>(B));
  long long index = 0;
  // Frames are counted a batch at a time, one frame a thread, each with a
  // counter of its own (a frame split over threads waited on the slowest
  // share and on the lists made between the shares); the sums are whole
  // numbers, the same in any order. The reading goes on meanwhile.
  const int workers = std::max(1, o.threads);
  struct Slot {
    traj::Frame own;  // a frame read again is copied here
    KeptFrames::View frame{};
    FrameInfo info;
    long long index = 0;
    local::FrameCounts counts;
    bool ok = true;
  };
  // Sized once and not resized later, since take stores pointers into its slots.
  std::vector<Slot> batch(static_cast<std::size_t>(workers));
  std::vector<std::unique_ptr<local::FrameCounter>> counters;
  for (int w = 0; w < workers; ++w) counters.push_back(std::make_unique<local::FrameCounter>());
  int filled = 0;
  // Counts the filled slots in parallel, then adds them up on the calling thread. Worker w writes
  // just slot w and counter w, so the counting needs no lock.
  auto countBatch = [&] {
    team::run(filled, [&](int w) {
      Slot& sl = batch[static_cast<std::size_t>(w)];
      sl.ok = counters[static_cast<std::size_t>(w)]->count(
          req, *sl.frame.cell, sl.frame.xyz, sl.frame.kind, sl.frame.atoms, 1, sl.counts,
          o.excludeMolecule ? sl.frame.molecule : nullptr);
    });
    // Walking the slots in order reports the earliest refused frame of the batch, whichever thread
    // finished first.
    for (int w = 0; w < filled; ++w) {
      const Slot& sl = batch[static_cast<std::size_t>(w)];
      if (!sl.ok) {
        std::string why = sl.info.file;
        why += ": frame ";
        why += std::to_string(sl.info.inFile);
        why += ": the cut-off ";
        why += fmt("%.6f", req.mostCut());
        why += " A exceeds half the cell's smallest width (";
        why += fmt("%.6f", local::NeighbourSearch::mostCut(*sl.frame.cell));
        why += " A): a neighbour could be met in two images";
        throw InputError(why);
      }
      // The block follows from the frame's place among all F used frames, not from the batch, so
      // the number of threads does not change the blocks.
      const auto block = static_cast<std::size_t>(blockOf(sl.index, B, F));
      for (std::size_t k = 0; k < nt; ++k)
        for (int bin = 0; bin < out.bins; ++bin) angles[k][block][bin] += sl.counts.angles[k][bin];
      for (std::size_t k = 0; k < np; ++k) {
        auto& h = cn[k][block];
        // A frame may reach a higher n than the block has seen: {1, 2} plus {0, 1, 3} becomes {1,
        // 3, 3}.
        if (h.size() < sl.counts.cn[k].size()) h.resize(sl.counts.cn[k].size(), 0);
        for (std::size_t n = 0; n < sl.counts.cn[k].size(); ++n) h[n] += sl.counts.cn[k][n];
      }
    }
    filled = 0;
  };
  // Hands out the next free slot. The caller must run countBatch as soon as filled reaches
  // workers, or the following call would index past the end of the batch.
  auto next = [&](const FrameInfo& info) -> Slot& {
    if (index >= F)
      throw InputError(info.file +
                       ": the trajectory holds more frames than when it was first read");
    Slot& sl = batch[static_cast<std::size_t>(filled++)];
    sl.info = info;
    sl.index = index++;
    return sl;
  };
  auto take = [&](const traj::Frame& f, const FrameInfo& info) {
    Slot& sl = next(info);
    // The batch is counted after later callbacks may have overwritten centreFrame, so the slot
    // needs its own copy. The view is set afterwards, as the assignment may move the arrays.
    sl.own = f;
    sl.frame = {&sl.own.cell,
                sl.own.xyz.data(),
                sl.own.kind.data(),
                sl.own.molecule.empty() ? nullptr : sl.own.molecule.data(),
                static_cast<int>(sl.own.atoms()),
                &sl.info};
    if (filled == workers) countBatch();
  };
  if (kept && kept->complete()) {
    for (std::size_t k = 0; k < kept->size(); ++k) {
      const KeptFrames::View v = kept->at(k);
      next(*v.info).frame = v;
      if (filled == workers) countBatch();
    }
  } else {
    Trajectory t = Trajectory::ofFiles(o.files, o.format, o.open);
    MoleculeCentres centres(o);
    traj::Frame centreFrame;
    FrameInfo centreInfo;
    forEachFrame(t, {o.first, o.last, o.every}, [&](const traj::Frame& f, const FrameInfo& info) {
      if (!o.com) return take(f, info);
      centres.centres(f, info, centreFrame, centreInfo);
      take(centreFrame, centreInfo);
    });
  }
  if (filled > 0) countBatch();
  if (index != F)
    throw InputError(o.files.front() +
                     ": the trajectory holds fewer frames than when it was "
                     "first read");

  // Angles: a probability density over the angle (or, sin-weighted, per
  // unit solid angle), pooled over the frames; errors from the blocks'
  // own densities.
  const double dtheta = 180.0 / out.bins;
  // Turns counts into a density whose sum times dtheta is 1: counts 1 and 3 in two 90 degree bins
  // give 1/360 and 3/360. Returns false, with p all zeros, when nothing was counted.
  auto density = [&](const std::vector<std::int64_t>& counts, std::vector<double>& p) {
    p.assign(out.bins, 0.0);
    double sum = 0;
    for (int k = 0; k < out.bins; ++k) {
      double v = static_cast<double>(counts[k]);
      // The bin's centre lies strictly between 0 and 180 degrees, so the sine is above 0 and the
      // division holds even in the end bins.
      if (o.sinWeighted) v /= std::sin((k + 0.5) * dtheta * std::numbers::pi / 180.0);
      p[k] = v;
      sum += v;
    }
    if (sum > 0)
      for (double& v : p) v /= sum * dtheta;
    return sum > 0;
  };
  for (std::size_t k = 0; k < nt; ++k) {
    AngleTable& a = out.angles[k];
    std::vector<std::int64_t> total(out.bins, 0);
    std::vector<std::vector<double>> perBlock;
    for (int b = 0; b < B; ++b) {
      for (int bin = 0; bin < out.bins; ++bin) total[bin] += angles[k][b][bin];
      std::vector<double> p;
      // A block without angles is left out of the error instead of entering it as zeros.
      if (density(angles[k][b], p)) perBlock.push_back(std::move(p));
    }
    for (std::int64_t v : total) a.triplets += v;
    density(total, a.p);
    a.err.assign(out.bins, 0.0);
    for (int bin = 0; bin < out.bins; ++bin) {
      std::vector<double> v;
      for (const auto& p : perBlock) v.push_back(p[bin]);
      a.err[bin] = blockError(v);
    }
  }
  for (std::size_t k = 0; k < np; ++k) {
    CnTable& t2 = out.cn[k];
    std::size_t most = 0;
    for (const auto& h : cn[k]) most = std::max(most, h.size());
    std::vector<std::int64_t> total(most, 0);
    std::vector<std::vector<double>> fracs;
    std::vector<double> means;
    for (const auto& h : cn[k]) {
      long long centres = 0, sum = 0;
      for (std::size_t n = 0; n < h.size(); ++n) {
        total[n] += h[n];
        centres += h[n];
        sum += static_cast<long long>(n) * h[n];
      }
      if (centres == 0) continue;
      std::vector<double> f(most, 0.0);
      // For {1, 2, 1} there are 4 centres and 4 neighbours, so the fractions are 0.25, 0.5, 0.25
      // and the mean is 1.
      for (std::size_t n = 0; n < h.size(); ++n) f[n] = static_cast<double>(h[n]) / centres;
      fracs.push_back(std::move(f));
      means.push_back(static_cast<double>(sum) / centres);
    }
    long long sum = 0;
    for (std::size_t n = 0; n < most; ++n) {
      t2.centres += total[n];
      sum += static_cast<long long>(n) * total[n];
    }
    t2.frac.assign(most, 0.0);
    t2.err.assign(most, 0.0);
    for (std::size_t n = 0; n < most; ++n) {
      if (t2.centres > 0) t2.frac[n] = static_cast<double>(total[n]) / t2.centres;
      std::vector<double> v;
      for (const auto& f : fracs) v.push_back(f[n]);
      t2.err[n] = blockError(v);
    }
    // Pooled over all atoms, so blocks with more centres weigh more; the block means serve only
    // for the error.
    t2.mean = t2.centres > 0 ? static_cast<double>(sum) / t2.centres : 0;
    t2.meanErr = blockError(means);
  }
  return out;
}

namespace {

std::string cutText(const CutOff& cut) {
  std::string s = cut.pair;
  s += ' ';
  s += fmt("%.6f", cut.r);
  s += cut.given ? " A (--cut)" : " A (first-shell minimum, upper edge of its bin)";
  return s;
}

}  // namespace

// The column names and the rows go through t.angles in the same order, so the two loops must
// change together.
std::string anglesText(const Computed& c, const Options& o, const LocalTables& t) {
  std::string s = "# theta";
  for (const AngleTable& a : t.angles) s += " P(" + a.label + ") err(" + a.label + ")";
  s += "\n";
  s += headerText(c, o, "bond-angle distributions");
  s += "# A-B-C: the angle at each B atom between its A and C neighbours closer than the "
       "cut-offs; with A = C each pair of two neighbours once\n";
  for (const AngleTable& a : t.angles) {
    s += "# " + a.label + ": cut-offs " + cutText(a.ba) + ", " + cutText(a.bc) + "; ";
    s += std::to_string(a.triplets);
    s += " angles\n";
  }
  s += "# dtheta: ";
  s += fmt("%.6f", 180.0 / t.bins);
  s += " degrees, bins: ";
  s += std::to_string(t.bins);
  s += "; theta is the bin's centre\n";
  s += o.sinWeighted ? "# P: per unit solid angle (the density over the angle divided by sin "
                       "theta), scaled so that the sum of P dtheta is 1 (1/degree)\n"
                     : "# P: probability density over the angle (1/degree): the sum of P "
                       "dtheta is 1\n";
  const double dtheta = 180.0 / t.bins;
  for (int k = 0; k < t.bins; ++k) {
    s += fmt("%.6f", (k + 0.5) * dtheta);
    for (const AngleTable& a : t.angles) {
      s += ' ';
      s += fmt("%.8e", a.p[k]);
      s += ' ';
      s += fmt("%.8e", a.err[k]);
    }
    s += "\n";
  }
  return s;
}

std::string cnDistText(const Computed& c, const Options& o, const LocalTables& t) {
  std::string s = "# n";
  for (const CnTable& d : t.cn) s += " frac(" + d.label + ") err(" + d.label + ")";
  s += "\n";
  s += headerText(c, o, "coordination distributions");
  s += "# A-B: the fraction of A atoms with n B neighbours closer than the cut-off\n";
  std::size_t rows = 0;
  for (const CnTable& d : t.cn) {
    s += "# " + d.label + ": cut-off " + cutText(d.cut) + "; mean n ";
    s += fmt("%.6f", d.mean);
    s += " +- ";
    s += fmt("%.6f", d.meanErr);
    s += " (the running coordination number there)\n";
    rows = std::max(rows, d.frac.size());
  }
  for (std::size_t n = 0; n < rows; ++n) {
    s += std::to_string(n);
    for (const CnTable& d : t.cn) {
      // Tables can end at different n; a shorter one is filled with zeros so that each row has the
      // same number of columns.
      const double f = n < d.frac.size() ? d.frac[n] : 0.0;
      const double e = n < d.err.size() ? d.err[n] : 0.0;
      s += ' ';
      s += fmt("%.8e", f);
      s += ' ';
      s += fmt("%.8e", e);
    }
    s += "\n";
  }
  return s;
}

}  // namespace korb::rdf
