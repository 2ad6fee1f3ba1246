#include "rdf/program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <ostream>

#include "analyzer/limits.h"
#include "count/count.h"
#include "md/run_record.h"
#include "records/records.h"

namespace korb::rdf {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

std::vector<Pair> resolvePairs(const std::vector<std::string>& asked,
                               const std::vector<std::string>& species) {
  std::vector<Pair> pairs;
  const int n = static_cast<int>(species.size());
  if (asked.empty()) {
    for (int a = 0; a < n; ++a)
      for (int b = a; b < n; ++b) pairs.push_back({a, b, species[a] + "-" + species[b]});
    return pairs;
  }
  auto index = [&](const std::string& name) {
    for (int k = 0; k < n; ++k)
      if (species[k] == name) return k;
    throw UsageError("--pairs: no species \"" + name +
                     "\" in the trajectory (species: " + joined(species) + ")");
  };
  for (const std::string& p : asked) {
    const std::size_t dash = p.find('-');
    const int a = index(p.substr(0, dash)), b = index(p.substr(dash + 1));
    pairs.push_back({a, b, species[a] + "-" + species[b]});
  }
  return pairs;
}

// The atoms of a frame grouped by species for the engine (the frame's own
// order kept within a species).
struct Grouped {
  std::vector<double> xyz;
  count::Points points;
  std::vector<long long> atoms;
  void from(const traj::Frame& f, std::size_t species) {
    atoms.assign(species, 0);
    for (std::uint16_t k : f.kind)
      if (k < species) ++atoms[k];
    points.kinds.resize(species);
    int at = 0;
    for (std::size_t s = 0; s < species; ++s) {
      points.kinds[s] = {at, at + static_cast<int>(atoms[s])};
      at += static_cast<int>(atoms[s]);
    }
    xyz.resize(3 * static_cast<std::size_t>(at));
    std::vector<int> fill(species);
    for (std::size_t s = 0; s < species; ++s) fill[s] = points.kinds[s].begin;
    for (std::size_t i = 0; i < f.kind.size(); ++i) {
      const std::uint16_t k = f.kind[i];
      if (k >= species) continue;
      const int to = fill[k]++;
      for (int c = 0; c < 3; ++c) xyz[3 * static_cast<std::size_t>(to) + c] = f.xyz[3 * i + c];
    }
    points.xyz = xyz.data();
  }
};

std::string where(const FrameInfo& info) {
  return info.file + ": frame " + std::to_string(info.inFile) + ": ";
}

std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Every position a number, and near enough to the cell that its place in
// the cell is computed exactly: a coordinate a thousand cell widths out
// already spends ten bits of its precision on the whole cells between.
void checkPositions(const traj::Frame& f, double width, const FrameInfo& info) {
  const double far = kFarthestCells * width;
  for (std::size_t k = 0; k < f.xyz.size(); ++k) {
    const double v = f.xyz[k];
    if (std::isfinite(v) && std::fabs(v) <= far) continue;
    const std::string axis(1, "xyz"[k % 3]);
    const std::string atom = "atom " + std::to_string(k / 3 + 1);
    if (!std::isfinite(v))
      throw InputError(where(info) + atom + ": the " + axis + " position is not a number");
    throw InputError(where(info) + atom + " lies " + fmt("%.3g", std::fabs(v) / width) +
                     " cell widths from the cell (" + axis + " = " + fmt("%g", v) +
                     " A): positions more than " + fmt("%g", kFarthestCells) +
                     " widths away cannot be placed in the cell exactly");
  }
}

// The positions turned with a reduced cell (x' = R x).
void turn(Grouped& g, const std::array<std::array<double, 3>, 3>& R) {
  for (std::size_t p = 0; p + 2 < g.xyz.size(); p += 3) {
    const double x = g.xyz[p], y = g.xyz[p + 1], z = g.xyz[p + 2];
    for (int r = 0; r < 3; ++r) g.xyz[p + r] = R[r][0] * x + R[r][1] * y + R[r][2] * z;
  }
}

}  // namespace

struct FrameWork::Impl {
  count::Counter counter;
  count::Columns columns;
  Grouped g;
};

FrameWork::FrameWork(const Options& o, std::ostream* warn)
    : o_(o), warn_(warn), impl_(std::make_unique<Impl>()) {}
FrameWork::~FrameWork() = default;

