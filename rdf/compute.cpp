#include "rdf/compute.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <numeric>
#include <ostream>
#include <thread>

#include "base/signals.h"
#include "count/count.h"
#include "md/run_record.h"
#include "rdf/fmt.h"
#include "rdf/molecules.h"

namespace korb::rdf {

namespace {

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
  std::vector<double, HugeAllocator<double>> xyz;
  count::Points points;
  std::vector<long long> atoms;
  std::vector<int> pointOf;  // per atom of the frame, its point (-1: none); with `mapped` only
  void from(const traj::Frame& f, std::size_t species, bool mapped = false) {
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
    pointOf.assign(mapped ? f.kind.size() : 0, -1);
    for (std::size_t i = 0; i < f.kind.size(); ++i) {
      const std::uint16_t k = f.kind[i];
      if (k >= species) continue;
      const int to = fill[k]++;
      if (mapped) pointOf[i] = to;
      for (int c = 0; c < 3; ++c) xyz[3 * static_cast<std::size_t>(to) + c] = f.xyz[3 * i + c];
    }
    points.xyz = xyz.data();
  }
};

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
  // --exclude-molecule: the point pairs within one molecule, made for the
  // kinds of `pairsFor` (the same in every frame of a run, as a rule).
  std::vector<std::array<int, 2>> sameMolecule;
  std::vector<std::uint16_t> pairsFor;
};

namespace {

// Pairs within one molecule that a molecule of this many atoms makes, at
// most in all: a "molecule" of a million atoms (a mol column of one
// value) would make 10^12.
constexpr double kMostMoleculePairs = 2e8;

}  // namespace

FrameWork::FrameWork(const Options& o, std::ostream* warn)
    : o_(o), warn_(warn), impl_(std::make_unique<Impl>()) {}
FrameWork::~FrameWork() = default;

void FrameWork::first(const traj::Frame& f, const FrameInfo& info, Computed& c) {
  const Options& o = o_;
  c.species = info.kinds.names;
  impl_->g.from(f, c.species.size());
  c.atoms = impl_->g.atoms;
  // A --types name with no atom in the first frame is most likely a typo
  // (the type it meant then goes by its number): said, not refused, since
  // one --types may serve trajectories of several compositions.
  // (With --com the species are the molecules'; the atoms' are not seen.)
  for (const auto& [type, name] : o.open.typeNames) {
    if (o.com) break;
    const auto at = std::find(c.species.begin(), c.species.end(), name);
    if (warn_ &&
        (at == c.species.end() || c.atoms[static_cast<std::size_t>(at - c.species.begin())] == 0))
      *warn_ << "korb-rdf: " << where(info) << "--types names type " << type << " (" << name
             << "), of which the frame has no atom\n";
  }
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
  if (o.excludeMolecule) {
    if (f.molecule.empty())
      throw InputError(where(info) +
                       "--exclude-molecule: the atoms carry no molecule (a LAMMPS dump's 'mol' "
                       "column)");
    c.molecule = f.molecule;
    // Ordered pairs within one molecule, per pair of species.
    double pairs = 0;
    c.excluded.assign(c.pairs.size(), 0.0);
    std::vector<double> per(c.species.size());
    for (const std::vector<int>& m : moleculesOf(f.molecule)) {
      pairs += 0.5 * static_cast<double>(m.size()) * static_cast<double>(m.size() - 1);
      std::fill(per.begin(), per.end(), 0.0);
      for (int i : m)
        if (f.kind[i] < per.size()) per[f.kind[i]] += 1;
      for (std::size_t k = 0; k < c.pairs.size(); ++k) {
        const Pair& p = c.pairs[k];
        c.excluded[k] += p.a == p.b ? per[p.a] * (per[p.a] - 1) : per[p.a] * per[p.b];
      }
    }
    if (pairs > kMostMoleculePairs)
      throw InputError(where(info) + "--exclude-molecule: the molecules make " +
                       fmt("%.3g", pairs) + " pairs within themselves, more than the " +
                       fmt("%.3g", kMostMoleculePairs) +
                       " this program takes (is the mol column what it should be?)");
  }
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
    const int nrcut = static_cast<int>(std::min<double>(md::LTB, std::round(o.rmax * 100) + 1));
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
  bool beyond = false;
  lattice::Cell cell;
  const count::Columns& columns =
      countFrame(f, info, c, o_.threads, c.lastUsed == 0, &beyond, &cell);
  c.beyondNearest = c.beyondNearest || beyond;
  if (c.file08) c.file08->add(impl_->g.points, cell);
  c.lastUsed = info.number;
  return columns;
}

const count::Columns& FrameWork::countAlone(const traj::Frame& f, const FrameInfo& info,
                                            const Computed& c, int threads, bool* beyond) {
  lattice::Cell cell;
  return countFrame(f, info, c, threads, false, beyond, &cell);
}

