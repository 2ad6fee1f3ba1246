#include "local/tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/team.h"
#include "local/neighbours.h"

namespace korb::local {

double Request::mostCut() const {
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
  return std::acos(std::clamp(c, -1.0, 1.0)) * (180.0 / std::numbers::pi);
}

namespace {

void bump(std::vector<std::int64_t>& h, std::size_t k) {
  if (k >= h.size()) h.resize(k + 1, 0);
  ++h[k];
}

}  // namespace

bool countFrame(const Request& s, const lattice::Cell& cell, const double* xyz,
                const std::uint16_t* kind, int atoms, int threads, FrameCounts& out) {
  out.angles.assign(s.triplets.size(), std::vector<std::int64_t>(s.angleBins, 0));
  out.cn.assign(s.pairs.size(), {});
  NeighbourSearch search;
  if (!search.build(cell, xyz, atoms, s.mostCut())) return false;
  // Which atoms are centres of something.
  int kinds = 0;
  for (const Triplet& t : s.triplets) kinds = std::max({kinds, t.a + 1, t.b + 1, t.c + 1});
  for (const CnPair& p : s.pairs) kinds = std::max({kinds, p.a + 1, p.b + 1});
  std::vector<char> centre(static_cast<std::size_t>(kinds), 0);
  for (const Triplet& t : s.triplets) centre[t.b] = 1;
  for (const CnPair& p : s.pairs) centre[p.a] = 1;
  const double binWidth = 180.0 / s.angleBins;

  const int workers = std::clamp(threads, 1, 256);
  std::vector<FrameCounts> parts(static_cast<std::size_t>(workers), out);
  team::run(workers, [&](int w) {
    FrameCounts& mine = parts[static_cast<std::size_t>(w)];
    std::vector<Neighbour> near, ofA, ofC;
    const int from = static_cast<int>(static_cast<long long>(atoms) * w / workers);
    const int to = static_cast<int>(static_cast<long long>(atoms) * (w + 1) / workers);
    for (int i = from; i < to; ++i) {
      const int k = kind[i];
      if (k >= kinds || !centre[k]) continue;
      search.of(i, near);
      for (std::size_t p = 0; p < s.pairs.size(); ++p) {
        const CnPair& cp = s.pairs[p];
        if (cp.a != k) continue;
        std::size_t n = 0;
        for (const Neighbour& nb : near) n += kind[nb.atom] == cp.b && nb.r < cp.cut;
        bump(mine.cn[p], n);
      }
      for (std::size_t t = 0; t < s.triplets.size(); ++t) {
        const Triplet& tr = s.triplets[t];
        if (tr.b != k) continue;
        ofA.clear();
        ofC.clear();
        for (const Neighbour& nb : near) {
          if (kind[nb.atom] == tr.a && nb.r < tr.cutBA) ofA.push_back(nb);
          if (tr.c != tr.a && kind[nb.atom] == tr.c && nb.r < tr.cutBC) ofC.push_back(nb);
        }
        auto add = [&](const Neighbour& u, const Neighbour& v) {
          const int bin = std::min(s.angleBins - 1, static_cast<int>(angleOf(u.d, v.d) / binWidth));
          ++mine.angles[t][static_cast<std::size_t>(bin)];
        };
        if (tr.c == tr.a) {
          for (std::size_t p = 0; p < ofA.size(); ++p)
            for (std::size_t q = p + 1; q < ofA.size(); ++q) add(ofA[p], ofA[q]);
        } else {
          for (const Neighbour& u : ofA)
            for (const Neighbour& v : ofC) add(u, v);
        }
      }
    }
  });
  for (const FrameCounts& part : parts) {
    for (std::size_t t = 0; t < out.angles.size(); ++t)
      for (std::size_t b = 0; b < out.angles[t].size(); ++b) out.angles[t][b] += part.angles[t][b];
    for (std::size_t p = 0; p < out.cn.size(); ++p) {
      if (out.cn[p].size() < part.cn[p].size()) out.cn[p].resize(part.cn[p].size(), 0);
      for (std::size_t n = 0; n < part.cn[p].size(); ++n) out.cn[p][n] += part.cn[p][n];
    }
  }
  return true;
}

}  // namespace korb::local