void FrameWork::first(const traj::Frame& f, const FrameInfo& info, Computed& c) {
  const Options& o = o_;
  c.species = info.kinds.names;
  impl_->g.from(f, c.species.size());
  c.atoms = impl_->g.atoms;
  c.pairs = resolvePairs(o.pairs, c.species);
  for (std::size_t k = 0; k < c.pairs.size(); ++k) c.shown.push_back(static_cast<int>(k));
  if (o.sq) {
    // The totals need every pair: those --pairs left out are counted too.
    for (const Pair& p : resolvePairs({}, c.species)) {
      bool have = false;
      for (const Pair& q : c.pairs)
        have = have || (std::min(q.a, q.b) == p.a && std::max(q.a, q.b) == p.b);
      if (!have) c.pairs.push_back(p);
    }
  }
  c.firstUsed = info.number;
  // Every pair of species is counted, whatever --pairs shows.
  const long long ns = static_cast<long long>(c.species.size());
  const long long pairBins = ns * (ns + 1) / 2 * o.bins;
  if (pairBins > kMostPairBins)
    throw InputError(where(info) + std::to_string(ns) + " species make " +
                     std::to_string(ns * (ns + 1) / 2) + " pairs, with " + std::to_string(o.bins) +
                     " bins " + std::to_string(pairBins) + " pair bins to count, more than the " +
                     std::to_string(kMostPairBins) +
                     " this program holds (fewer bins: a larger --dr or a smaller --rmax)");
  if (!o.file08Dir.empty()) {
    long long total = 0;
    for (long long n : c.atoms) total += n;
    if (c.species.size() > static_cast<std::size_t>(md::LEL) || total > md::LNI)
      throw InputError("--file08: the system (" + std::to_string(c.species.size()) + " species, " +
                       std::to_string(total) + " atoms) does not fit the analyzer (at most " +
                       std::to_string(md::LEL) + " species, " + std::to_string(md::LNI) +
                       " atoms)");
    // Boxes of 0.01 Å up to rmax, as many as the analyzer's table holds.
    const int nrcut =
        static_cast<int>(std::min<double>(analyzer::LTB, std::round(o.rmax * 100) + 1));
    c.file08 = std::make_unique<File08Export>(nrcut, o.threads);
  }
}

void FrameWork::warnOfWork(const traj::Frame& f, double width, const FrameInfo& info) const {
  if (!warn_) return;
  // Each atom meets the others within rmax in every image: about
  // N (N / V) (4/3) pi rmax^3 distances a frame, at a few ns each.
  const double atoms = static_cast<double>(f.atoms());
  const double volume = f.cell.volume();
  const double distances =
      atoms * atoms / volume * 4.0 / 3.0 * std::numbers::pi * o_.rmax * o_.rmax * o_.rmax;
  if (!(distances > kLargeFrameWork)) return;
  *warn_ << "korb-rdf: " << where(info) << "rmax " << fmt("%g", o_.rmax) << " A is "
         << fmt("%.3g", o_.rmax / width) << " times the cell's smallest width ("
         << fmt("%.6g", width) << " A): some " << fmt("%.2g", distances)
         << " distances a frame, about " << fmt("%.2g", distances * 3e-9 / o_.threads)
         << " s a frame on " << o_.threads << (o_.threads == 1 ? " thread" : " threads") << "\n"
         << std::flush;
}