const count::Columns& FrameWork::countFrame(const traj::Frame& f, const FrameInfo& info,
                                            const Computed& c, int threads, bool firstFrame,
                                            bool* beyond, lattice::Cell* countedCell) {
  const Options& o = o_;
  Grouped& g = impl_->g;
  g.from(f, c.species.size(), o.excludeMolecule);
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
  if (!lattice::usable(f.cell) || !(f.cell.volume() > 0))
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
  if (firstFrame) warnOfWork(f, width, info);
  if (!reduced.identity) turn(g, reduced.rotation);
  const lattice::Cell& cell = reduced.cell;
  if (!impl_->counter.images(g.points, cell, 1.0 / o.dr, o.bins, threads, impl_->columns))
    throw InputError(where(info) + "the cell cannot be counted (too thin or too skewed)");
  if (o.excludeMolecule) {
    if (f.molecule != c.molecule)
      throw InputError(where(info) +
                       "--exclude-molecule: the atoms' molecules differ from the first frame's");
    if (impl_->pairsFor != f.kind) {
      impl_->sameMolecule.clear();
      for (const std::vector<int>& m : moleculesOf(f.molecule))
        for (std::size_t x = 0; x < m.size(); ++x)
          for (std::size_t y = x + 1; y < m.size(); ++y) {
            const int p = g.pointOf[m[x]], q = g.pointOf[m[y]];
            if (p >= 0 && q >= 0) impl_->sameMolecule.push_back({p, q});
          }
      impl_->pairsFor = f.kind;
    }
    impl_->counter.takeOffNearest(g.points, cell, 1.0 / o.dr, o.bins, impl_->sameMolecule,
                                  impl_->columns);
  }
  *beyond = impl_->counter.stats().beyondNearest;
  *countedCell = cell;
  return impl_->columns;
}

std::vector<const std::int64_t*> FrameWork::pairColumns(const Computed& c) const {
  std::vector<const std::int64_t*> cols;
  for (const Pair& p : c.pairs) cols.push_back(impl_->columns.column(count::pairColumn(p.a, p.b)));
  return cols;
}

namespace {

// Frames below this many atoms are counted a whole frame a thread, several
// frames at once; larger ones with their cells split between the threads.
// A frame of a few thousand atoms takes a millisecond or two: split, its
// threads spend much of that waiting for each other; a frame of a million
// atoms would take a copy and a cell list per thread.
constexpr std::size_t kInFlightAtoms = 200000;

int inFlightCores() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// What a counted frame brings to the averages.
struct FrameResult {
  count::Columns columns;
  double volume = 0, width = 0;
  std::size_t atoms = 0;
  long long number = 0;
  double fractionRead = -1;
  bool beyond = false;
  std::exception_ptr error;
};

// Frames counted on threads of their own, each with a FrameWork of its
// own, one frame a thread, and taken back in their order: the averages
// then add the same numbers in the same order as a count of one frame
// after another, and a refusal is the first frame's that has one.
class FramesInFlight {
 public:
  FramesInFlight(const Options& o, const Computed& c, int workers)
      : c_(c), slots_(2 * static_cast<std::size_t>(workers)) {
    for (int w = 0; w < workers; ++w) works_.push_back(std::make_unique<FrameWork>(o));
    const signals::Held held;  // the counting threads never take the ending signals
    for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
  }
  ~FramesInFlight() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  FramesInFlight(const FramesInFlight&) = delete;
  FramesInFlight& operator=(const FramesInFlight&) = delete;

  // Takes a copy of the frame to count; first hands every frame counted,
  // in order, to `take`, and waits for one when every slot is taken.
  template <class Take>
  void submit(const traj::Frame& f, const FrameInfo& info, Take&& take) {
    for (;;) {
      handOver(take, submitted_ - taken_ == slots_.size());
      if (submitted_ - taken_ < slots_.size()) break;
    }
    Slot& s = slots_[submitted_ % slots_.size()];
    s.frame = f;
    s.info = info;
    {
      std::lock_guard<std::mutex> lock(m_);
      s.state = Slot::Waiting;
      s.seq = submitted_++;
    }
    cv_.notify_all();
  }
  // Hands every frame still counted over, in order.
  template <class Take>
  void finish(Take&& take) {
    while (taken_ < submitted_) handOver(take, true);
  }

 private:
  struct Slot {
    enum State { Free, Waiting, Counting, Done } state = Free;
    std::size_t seq = 0;
    traj::Frame frame;
    FrameInfo info;
    FrameResult result;
  };

  // The next frames in order that are counted (waiting for the first when
  // `wait`) go to `take`; a frame refused ends the run with its refusal.
  template <class Take>
  void handOver(Take& take, bool wait) {
    while (taken_ < submitted_) {
      Slot& s = slots_[taken_ % slots_.size()];
      {
        std::unique_lock<std::mutex> lock(m_);
        if (wait) cv_.wait(lock, [&] { return s.state == Slot::Done; });
        if (s.state != Slot::Done) return;
      }
      wait = false;
      if (s.result.error) std::rethrow_exception(s.result.error);
      take(s.result);
      {
        std::lock_guard<std::mutex> lock(m_);
        s.state = Slot::Free;
      }
      ++taken_;
    }
  }

