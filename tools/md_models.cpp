#include "tools/md_models.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "records/records.h"

namespace korb::tools {
namespace {

// ------------------------------------------------------------- noise

// splitmix64: a counter-based generator, so value k of record i can be made
// without making all values before it.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

double uniform(std::uint64_t key) {
  return (static_cast<double>(mix(key) >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// A standard normal value (Box-Muller), fixed by the key.
double gauss(std::uint64_t key) {
  const double u1 = uniform(key * 2 + 1), u2 = uniform(key * 2 + 2);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

std::uint64_t key(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
  return mix(seed ^ mix(a * 0x100000001b3ULL + b));
}

constexpr double kBoltzmann = 1.380649e-23;  // J/K
constexpr double kAmu = 1.66053906660e-27;   // kg
constexpr double kAmuGram = 1.66053906660e-24;
constexpr double kGas = 8.314462618e-3;  // kJ/(mol K)
constexpr double kMassNa = 22.99, kMassCl = 35.45;

// The melt's box: the rock-salt lattice expanded by the melt's lower density.
double meltEdge(const MeltModel& m) {
  return m.lattice * m.cellsPerEdge * 1.08;
}

double meltDensity(const MeltModel& m) {
  const double formulas = 4.0 * m.cellsPerEdge * m.cellsPerEdge * m.cellsPerEdge;
  const double edge = meltEdge(m);
  return formulas * (kMassNa + kMassCl) * kAmuGram / (edge * edge * edge * 1e-24);
}

}  // namespace

// ------------------------------------------------------------- the melt

void fitStepsToDeck(MeltModel& m) {
  // The time of one record in hundredths of a femtosecond, so the choices
  // that keep the time step at two decimals are its divisors.
  const long span = std::lround(m.stepsPerRecord * m.timeStepFs * 100);
  for (int n = m.stepsPerRecord; n >= 1; --n) {
    if (m.records > kMaxDeckSteps / n || span % n != 0) continue;
    if (n != m.stepsPerRecord) {
      m.timeStepFs = static_cast<double>(span / n) / 100;
      m.stepsPerRecord = n;
    }
    return;
  }
  throw std::invalid_argument("a run of " + std::to_string(m.records) +
                              " records takes more steps than a control deck can give (" +
                              std::to_string(kMaxDeckSteps) + ")");
}

Snapshot meltSnapshot(const MeltModel& m, bool longAtoms, int headerLayout) {
  Snapshot s;
  s.title = "NaCl melt, generated model run";
  s.khead = {1, 0};
  s.headerLayout = headerLayout;
  s.elements = {"Na", "Cl"};
  const int n = m.cellsPerEdge;
  const int perSpecies = 4 * n * n * n;
  s.counts = {perSpecies, perSpecies};
  const int steps = static_cast<int>(m.records * m.stepsPerRecord);
  // The history records written so far stand in an I5 field: a longer run
  // writes the largest count it can hold (the viewer counts the history's
  // records itself when it reads the file, and the History window and the
  // statistics cover them all).
  constexpr long kMostInI5 = 99999;
  s.nrecrd = {steps, 100, 1000, 0, static_cast<int>(std::min(m.records, kMostInI5)), 0, 0, 0, 0};
  s.tset = {m.temperature, 0.0, m.temperature};
  s.pset = {0.0001, 0.0, 0.0};
  s.dtime = m.timeStepFs * 1e-15;
  const double edge = meltEdge(m);
  s.cell = {edge, edge, edge, 0, 0, 0};
  s.dens = meltDensity(m);
  s.longAtoms = longAtoms;

  // Rock-salt sites: Na on the face-centred lattice, Cl shifted by a/2.
  static const double basis[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  // Thermal displacement, fractional: small enough that no two ions come
  // closer than a melt would let them (about 2 Å for Na-Cl).
  const double spread = 0.15 / edge;
  std::uint64_t atom = 0;
  for (int species = 1; species <= 2; ++species) {
    const double mass = (species == 1 ? kMassNa : kMassCl) * kAmu;
    const double sigmaV = std::sqrt(kBoltzmann * m.temperature / mass) * 1e-5;  // Å/fs
    for (int ix = 0; ix < n; ++ix)
      for (int iy = 0; iy < n; ++iy)
        for (int iz = 0; iz < n; ++iz)
          for (const auto& b : basis) {
            ++atom;
            SnapshotAtom a;
            a.species = species;
            const double shift[3] = {species == 2 ? 0.5 : 0.0, 0, 0};
            const int cell[3] = {ix, iy, iz};
            for (int c = 0; c < 3; ++c) {
              double x = (cell[c] + b[c] + shift[c]) / n + spread * gauss(key(m.seed, atom, c));
              x -= std::floor(x);
              a.xyz[c] = x;
              a.v[c] = sigmaV * gauss(key(m.seed, atom, 3 + c));
              a.w[c] = 0.01 * gauss(key(m.seed, atom, 6 + c));
            }
            s.atoms.push_back(a);
          }
  }
  return s;
}

Deck meltDeck(const MeltModel& m) {
  Deck d;
  d.runKind = "MD..";
  d.control = "START";
  d.title = "NaCl melt, generated model run";
  d.steps = {static_cast<double>(m.records * m.stepsPerRecord), 10, 1000, 0,
             static_cast<double>(m.stepsPerRecord)};
  const int perSpecies = 4 * m.cellsPerEdge * m.cellsPerEdge * m.cellsPerEdge;
  d.timeStep = {"", {m.timeStepFs, 1.0, 10.0, 12.0}};
  d.thermostat = {"T SCALING", {m.temperature, 0.0, 0.0, 0.0}};
  d.barostat = {"P NO", {0.0001, 0, 0, 0, 0, 0}};
  d.volume = {"V CONST.", {}};
  d.model = {"BUSING", {}};
  d.elements = {
      {1, ' ', "Na", static_cast<double>(perSpecies), {1.0, kMassNa, 1.26, 0.080, 0.0, 0.0}},
      {2, ' ', "Cl", static_cast<double>(perSpecies), {-1.0, kMassCl, 1.785, 0.080, 0.0, 0.0}}};
  d.options = {{"STRUCTURE", {}}, {"PCF", {}}};
  return d;
}

HistoryRecord meltHistoryRecord(const MeltModel& m, long i) {
  HistoryRecord v{};
  auto noise = [&](int k) {
    return gauss(key(m.seed ^ 0x5eedULL, static_cast<std::uint64_t>(i), k));
  };
  const double tFs = static_cast<double>(i) * m.stepsPerRecord * m.timeStepFs;
  // Heating from 300 K to the melt temperature over the first 2000 records.
  const double ramp = std::min(1.0, static_cast<double>(i) / 2000.0);
  const double T = 300 + (m.temperature - 300) * ramp + 15 * noise(0);
  const double melted = ramp;  // 0 solid .. 1 melt
  const double dens =
      meltDensity(m) * (1.08 * 1.08 * 1.08) / (1 + 0.26 * melted) + 0.002 * noise(1);
  const double vm = (kMassNa + kMassCl) / dens;
  const double p = 0.1 + 0.4 * noise(2);
  v[0] = T;
  v[1] = p;
  for (int k = 0; k < 3; ++k) v[2 + k] = p + 0.3 * noise(3 + k);
  for (int k = 0; k < 3; ++k) v[5 + k] = 0.1 * noise(6 + k);
  v[8] = -862.0 + 60 * melted + 2 * noise(9);  // Coulomb
  v[9] = 97.0 - 6 * melted + 0.5 * noise(10);  // short range
  v[10] = 0.0;                                 // 3-body
  v[11] = v[8] + v[9] + v[10];
  v[12] = 3 * kGas * T;
  v[13] = v[11] + v[12];
  v[14] = p * vm;  // GPa cm3/mol = kJ/mol
  v[15] = v[13] + v[14];
  v[16] = dens;
  v[17] = vm;
  const double edge = m.lattice * m.cellsPerEdge * std::cbrt(1 + 0.26 * melted);
  for (int k = 0; k < 3; ++k) v[18 + k] = edge + 0.01 * noise(12 + k);
  for (int k = 0; k < 3; ++k) v[21 + k] = 90.0;
  v[24] = T + 20 * noise(16);
  v[25] = T + 20 * noise(17);
  // Mean square displacement from a reference configuration renewed every
  // 10000 records (so the numbers fit their fields in long runs).
  const double since = std::fmod(tFs, 10000.0 * m.stepsPerRecord * m.timeStepFs);
  v[34] = 6 * 1.4e-3 * melted * since + 0.1 * std::abs(noise(18));
  v[35] = 6 * 0.9e-3 * melted * since + 0.1 * std::abs(noise(19));
  return v;
}

std::string file08Text(const Snapshot& s, int nrcut, int frames, double jitter,
                       std::uint64_t seed) {
  const int nspec = static_cast<int>(s.counts.size());
  const int npcol = nspec * (nspec + 1) / 2;
  std::vector<long> hist(static_cast<std::size_t>(nrcut + 1) * npcol, 0);
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> shift(0.0, jitter);
  const std::size_t n = s.atoms.size();
  std::vector<std::array<double, 3>> xyz(n);
  for (int f = 0; f < frames; ++f) {
    for (std::size_t i = 0; i < n; ++i)
      for (int d = 0; d < 3; ++d) xyz[i][d] = s.atoms[i].xyz[d] + shift(rng) / s.cell[d];
    for (std::size_t p = 1; p < n; ++p) {
      for (std::size_t q = 0; q < p; ++q) {
        double r2 = 0;
        for (int d = 0; d < 3; ++d) {
          double dd = xyz[q][d] - xyz[p][d];
          dd -= std::round(dd);
          dd *= s.cell[d];
          r2 += dd * dd;
        }
        const long k = static_cast<long>(100 * std::sqrt(r2));
        if (k < 1 || k > nrcut) continue;
        const int a = s.atoms[p].species, b = s.atoms[q].species;
        const int hi = std::max(a, b), lo = std::min(a, b);
        const int ip = lo + hi * (hi - 1) / 2;
        ++hist[static_cast<std::size_t>(k) * npcol + (ip - 1)];
      }
    }
  }
  const rec::Layout L("(10I8)");
  std::string out;
  rec::write(out, L, {1, nrcut, frames, 0, 0, 0, 0, npcol});
  std::vector<int> row(npcol);
  for (int k = 1; k <= nrcut; ++k) {
    for (int c = 0; c < npcol; ++c)
      row[c] = static_cast<int>(hist[static_cast<std::size_t>(k) * npcol + c]);
    rec::write(out, L, {std::span<const int>(row)});
  }
  return out;
}

namespace {

double wrapped(double x) {
  return x - std::floor(x);
}

}  // namespace

SiteFile siteFileOf(const Snapshot& s, int version, int neighbours) {
  if (s.counts.size() > 3) throw std::runtime_error("a site file holds at most 3 site kinds");
  if (neighbours < 0 || neighbours > 26) throw std::runtime_error("neighbours is 0..26");
  SiteFile f;
  f.version = version;
  f.header = "site definitions of " + s.title;
  f.title = s.title;
  const int n = static_cast<int>(s.atoms.size());
  f.count = n;
  int first = 1;
  for (std::size_t k = 0; k < s.counts.size(); ++k) {
    f.nstot.push_back(s.counts[k]);
    f.first.push_back(first);
    f.last.push_back(first + s.counts[k] - 1);
    f.maxcn.push_back(neighbours);
    f.spar[0].push_back(1.0 + 0.5 * static_cast<double>(k));
    f.spar[1].push_back(0.25);
    f.spar[2].push_back(-1.0 + 2.0 * static_cast<double>(k));
    first += s.counts[k];
  }
  f.box = {s.cell[0], s.cell[1], s.cell[2]};
  f.gbthick = version >= 3 ? 0.125 : 0.0;
  std::vector<std::array<double, 3>> x(n);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) x[i][c] = wrapped(s.atoms[i].xyz[c]);
  // The nearest sites of each site, by the plain loop: the generator runs
  // once per file, and a few thousand sites take a moment.
  std::vector<std::pair<double, int>> near;
  for (int i = 0; i < n; ++i) {
    McSite st;
    st.id = s.atoms[i].species;
    st.xyz = x[i];
    near.clear();
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      double d2 = 0;
      for (int c = 0; c < 3; ++c) {
        double d = x[j][c] - x[i][c];
        d -= std::round(d);
        d *= s.cell[c];
        d2 += d * d;
      }
      near.push_back({d2, j + 1});
    }
    const int keep = std::min<int>(neighbours, static_cast<int>(near.size()));
    std::partial_sort(near.begin(), near.begin() + keep, near.end());
    for (int k = 0; k < keep; ++k) st.neighbours.push_back(near[k].second);
    st.neighbours.resize(static_cast<std::size_t>(neighbours), 0);
    st.ncn = keep;
    f.sites.push_back(st);
  }
  return f;
}

AtomPositionFile atomPositionsOf(const Snapshot& s) {
  AtomPositionFile f;
  f.title = s.title;
  f.total = static_cast<int>(s.atoms.size());
  const int nspec = static_cast<int>(s.elements.size());
  f.npcol = nspec * (nspec + 1) / 2;
  int first = 1;
  for (int k = 0; k < nspec; ++k) {
    f.elements.push_back(s.elements[k]);
    f.counts.push_back(s.counts[k]);
    f.first.push_back(first);
    f.last.push_back(first + s.counts[k] - 1);
    // One site kind per species, as a lattice of the same ions.
    if (k < 3) {
      f.nstot.push_back(s.counts[k]);
      f.sfirst.push_back(first);
      f.slast.push_back(first + s.counts[k] - 1);
    }
    first += s.counts[k];
  }
  f.cell = {s.cell[0], s.cell[1], s.cell[2]};
  f.extra = s.tset[0];
  for (const SnapshotAtom& a : s.atoms)
    f.positions.push_back({wrapped(a.xyz[0]), wrapped(a.xyz[1]), wrapped(a.xyz[2])});
  return f;
}

MgfFile mgfOf(const Snapshot& s) {
  MgfFile f;
  f.title = s.title;
  f.box = {s.cell[0], s.cell[1], s.cell[2]};
  for (const SnapshotAtom& a : s.atoms) {
    f.positions.push_back({wrapped(a.xyz[0]) * s.cell[0], wrapped(a.xyz[1]) * s.cell[1],
                           wrapped(a.xyz[2]) * s.cell[2]});
    f.kinds.push_back(a.species);
  }
  return f;
}

}  // namespace korb::tools
