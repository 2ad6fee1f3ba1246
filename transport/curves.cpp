/*
 * Turns the stored atom series into displacement and velocity correlation curves, one set per run,
 * in a single pass over the atoms. Threads take interleaved atoms and add them into partial sums
 * of their own; these are merged into the first thread's, then turned into curves averaged over
 * each species' atoms. The calling thread works out the pair, charge and current curves from the
 * per-frame sums, which need no pass over atoms.
 */
#include "transport/curves.h"

#include <algorithm>
#include <memory>

#include "base/team.h"
#include "transport/msd.h"

namespace korb::transport {

namespace {

// What one thread adds up over its atoms: per run and species, the sums of
// the MSD and of the velocity autocorrelation.
struct Partial {
  // Each thread has its own plan for a run, so no plan is called by two threads at once.
  std::vector<std::unique_ptr<MsdFft>> plans;       // per run
  std::vector<std::vector<MsdFft::Sum>> msd, vacf;  // [run][species]
};

// vacf stays empty without velocities, so each use of it has to test the same flag.
Partial partialFor(const std::vector<Run>& runs, int species, bool velocities) {
  Partial p;
  for (const Run& r : runs) {
    p.plans.push_back(std::make_unique<MsdFft>(r.frames));
    p.msd.emplace_back(static_cast<std::size_t>(species), p.plans.back()->sum(r.maxLag));
    if (velocities)
      p.vacf.emplace_back(static_cast<std::size_t>(species), p.plans.back()->sum(r.maxLag));
  }
  return p;
}

// A run's piece of per-frame triples (collective sums, charge sums):
// frames [from, from + frames) of column `column` of rows `width` wide.
std::vector<double> piece(const std::vector<double>& rows, std::size_t width, std::size_t column,
                          const Run& r) {
  // The input is indexed from the trajectory's first frame, the output from the run's. With two
  // species the rows are 6 wide, so species 1 (column 3) in frame 10 is read from 63 to 65.
  std::vector<double> out(3 * static_cast<std::size_t>(r.frames));
  for (int k = 0; k < r.frames; ++k)
    for (int a = 0; a < 3; ++a)
      out[3 * static_cast<std::size_t>(k) + a] =
          rows[static_cast<std::size_t>(r.from + k) * width + column + a];
  return out;
}

}  // namespace

std::vector<Curves> curvesOf(const Motion& m, const std::vector<Run>& runs, int threads) {
  const int ns = static_cast<int>(m.species.size());
  const int workers = std::max(1, threads);
  std::vector<Partial> parts;
  for (int w = 0; w < workers; ++w) parts.push_back(partialFor(runs, ns, m.velocities));

  // The atoms, a block at a time; read in place where the frames are in
  // memory in one piece (atom i's series then strided by a frame).
  const SeriesStore& store = *m.store;
  const std::size_t width = static_cast<std::size_t>(store.width());
  const double* whole = store.inOnePiece();
  // stride leads from one frame of an atom to its next, length from one atom to the next. With
  // 1000 atoms, 200 frames and width 6 they are 6000 and 6 in place, but 6 and 1200 in a gathered
  // block.
  const std::size_t stride = whole ? width * static_cast<std::size_t>(m.atoms) : width;
  const std::size_t length = whole ? width : static_cast<std::size_t>(m.frames) * width;
  const int perBlock = whole ? m.atoms : store.atomsPerBlock();
  std::vector<double> block;
  for (int first = 0; first < m.atoms; first += perBlock) {
    const int count = std::min(perBlock, m.atoms - first);
    if (!whole) store.gather(first, count, block);
    const double* base = whole ? whole : block.data();
    team::run(workers, [&](int w) {
      Partial& p = parts[static_cast<std::size_t>(w)];
      // Worker w takes atoms w, w + workers and so on: each atom is added once, and since only
      // parts[w] is written no lock is needed.
      for (int i = w; i < count; i += workers) {
        const double* series = base + static_cast<std::size_t>(i) * length;
        const int s = m.kind[static_cast<std::size_t>(first + i)];
        for (std::size_t r = 0; r < runs.size(); ++r) {
          const double* from = series + static_cast<std::size_t>(runs[r].from) * stride;
          p.plans[r]->addPositions(from, stride, p.msd[r][s]);
          if (m.velocities) p.plans[r]->addVectors(from + 3, stride, p.vacf[r][s]);
        }
      }
    });
  }
  for (std::size_t w = 1; w < parts.size(); ++w)
    for (std::size_t r = 0; r < runs.size(); ++r)
      for (int s = 0; s < ns; ++s) {
        parts[0].msd[r][s] += parts[w].msd[r][s];
        if (m.velocities) parts[0].vacf[r][s] += parts[w].vacf[r][s];
      }

  std::vector<Curves> out(runs.size());
  Partial& p = parts[0];
  for (std::size_t r = 0; r < runs.size(); ++r) {
    Curves& c = out[r];
    MsdFft& fft = *p.plans[r];
    const int lags = runs[r].maxLag + 1;
    for (int s = 0; s < ns; ++s) {
      // A species without atoms divides by 1, not by 0.
      const double atoms = static_cast<double>(std::max(1LL, m.count[s]));
      c.msd.push_back(fft.msdOf(p.msd[r][s]));
      for (double& v : c.msd.back()) v /= atoms;
      if (m.velocities) {
        c.vacf.push_back(fft.correlationOf(p.vacf[r][s]));
        for (double& v : c.vacf.back()) v /= atoms;
      }
    }
    // The collective terms: the species' summed displacements, pair by pair.
    if (ns <= kMostSpeciesForPairs) {
      std::vector<std::vector<double>> sums;
      for (int s = 0; s < ns; ++s)
        sums.push_back(piece(m.collective, 3 * static_cast<std::size_t>(ns),
                             3 * static_cast<std::size_t>(s), runs[r]));
      // The order is the one pairIndex counts: for three species 00, 01, 02, 11, 12, 22, so pair
      // (1, 2) is at index 4. Unlike msd, these are not divided by atom counts.
      for (int a = 0; a < ns; ++a)
        for (int b = a; b < ns; ++b) {
          c.cross.emplace_back(static_cast<std::size_t>(lags), 0.0);
          if (a == b)
            fft.add(sums[a].data(), runs[r].maxLag, c.cross.back().data());
          else
            fft.addCross(sums[a].data(), sums[b].data(), runs[r].maxLag, c.cross.back().data());
        }
    }
    if (!m.chargeSum.empty()) {
      const std::vector<double> j = piece(m.chargeSum, 3, 0, runs[r]);
      c.charge.assign(static_cast<std::size_t>(lags), 0.0);
      fft.add(j.data(), runs[r].maxLag, c.charge.data());
    }
    if (!m.current.empty()) {
      const std::vector<double> i = piece(m.current, 3, 0, runs[r]);
      // The current is one series for the whole system, so one sum takes it and no atom count
      // divides it.
      MsdFft::Sum s = fft.sum(runs[r].maxLag);
      fft.addVectors(i.data(), 3, s);
      c.current = fft.correlationOf(s);
    }
  }
  return out;
}

}  // namespace korb::transport