  void work(int w) {
    for (;;) {
      Slot* s = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] {
          if (stop_) return true;
          for (Slot& x : slots_)
            if (x.state == Slot::Waiting && (!s || x.seq < s->seq)) s = &x;
          return s != nullptr;
        });
        if (stop_) return;
        s->state = Slot::Counting;
      }
      FrameResult& r = s->result;
      r.error = nullptr;
      try {
        r.columns = works_[w]->countAlone(s->frame, s->info, c_, 1, &r.beyond);
        r.volume = s->frame.cell.volume();
        r.width = lattice::smallestWidth(s->frame.cell);
        r.atoms = s->frame.atoms();
        r.number = s->info.number;
        r.fractionRead = s->info.fractionRead;
      } catch (...) {
        r.error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(m_);
        s->state = Slot::Done;
      }
      cv_.notify_all();
    }
  }

  const Computed& c_;
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<FrameWork>> works_;
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::size_t submitted_ = 0, taken_ = 0;
};

}  // namespace

Computed compute(Trajectory& t, const Options& o,
                 const std::function<void(long long frame, double fractionRead)>& progress,
                 std::ostream* warn, const FrameKeeper& keep) {
  Computed c;
  FrameWork work(o, warn);
  std::unique_ptr<Averager> avg;
  std::unique_ptr<FramesInFlight> flight;
  double density = 0;
  // A frame's numbers into the averages, in the order of the frames.
  auto add = [&](const count::Columns& columns, double volume, double width, std::size_t atoms,
                 long long number, double fractionRead) {
    avg->add(columns, volume);
    density += static_cast<double>(atoms) / volume;
    c.shortestWidth = c.firstUsed == number ? width : std::min(c.shortestWidth, width);
    if (progress) progress(number, fractionRead);
  };
  auto take = [&](const FrameResult& r) {
    // What count() notes for a frame it counts itself.
    c.beyondNearest = c.beyondNearest || r.beyond;
    c.lastUsed = r.number;
    add(r.columns, r.volume, r.width, r.atoms, r.number, r.fractionRead);
  };
  const Selection sel{o.first, o.last, o.every};
  // --com: each frame's molecules as their centres, counted as atoms.
  std::unique_ptr<MoleculeCentres> centres;
  if (o.com) centres = std::make_unique<MoleculeCentres>(o);
  traj::Frame centreFrame;
  FrameInfo centreInfo;
  try {
    c.loop = forEachFrame(t, sel, [&](const traj::Frame& read, const FrameInfo& readInfo) {
      if (centres) centres->centres(read, readInfo, centreFrame, centreInfo);
      const traj::Frame& f = centres ? centreFrame : read;
      const FrameInfo& info = centres ? centreInfo : readInfo;
      if (keep) keep(f, info);
      if (flight) return flight->submit(f, info, take);
      const bool first = !avg;
      if (first) {
        work.first(f, info, c);
        avg = std::make_unique<Averager>(o.bins, o.dr, c.pairs, c.atoms);
        avg->leaveOut(c.excluded);
      }
      const count::Columns& columns = work.count(f, info, c);
      add(columns, f.cell.volume(), lattice::smallestWidth(f.cell), f.atoms(), info.number,
          info.fractionRead);
      // After the first frame (counted here, as it fixes the species and
      // warns of a long count) small frames go to threads of their own.
      // As many frames at once as the machine has cores: each holds a
      // frame's copy and an engine of its own, so more would only take
      // memory (--threads 256 on two cores).
      const int workers = std::min<int>(o.threads, inFlightCores());
      if (first && workers > 1 && f.atoms() < kInFlightAtoms && !c.file08)
        flight = std::make_unique<FramesInFlight>(o, c, workers);
    });
    if (flight) flight->finish(take);
  } catch (...) {
    // A frame counted before the one that failed may have been refused
    // too: the first refusal in frame order is the run's.
    if (flight) flight->finish(take);
    throw;
  }
  if (!avg) throw InputError(noFrameSelected(o, c.loop.skipped));
  if (centres) c.moleculesNote = centres->described();
  c.averages = avg->finish(o.blocks);
  c.meanDensity = density / static_cast<double>(c.loop.used);
  return c;
}

std::string noFrameSelected(const Options& o, long long frames) {
  return o.files.front() + (o.files.size() > 1 ? " ...: " : ": ") +
         "no frame in the selection (--first " + std::to_string(o.first) + "; the trajectory has " +
         std::to_string(frames) + " frames)";
}

std::vector<Pair> pairsOf(const std::vector<std::string>& asked,
                          const std::vector<std::string>& species) {
  return resolvePairs(asked, species);
}

}  // namespace korb::rdf
