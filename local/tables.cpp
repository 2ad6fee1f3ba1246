/*
 * Counts the bond angles and neighbour numbers of a frame in two threaded passes over one cell
 * search. In the first, FrameCounter::count() has the workers collect every close pair once, as an
 * edge; the edges are then spread into one list per atom, with first[i] to first[i + 1] bounding
 * atom i's part. In the second, the workers read those lists and fill histograms of their own,
 * which are summed into the result at the end. Scratch holds the tables from frame to frame, so a
 * counter can do only one count at a time.
 */
#include "local/tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/team.h"
#include "local/neighbours.h"

namespace korb::local {

double Request::mostCut() const {
  // With no triplets and no pairs this stays 0, a cut that NeighbourSearch::build() refuses.
  double most = 0;
  for (const Triplet& t : triplets) most = std::max({most, t.cutBA, t.cutBC});
  for (const CnPair& p : pairs) most = std::max(most, p.cut);
  return most;
}

double angleOf(const double* u, const double* v) {
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!(uu > 0 && vv > 0)) return 0;
  const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / std::sqrt(uu * vv);
  // Rounding can carry the cosine of parallel vectors just past 1, where acos gives no number.
  return std::acos(std::clamp(c, -1.0, 1.0)) * (180.0 / std::numbers::pi);
}

AngleBins::AngleBins(int bins)
    : bins_(bins), edge_(static_cast<std::size_t>(bins)), first_(kPlaces + 1) {
  for (int k = 0; k < bins; ++k)
    edge_[static_cast<std::size_t>(k)] = std::cos(k * std::numbers::pi / bins);
  // Place j holds the cosines from 1 - j / kScale down: its first bin is the
  // last whose lower edge has a cosine at least that large (the angles of
  // the place all lie in that bin or later ones).
  int bin = 0;
  for (int j = 0; j <= kPlaces; ++j) {
    // top only falls as j grows, so bin moves on from place to place and is never set back. With 2
    // bins the edges are 1 and about 0: places 0 to 16383 start at bin 0, the later ones at bin 1.
    const double top = 1.0 - j / kScale;
    while (bin + 1 < bins && top <= edge_[static_cast<std::size_t>(bin) + 1]) ++bin;
    first_[static_cast<std::size_t>(j)] = bin;
  }
}

namespace {

void bump(std::vector<std::int64_t>& h, std::size_t k) {
  if (k >= h.size()) h.resize(k + 1, 0);
  ++h[k];
}

}  // namespace

struct Edge {
  int i;
  Neighbour n;  // j, and the vector from i to j
};

struct Scratch {
  NeighbourSearch search;
  std::vector<std::vector<Edge>> edges;  // per worker
  std::vector<int> first;
  std::vector<Neighbour> list;
  std::vector<FrameCounts> parts;  // per worker
  std::unique_ptr<AngleBins> bins;
  int binsFor = 0;
};

FrameCounter::FrameCounter() : scratch_(new Scratch) {}
// Defined here, where Scratch is complete, because unique_ptr needs the whole type to delete it.
FrameCounter::~FrameCounter() = default;

bool countFrame(const Request& s, const lattice::Cell& cell, const double* xyz,
                const std::uint16_t* kind, int atoms, int threads, FrameCounts& out) {
  FrameCounter counter;
  return counter.count(s, cell, xyz, kind, atoms, threads, out);
}

