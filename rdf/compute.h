// korb-rdf's computation: the checks and the count of each frame over the
// engine, the averages over the frames, and the pairs the user asked for.
// The single program and the MPI job count with the same pieces.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "count/count.h"
#include "rdf/averages.h"
#include "rdf/file08.h"
#include "rdf/frame_loop.h"
#include "rdf/options.h"

namespace korb::rdf {

// A refused input that the readers cannot see (frames that disagree, a
// cell without volume, no frame selected): exit status 1.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Computed {
  std::vector<std::string> species;
  std::vector<long long> atoms;  // per species, of the first frame used
  std::vector<Pair> pairs;       // counted; with --sq every unordered pair among them
  std::vector<int> shown;        // the pairs of rdf.dat and shell.dat (--pairs), indices into pairs
  Averages averages;
  double meanDensity = 0;    // mean over the frames used of N / V_f, Å^-3
  double shortestWidth = 0;  // the smallest cell width met, Å
  LoopStats loop;
  long long firstUsed = 0, lastUsed = 0;
  bool beyondNearest = false;            // some frame needed images beyond the nearest
  std::unique_ptr<File08Export> file08;  // with --file08
  std::string runNote;  // extra header line (say, how the frames were shared), or empty
  // --exclude-molecule: the first frame's molecule of each atom, and the
  // ordered pairs of each of `pairs` within one molecule (left out).
  std::vector<std::int64_t> molecule;
  std::vector<double> excluded;
  std::string moleculesNote;  // --com: how the centres were made (a header line)
};

// The checks and the counting of one frame, shared by compute() and the
// MPI program.
class FrameWork {
 public:
  // `warn`, when given, is told at the first frame when the count will be
  // long (an rmax many times the cell).
  explicit FrameWork(const Options& o, std::ostream* warn = nullptr);
  ~FrameWork();
  // The first frame used fixes c.species, c.atoms, c.pairs (and c.file08).
  // Throws UsageError for --pairs naming a species the frame lacks,
  // InputError for a system --file08 cannot hold.
  void first(const traj::Frame& f, const FrameInfo& info, Computed& c);
  // Checks the frame against the first (same species and numbers, a cell
  // with volume, finite positions; InputError otherwise) and counts it.
  const count::Columns& count(const traj::Frame& f, const FrameInfo& info, Computed& c);
  // The same checks and count on `threads` threads, noting nothing in c
  // (several FrameWorks may count frames of one run at once): whether a
  // point met another in more than one image goes to *beyond.
  const count::Columns& countAlone(const traj::Frame& f, const FrameInfo& info, const Computed& c,
                                   int threads, bool* beyond);
  // The columns of c.pairs in the last frame counted.
  std::vector<const std::int64_t*> pairColumns(const Computed& c) const;

 private:
  void warnOfWork(const traj::Frame& f, double width, const FrameInfo& info) const;
  // countAlone, the cell the count took (its most compact) into *cell.
  const count::Columns& countFrame(const traj::Frame& f, const FrameInfo& info, const Computed& c,
                                   int threads, bool firstFrame, bool* beyond, lattice::Cell* cell);
  struct Impl;
  const Options& o_;
  std::ostream* warn_;
  std::unique_ptr<Impl> impl_;
};

// Counts over the selected frames of `t` and averages. Throws
// traj::ReadError or InputError for a refused input, UsageError for pairs
// that name species the trajectory lacks. `progress` (may be empty) is told
// of every frame counted, and of the share of the trajectory read by then
// (-1 where it is not known: FrameInfo::fractionRead).
// `keep`, when given, is handed every frame used, in order, on the calling
// thread (a later pass may keep them rather than read them again).
using FrameKeeper = std::function<void(const traj::Frame&, const FrameInfo&)>;
Computed compute(Trajectory& t, const Options& o,
                 const std::function<void(long long frame, double fractionRead)>& progress = {},
                 std::ostream* warn = nullptr, const FrameKeeper& keep = {});

// The refusal of a selection that takes no frame of the `frames` there are.
std::string noFrameSelected(const Options& o, long long frames);

// The pairs asked for (--pairs; every pair when none) among `species`.
// Throws UsageError for a name that is not a species.
std::vector<Pair> pairsOf(const std::vector<std::string>& asked,
                          const std::vector<std::string>& species);

}  // namespace korb::rdf