const count::Columns& FrameWork::count(const traj::Frame& f, const FrameInfo& info, Computed& c) {
  const Options& o = o_;
  Grouped& g = impl_->g;
  g.from(f, c.species.size());
  // Every atom must belong to a species of the first frame, in the same
  // numbers: g and cn are normalised by them.
  long long counted = 0;
  for (std::size_t s = 0; s < c.species.size(); ++s) {
    counted += g.atoms[s];
    if (g.atoms[s] != c.atoms[s])
      throw InputError(where(info) + std::to_string(g.atoms[s]) + " atoms of " + c.species[s] +
                       " where the first frame used had " + std::to_string(c.atoms[s]));
  }
  if (counted != static_cast<long long>(f.atoms()))
    throw InputError(where(info) + "a species that the first frame used did not have");
  const auto& h = f.cell.h;
  for (const auto& row : h)
    for (double v : row)
      if (!std::isfinite(v)) throw InputError(where(info) + "the cell is not finite");
  if (!(h[0][0] > 0 && h[1][1] > 0 && h[2][2] > 0) || !(f.cell.volume() > 0))
    throw InputError(where(info) + "the cell has no volume (or is not a, b, c right-handed)");
  // The same lattice in its most compact cell: how thin it really is, and
  // how many of its images the count must search.
  const lattice::Orientation reduced = lattice::reduceLattice(f.cell);
  const double width = lattice::smallestWidth(reduced.cell);
  if (!(o.rmax <= kMostWidths * width))
    throw InputError(
        where(info) + "rmax " + fmt("%g", o.rmax) + " A is " + fmt("%.3g", o.rmax / width) +
        " times the cell's smallest width (" + fmt("%.6g", width) +
        " A, across its most compact shape): the count takes at most " + fmt("%g", kMostWidths) +
        " times (is the cell as thin as that, or --rmax meant smaller?)");
  checkPositions(f, width, info);
  if (c.lastUsed == 0) warnOfWork(f, width, info);
  if (!reduced.identity) turn(g, reduced.rotation);
  const lattice::Cell& cell = reduced.cell;
  if (!impl_->counter.images(g.points, cell, 1.0 / o.dr, o.bins, o.threads, impl_->columns))
    throw InputError(where(info) + "the cell cannot be counted (too thin or too skewed)");
  c.beyondNearest = c.beyondNearest || impl_->counter.stats().beyondNearest;
  if (c.file08) c.file08->add(g.points, reduced.cell);
  c.lastUsed = info.number;
  return impl_->columns;
}

std::vector<const std::int64_t*> FrameWork::pairColumns(const Computed& c) const {
  std::vector<const std::int64_t*> cols;
  for (const Pair& p : c.pairs) cols.push_back(impl_->columns.column(count::pairColumn(p.a, p.b)));
  return cols;
}

Computed compute(Trajectory& t, const Options& o,
                 const std::function<void(long long frame)>& progress, std::ostream* warn) {
  Computed c;
  FrameWork work(o, warn);
  std::unique_ptr<Averager> avg;
  double density = 0;
  const Selection sel{o.first, o.last, o.every};
  c.loop = forEachFrame(t, sel, [&](const traj::Frame& f, const FrameInfo& info) {
    if (!avg) {
      work.first(f, info, c);
      avg = std::make_unique<Averager>(o.bins, o.dr, c.pairs, c.atoms);
    }
    const count::Columns& columns = work.count(f, info, c);
    avg->add(columns, f.cell.volume());
    density += static_cast<double>(f.atoms()) / f.cell.volume();
    const double width = lattice::smallestWidth(f.cell);
    c.shortestWidth = c.firstUsed == info.number ? width : std::min(c.shortestWidth, width);
    if (progress) progress(info.number);
  });
  if (!avg)
    throw InputError(o.files.front() + (o.files.size() > 1 ? " ...: " : ": ") +
                     "no frame in the selection (--first " + std::to_string(o.first) +
                     "; the trajectory has " + std::to_string(c.loop.skipped) + " frames)");
  c.averages = avg->finish(o.blocks);
  c.meanDensity = density / static_cast<double>(c.loop.used);
  return c;
}

namespace {

std::string header(const Computed& c, const Options& o, const char* what) {
  std::string s;
  s += std::string("# korb-rdf ") + kVersion + ": " + what + "\n";
  s += "# inputs:";
  for (const std::string& f : o.files) s += " " + f;
  s += "\n";
  s += "# frames used: " + std::to_string(c.loop.used) + " (" + std::to_string(c.firstUsed) +
       " to " + std::to_string(c.lastUsed) + " every " + std::to_string(o.every) +
       "), skipped: " + std::to_string(c.loop.skipped) + "\n";
  s += "# atoms:";
  for (std::size_t k = 0; k < c.species.size(); ++k)
    s += (k ? ", " : " ") + c.species[k] + " " + std::to_string(c.atoms[k]);
  s += "\n";
  s += "# mean volume: " + fmt("%.6f", c.averages.meanVolume) + " A^3\n";
  s += "# dr: " + fmt("%.6f", o.dr) + " A, rmax: " + fmt("%.6f", o.rmax) +
       " A, bins: " + std::to_string(o.bins) + "\n";
  s += "# blocks: " + std::to_string(c.averages.blocks) + " (errors: standard deviation of the " +
       std::to_string(c.averages.blocks) + " block means / sqrt(" +
       std::to_string(c.averages.blocks) + "))\n";
  s += std::string("# images beyond the nearest: ") +
       (c.beyondNearest ? "needed (rmax exceeds half the cell's smallest width), counted"
                        : "not needed") +
       "\n";
  if (!c.runNote.empty()) s += "# " + c.runNote + "\n";
  return s;
}

}  // namespace