bool FrameCounter::count(const Request& s, const lattice::Cell& cell, const double* xyz,
                         const std::uint16_t* kind, int atoms, int threads, FrameCounts& out,
                         const std::int64_t* molecule) {
  Scratch& w0 = *scratch_;
  // Set before the search can fail, so a refused frame leaves zeros and not the counts of the
  // frame before.
  out.angles.assign(s.triplets.size(), std::vector<std::int64_t>(s.angleBins, 0));
  out.cn.assign(s.pairs.size(), {});
  int kinds = 0;
  for (int i = 0; i < atoms; ++i) kinds = std::max(kinds, kind[i] + 1);
  // Kinds that are asked for count even when the frame has no such atom, so that firstSlot(k + 1)
  // exists for them as well.
  for (const Triplet& t : s.triplets) kinds = std::max({kinds, t.a + 1, t.b + 1, t.c + 1});
  for (const CnPair& p : s.pairs) kinds = std::max({kinds, p.a + 1, p.b + 1});
  NeighbourSearch& search = w0.search;
  if (!search.build(cell, xyz, kind, atoms, kinds, s.mostCut())) return false;

  // The kind pairs whose atoms must meet, each once, with the largest cut
  // asked of it: every pair of atoms within it is found once (from the
  // atom of the first kind; of like kinds, from the lower number) and
  // entered in the lists of both.
  const auto nk = static_cast<std::size_t>(kinds);
  std::vector<double> pairCut(nk * nk, 0.0);
  auto need = [&](int x, int y, double cut) {
    // Only the upper triangle is filled: of 3 kinds, the pair 2 and 0 goes to 0 * 3 + 2 = 2. The
    // loops below rely on this when they start kj at ki.
    const auto lo = static_cast<std::size_t>(std::min(x, y)),
               hi = static_cast<std::size_t>(std::max(x, y));
    pairCut[lo * nk + hi] = std::max(pairCut[lo * nk + hi], cut);
  };
  for (const Triplet& t : s.triplets) need(t.b, t.a, t.cutBA), need(t.b, t.c, t.cutBC);
  for (const CnPair& p : s.pairs) need(p.a, p.b, p.cut);

  const int workers = std::clamp(threads, 1, 256);
  auto& edges = w0.edges;
  if (edges.size() < static_cast<std::size_t>(workers))
    edges.resize(static_cast<std::size_t>(workers));
  team::run(workers, [&](int w) {
    std::vector<Neighbour> near;
    std::vector<Edge>& mine = edges[static_cast<std::size_t>(w)];
    mine.clear();
    NeighbourSearch::Run runs[NeighbourSearch::kMostRuns];
    // The atoms a kind at a time, cell by cell (their slots): the runs
    // around a cell serve every atom in it.
    for (std::size_t ki = 0; ki < nk; ++ki) {
      bool any = false;
      for (std::size_t kj = ki; kj < nk; ++kj) any = any || pairCut[ki * nk + kj] > 0;
      if (!any) continue;
      const int first = search.firstSlot(static_cast<int>(ki));
      const int span = search.firstSlot(static_cast<int>(ki) + 1) - first;
      // The shares meet without gap or overlap: 10 slots among 4 workers split at 0, 2, 5, 7 and
      // 10. The product is taken in long long, as span times w can exceed an int.
      const int from = first + static_cast<int>(static_cast<long long>(span) * w / workers);
      const int to = first + static_cast<int>(static_cast<long long>(span) * (w + 1) / workers);
      for (std::size_t kj = ki; kj < nk; ++kj) {
        const double cut = pairCut[ki * nk + kj];
        if (!(cut > 0)) continue;
        // Reset for each kj, since the runs hold slots of that kind only. Slots are sorted by
        // cell, so remembering one cell is enough.
        int lastCell = -1, nruns = 0;
        for (int slot = from; slot < to; ++slot) {
          const int cellHere = search.cellOfSlot(slot);
          if (cellHere != lastCell) {
            nruns = search.runsAround(cellHere, static_cast<int>(kj), runs);
            lastCell = cellHere;
          }
          const int i = search.atomOf(slot);
          // within() searches to the largest cut of the whole request, so the pair's own cut is
          // applied below. Of like kinds each atom meets the other in turn, and n.atom > i keeps
          // one of the two.
          const int found = search.within(slot, runs, nruns, near);
          for (int q = 0; q < found; ++q) {
            const Neighbour& n = near[static_cast<std::size_t>(q)];
            if (n.r < cut && (kj != ki || n.atom > i) &&
                !(molecule && molecule[n.atom] == molecule[i]))
              mine.push_back({i, n});
          }
        }
      }
    }
  });
  // Each atom's neighbours, from the edges of both of its ends.
  std::vector<int>& first = w0.first;
  first.assign(static_cast<std::size_t>(atoms) + 1, 0);
  for (int t = 0; t < workers; ++t)
    for (const Edge& e : edges[static_cast<std::size_t>(t)])
      ++first[e.i + 1], ++first[e.n.atom + 1];
  for (int i = 0; i < atoms; ++i) first[i + 1] += first[i];
  std::vector<Neighbour>& list = w0.list;
  // The list may stay longer than this frame needs; only the entries before first[atoms] belong to
  // it.
  if (list.size() < static_cast<std::size_t>(first[atoms]))
    list.resize(static_cast<std::size_t>(first[atoms]));
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int t = 0; t < workers; ++t)
      for (const Edge& e : edges[static_cast<std::size_t>(t)]) {
        list[static_cast<std::size_t>(fill[e.i]++)] = e.n;
        // Seen from the other atom, the vector points the opposite way and the distance is the
        // same.
        list[static_cast<std::size_t>(fill[e.n.atom]++)] = {
            e.i, {-e.n.d[0], -e.n.d[1], -e.n.d[2]}, e.n.r};
      }
  }

  if (!w0.bins || w0.binsFor != s.angleBins) {
    w0.bins = std::make_unique<AngleBins>(s.angleBins);
    w0.binsFor = s.angleBins;
  }
  const AngleBins& bins = *w0.bins;
  std::vector<FrameCounts>& parts = w0.parts;
  // out holds only zeros at this point and serves as the pattern for the parts; counts already in
  // it would be added once more for each worker.
  parts.assign(static_cast<std::size_t>(workers), out);
  team::run(workers, [&](int w) {
    FrameCounts& mine = parts[static_cast<std::size_t>(w)];
    std::vector<Neighbour> ofA, ofC;
    const int from = static_cast<int>(static_cast<long long>(atoms) * w / workers);
    const int to = static_cast<int>(static_cast<long long>(atoms) * (w + 1) / workers);
    for (int i = from; i < to; ++i) {
      const int k = kind[i];
      const Neighbour* const nb = list.data() + first[i];
      const int count = first[i + 1] - first[i];
      for (std::size_t p = 0; p < s.pairs.size(); ++p) {
        const CnPair& cp = s.pairs[p];
        if (cp.a != k) continue;
        std::size_t n = 0;
        // The list reaches to the largest cut asked of the two kinds, so each request tests its
        // own again. An atom with no neighbour is entered at n = 0, so cn[p] sums to the number of
        // atoms of kind a.
        for (int q = 0; q < count; ++q) n += kind[nb[q].atom] == cp.b && nb[q].r < cp.cut;
        bump(mine.cn[p], n);
      }
      for (std::size_t t = 0; t < s.triplets.size(); ++t) {
        const Triplet& tr = s.triplets[t];
        if (tr.b != k) continue;
        ofA.clear();
        ofC.clear();
        for (int q = 0; q < count; ++q) {
          const int kq = kind[nb[q].atom];
          // As unit vectors: each is in several angles.
          const double inv = 1.0 / nb[q].r;
          const Neighbour unit{
              nb[q].atom, {nb[q].d[0] * inv, nb[q].d[1] * inv, nb[q].d[2] * inv}, 1.0};
          if (kq == tr.a && nb[q].r < tr.cutBA) ofA.push_back(unit);
          if (tr.c != tr.a && kq == tr.c && nb[q].r < tr.cutBC) ofC.push_back(unit);
        }
        std::int64_t* h = mine.angles[t].data();
        // With like kinds ofA serves both ends, and q starts after p: 4 neighbours give 6 angles.
        if (tr.c == tr.a) {
          for (std::size_t p = 0; p < ofA.size(); ++p)
            for (std::size_t q = p + 1; q < ofA.size(); ++q) ++h[bins.of(ofA[p].d, ofA[q].d)];
        } else {
          for (const Neighbour& u : ofA)
            for (const Neighbour& v : ofC) ++h[bins.of(u.d, v.d)];
        }
      }
    }
  });
  for (int wk = 0; wk < workers; ++wk) {
    const FrameCounts& part = parts[static_cast<std::size_t>(wk)];
    for (std::size_t t = 0; t < out.angles.size(); ++t)
      for (std::size_t b = 0; b < out.angles[t].size(); ++b) out.angles[t][b] += part.angles[t][b];
    for (std::size_t p = 0; p < out.cn.size(); ++p) {
      // Each part has grown only to the largest n its worker met, so the lengths differ: parts of
      // 5 and 7 entries give a sum of 7.
      if (out.cn[p].size() < part.cn[p].size()) out.cn[p].resize(part.cn[p].size(), 0);
      for (std::size_t n = 0; n < part.cn[p].size(); ++n) out.cn[p][n] += part.cn[p][n];
    }
  }
  return true;
}

}  // namespace korb::local