std::string rdfText(const Computed& c, const Options& o) {
  std::string s = header(c, o, "g(r), running coordination numbers, block errors");
  s += "# r";
  for (int i : c.shown) {
    const std::string& l = c.pairs[i].label;
    s += " g(" + l + ") err(" + l + ") cn(" + l + ") cnerr(" + l + ")";
  }
  s += "\n";
  for (int k = 0; k < o.bins; ++k) {
    s += fmt("%.6f", (k + 0.5) * o.dr);
    for (int i : c.shown) {
      const PairTable& t = c.averages.pairs[i];
      for (const double v : {t.g[k], t.gErr[k], t.cn[k], t.cnErr[k]}) {
        s += ' ';
        s += fmt("%.8e", v);
      }
    }
    s += "\n";
  }
  return s;
}

std::string shellText(const Computed& c, const Options& o) {
  std::string s = header(c, o, "first coordination shells");
  s +=
      "# first peak of g (searched on g smoothed), first minimum after it, cn there (b around a)\n";
  s += "# pair r_peak g_peak r_min g_min cn cnerr\n";
  for (int k : c.shown) {
    const Shell& sh = c.averages.pairs[k].shell;
    const double nan = std::nan("");
    auto v = [&](double x) { return sh.found ? x : nan; };
    s += c.pairs[k].label + " " + fmt("%.6f", v(sh.rPeak)) + " " + fmt("%.8e", v(sh.gPeak)) + " " +
         fmt("%.6f", v(sh.rMin)) + " " + fmt("%.8e", v(sh.gMin)) + " " + fmt("%.8e", v(sh.cn)) +
         " " + fmt("%.8e", v(sh.cnErr)) + "\n";
  }
  return s;
}

Structure structure(const Computed& c, const Options& o, const sq::Measured* measured) {
  Structure st;
  const int n = static_cast<int>(c.species.size());
  long long total = 0;
  for (long long a : c.atoms) total += a;
  for (long long a : c.atoms)
    st.concentration.push_back(static_cast<double>(a) / static_cast<double>(total));
  st.q = sq::qGrid(o.qmax, o.dq);
  const sq::PairIndex index(n);
  std::vector<sq::PartialG> gs(static_cast<std::size_t>(index.count()));
  st.labels.resize(gs.size());
  for (std::size_t k = 0; k < c.pairs.size(); ++k) {
    const int a = std::min(c.pairs[k].a, c.pairs[k].b), b = std::max(c.pairs[k].a, c.pairs[k].b);
    const int at = index(a, b);
    if (gs[at].g) continue;
    gs[at] = {a, b, c.averages.pairs[k].g.data()};
    st.labels[at] = c.species[a] + "-" + c.species[b];
  }
  st.partial = sq::partials(gs, o.bins, o.dr, c.meanDensity, o.window, st.q);
  for (std::size_t k = 0; k < gs.size(); ++k)
    if (std::any_of(gs[k].g, gs[k].g + o.bins, [](double v) { return !std::isfinite(v); }))
      st.notes.push_back("g(" + st.labels[k] + ") is not a number (a species of one atom has no " +
                         "like pairs): S(" + st.labels[k] + ") and what it enters are nan");

  // A total the user named is required; the default "both" gives what the
  // species allow and says what it left out.
  const bool compareXray = !o.compareFile.empty() && !o.neutron;
  const bool compareNeutron = !o.compareFile.empty() && o.neutron;
  auto weights = [&](bool wanted, bool required, const char* what, sq::Radiation r) {
    if (!wanted) return sq::Radiation{};
    if (r.missing.empty()) return r;
    const std::string why =
        std::string("no ") + what + " total: " + joined(r.missing) +
        (r.missing.size() > 1 ? " are not element symbols" : " is not an element symbol") +
        " with " + what + " scattering data (species: " + joined(c.species) + ")";
    if (required) throw InputError("--sq: " + why);
    st.notes.push_back(why);
    return sq::Radiation{};
  };
  st.neutron = weights(o.neutron, (o.radiationAsked && o.neutron) || compareNeutron, "neutron",
                       sq::neutronWeights(c.species, st.q));
  st.xray = weights(o.xray, (o.radiationAsked && o.xray) || compareXray, "X-ray",
                    sq::xrayWeights(c.species, st.q));
  if (!st.neutron.wq.empty())
    st.sNeutron = sq::weightedTotal(st.partial, st.concentration, st.neutron.wq);
  if (!st.xray.wq.empty()) st.sXray = sq::weightedTotal(st.partial, st.concentration, st.xray.wq);
  if (n == 2)
    st.bt = sq::bhatiaThornton(st.partial[index(0, 0)], st.partial[index(0, 1)],
                               st.partial[index(1, 1)], st.concentration[0]);
  if (!o.compareFile.empty()) {
    try {
      st.compared = sq::compare(measured ? *measured : sq::readMeasured(o.compareFile), st.q,
                                compareXray ? st.sXray : st.sNeutron);
    } catch (const std::runtime_error& e) {
      throw InputError(std::string("--compare: ") + e.what());
    }
  }
  return st;
}

namespace {

std::string sqHeader(const Computed& c, const Options& o, const Structure& st, const char* what) {
  std::string s = header(c, o, what);
  s += "# number density rho (mean of N / V over the frames): " + fmt("%.8e", c.meanDensity) +
       " A^-3\n";
  s += "# concentrations:";
  for (std::size_t k = 0; k < c.species.size(); ++k)
    s += (k ? ", " : " ") + c.species[k] + " " + fmt("%.6f", st.concentration[k]);
  s += "\n";
  s += "# q grid: dq " + fmt("%.6f", o.dq) + " 1/A, qmax " + fmt("%.6f", o.qmax) + " 1/A, " +
       std::to_string(st.q.size()) + " points; window: " +
       (o.window == sq::Window::Lorch ? "Lorch, sin(pi r / rmax) / (pi r / rmax)" : "none") + "\n";
  s += "# partials: Faber-Ziman, S_ab = 1 + 4 pi rho sum_k r_k^2 (g_ab - 1) W sin(q r_k) / "
       "(q r_k) dr\n";
  if (!st.neutron.wq.empty()) {
    s += "# neutron weights (coherent scattering lengths): " + st.neutron.described + "\n";
    s += "# neutron Faber-Ziman weights:";
    std::vector<double> w;
    for (const auto& row : st.neutron.wq) w.push_back(row.empty() ? 0 : row[0]);
    const sq::PairIndex index(static_cast<int>(c.species.size()));
    for (std::size_t a = 0; a < c.species.size(); ++a)
      for (std::size_t b = a; b < c.species.size(); ++b)
        s += " " + st.labels[index(static_cast<int>(a), static_cast<int>(b))] + " " +
             fmt("%.6f", sq::faberZimanWeight(st.concentration, w, static_cast<int>(a),
                                              static_cast<int>(b)));
    s += "\n";
  }
  if (!st.xray.wq.empty())
    s += "# X-ray weights (neutral-atom form factors, s = q / 4 pi): " + st.xray.described + "\n";
  for (const std::string& n : st.notes) s += "# " + n + "\n";
  if (st.bt) s += "# Bhatia-Thornton: species 1 = " + c.species[0] + ", 2 = " + c.species[1] + "\n";
  const double qLeast = 2 * std::numbers::pi / c.shortestWidth;
  if (!st.q.empty() && st.q.front() < qLeast)
    s += "# note: q below 2 pi / L = " + fmt("%.6f", qLeast) +
         " 1/A (L = " + fmt("%.6f", c.shortestWidth) +
         " A, the shortest cell width) is not meaningful\n";
  if (st.compared)
    s += "# compared with " + o.compareFile + " (" + (!o.neutron ? "X-ray" : "neutron") +
         " total): R-factor " + fmt("%.8e", st.compared->rFactor) + "\n";
  return s;
}

}  // namespace

std::string sqText(const Computed& c, const Options& o, const Structure& st) {
  std::string s = sqHeader(c, o, st, "structure factors S(q)");
  s += "# q";
  const std::vector<int> listed = sq::PairIndex(static_cast<int>(c.species.size())).listed();
  for (int k : listed) s += " S(" + st.labels[k] + ")";
  if (!st.sNeutron.empty()) s += " S_neutron";
  if (!st.sXray.empty()) s += " S_xray";
  if (st.bt) s += " S_NN S_NC S_CC";
  s += "\n";
  for (std::size_t j = 0; j < st.q.size(); ++j) {
    s += fmt("%.6f", st.q[j]);
    // Appended value by value: GCC 12 warns falsely (-Wrestrict) on a
    // literal added in front of a temporary string.
    auto put = [&s](double v) {
      s += ' ';
      s += fmt("%.8e", v);
    };
    for (int k : listed) put(st.partial[k][j]);
    if (!st.sNeutron.empty()) put(st.sNeutron[j]);
    if (!st.sXray.empty()) put(st.sXray[j]);
    if (st.bt) {
      put(st.bt->nn[j]);
      put(st.bt->nc[j]);
      put(st.bt->cc[j]);
    }
    s += "\n";
  }
  return s;
}

std::string compareText(const Computed& c, const Options& o, const Structure& st) {
  std::string s = sqHeader(c, o, st, "structure factor against a measured curve");
  s += "# q measured ours difference\n";
  const sq::Comparison& m = *st.compared;
  for (std::size_t i = 0; i < m.at.size(); ++i)
    s += fmt("%.6f", st.q[m.at[i]]) + " " + fmt("%.8e", m.measured[i]) + " " +
         fmt("%.8e", m.ours[i]) + " " + fmt("%.8e", m.ours[i] - m.measured[i]) + "\n";
  return s;
}

namespace {

// A progress line on standard error when it is a terminal: frames done,
// frames a second and, when the end of the selection is known, time left.
class Progress {
 public:
  explicit Progress(const Options& o) : o_(o), on_(isatty(STDERR_FILENO) == 1) {}
  void frame(long long number) {
    if (!on_) return;
    ++done_;
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A few updates a second are enough to read.
    if (secs - shown_ < 0.2 && !(o_.last > 0 && number >= o_.last)) return;
    shown_ = secs;
    const double rate = secs > 0 ? done_ / secs : 0;
    std::string line =
        "korb-rdf: " + std::to_string(done_) + " frames, " + fmt("%.1f", rate) + " frames/s";
    if (o_.last > 0 && rate > 0) {
      const long long left = number >= o_.last ? 0 : (o_.last - number) / o_.every;
      line += ", " + fmt("%.0f", left / rate) + " s left";
    }
    std::fprintf(stderr, "\r%-70s", line.c_str());
    std::fflush(stderr);
  }
  ~Progress() {
    if (on_ && done_ > 0) std::fprintf(stderr, "\n");
  }

 private:
  const Options& o_;
  bool on_;
  long long done_ = 0;
  double shown_ = -1;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

bool makeFolder(const std::string& dir, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *why = "cannot create the folder " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

// Whether the folder exists, or could be made: its nearest existing
// ancestor a folder we may write in. Nothing is created.
bool folderPossible(const std::string& dir, bool* exists, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(dir, ec);
  *exists = false;
  for (fs::path at = p;; at = at.parent_path()) {
    const fs::file_status st = fs::status(at, ec);
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        *why = "cannot create the folder " + dir + ": " + at.string() + " is not a folder";
        return false;
      }
      if (at == p) {
        *exists = true;
        return true;
      }
      if (::access(at.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot create the folder " + dir + ": " + at.string() + ": " + std::strerror(errno);
        return false;
      }
      return true;
    }
    if (at == at.parent_path()) return true;
  }
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = parseOptions(argc, argv);
  } catch (const UsageError& e) {
    err << "korb-rdf: " << e.what() << "\n" << usageText() << "\n";
    return 2;
  }
  if (o.help) {
    out << aboutText() << "\n\n" << usageText() << "\n";
    return 0;
  }
  if (o.version) {
    out << "korb-rdf " << kVersion << "\n";
    return 0;
  }
  // Where the files go is checked before the count, which may be long.
  std::string why;
  if (!checkDestinations(o, &why)) {
    err << "korb-rdf: " << why << "\n";
    return 1;
  }
  Computed c;
  std::optional<Structure> sq;
  std::optional<sq::Measured> measured;
  try {
    // The measured curve is read before the count, so that a file that
    // cannot be used is said at once.
    if (!o.compareFile.empty()) {
      try {
        measured = sq::readMeasured(o.compareFile);
      } catch (const std::runtime_error& e) {
        throw InputError(std::string("--compare: ") + e.what());
      }
    }
    Trajectory t = Trajectory::ofFiles(o.files, o.format, o.open);
    Progress progress(o);
    c = compute(
        t, o, [&](long long n) { progress.frame(n); }, &err);
    if (o.sq) sq = structure(c, o, measured ? &*measured : nullptr);
  } catch (const UsageError& e) {
    err << "korb-rdf: " << e.what() << "\n" << usageText() << "\n";
    return 2;
  } catch (const traj::ReadError& e) {
    err << "korb-rdf: " << e.what() << "\n";
    return 1;
  } catch (const InputError& e) {
    err << "korb-rdf: " << e.what() << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "korb-rdf: out of memory\n";
    return 1;
  } catch (const std::runtime_error& e) {  // the temporary file of the counts
    err << "korb-rdf: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Not a refusal foreseen; still the program's own end, not an abort.
    err << "korb-rdf: internal error: " << e.what() << "\n";
    return 1;
  }
  // Everything is computed before anything is written: a refused input
  // leaves no file behind.
  return writeResults(c, o, out, err, sq ? &*sq : nullptr);
}

std::vector<Pair> pairsOf(const std::vector<std::string>& asked,
                          const std::vector<std::string>& species) {
  return resolvePairs(asked, species);
}

namespace {

// The files of a run, in the order they are named on standard output.
std::vector<std::string> outputNames(const Options& o, bool compared) {
  const std::filesystem::path dir(o.outDir);
  std::vector<std::string> names = {(dir / "rdf.dat").string(), (dir / "shell.dat").string()};
  if (o.sq) names.push_back((dir / "sq.dat").string());
  if (o.sq && compared) names.push_back((dir / "sq_compare.dat").string());
  if (!o.file08Dir.empty())
    for (const char* n : {"file08.dat", "file07.dat", "file05.dat"})
      names.push_back((std::filesystem::path(o.file08Dir) / n).string());
  return names;
}

}  // namespace

bool checkDestinations(const Options& o, std::string* why) {
  // A folder that exists gets each file tried in it; one still to be made
  // is made only when the files are written.
  for (const std::string& name : outputNames(o, !o.compareFile.empty())) {
    const std::string dir = std::filesystem::path(name).parent_path().string();
    bool exists = false;
    if (!folderPossible(dir.empty() ? "." : dir, &exists, why)) return false;
    if (exists && !rec::OutFile::check(name, why)) return false;
  }
  return true;
}

int writeResults(const Computed& c, const Options& o, std::ostream& out, std::ostream& err,
                 const Structure* sq) {
  std::string why;
  std::string file08Text[3];
  if (c.file08 && !c.file08->texts(c.species, c.atoms, file08Text, &why)) {
    err << "korb-rdf: --file08: " << why << "\n";
    return 1;
  }
  // Every text first, then the files together: a run that cannot write
  // one of them replaces none.
  std::vector<std::string> texts = {rdfText(c, o), shellText(c, o)};
  if (sq) texts.push_back(sqText(c, o, *sq));
  if (sq && sq->compared) texts.push_back(compareText(c, o, *sq));
  if (c.file08)
    for (const std::string& t : file08Text) texts.push_back(t);
  const std::vector<std::string> names = outputNames(o, sq && sq->compared);
  std::vector<rec::OutFile::Whole> files;
  for (std::size_t k = 0; k < names.size(); ++k) files.push_back({names[k], texts[k], false, {}});
  if (sq)
    for (const std::string& n : sq->notes) err << "korb-rdf: " << n << "\n";
  if (!makeFolder(o.outDir, &why) || (!o.file08Dir.empty() && !makeFolder(o.file08Dir, &why)) ||
      !rec::OutFile::writeAllOrNone(files, &why)) {
    err << "korb-rdf: " << why << " (no file of this run was written)\n";
    return 1;
  }
  out << "korb-rdf: " << c.loop.used << " frames, " << c.shown.size() << " pairs -> " << names[0]
      << ", " << names[1];
  if (sq) out << ", " << names[2];
  out << "\n";
  if (sq && sq->compared)
    out << "korb-rdf: R-factor against " << o.compareFile << ": "
        << fmt("%.6f", sq->compared->rFactor) << " -> " << names[3] << "\n";
  return 0;
}

}  // namespace korb::rdf
