// korb-rdf from the command line to the files: the frame loop over the
// engine, the averages, the output texts.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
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
  // The columns of c.pairs in the last frame counted.
  std::vector<const std::int64_t*> pairColumns(const Computed& c) const;

 private:
  void warnOfWork(const traj::Frame& f, double width, const FrameInfo& info) const;
  struct Impl;
  const Options& o_;
  std::ostream* warn_;
  std::unique_ptr<Impl> impl_;
};

// Counts over the selected frames of `t` and averages. Throws
// traj::ReadError or InputError for a refused input, UsageError for pairs
// that name species the trajectory lacks. `progress` (may be empty) is told
// of every frame counted.
Computed compute(Trajectory& t, const Options& o,
                 const std::function<void(long long frame)>& progress = {},
                 std::ostream* warn = nullptr);

// The pairs asked for (--pairs; every pair when none) among `species`.
// Throws UsageError for a name that is not a species.
std::vector<Pair> pairsOf(const std::vector<std::string>& asked,
                          const std::vector<std::string>& species);

// Writes rdf.dat and shell.dat (and sq.dat, sq_compare.dat and the
// --file08 files) all or none, and the summary line; the exit status (1
// with a message, and no file replaced, when one cannot be written).
struct Structure;
// `sq`, when given, adds sq.dat (and sq_compare.dat) to the outputs.
int writeResults(const Computed& c, const Options& o, std::ostream& out, std::ostream& err,
                 const Structure* sq = nullptr);

// Creates the output folders and checks that each file of the run can be
// created there (nothing is written): false with the reason in *why.
bool checkDestinations(const Options& o, std::string* why);

// The texts of rdf.dat and shell.dat.
std::string rdfText(const Computed& c, const Options& o);
std::string shellText(const Computed& c, const Options& o);

// The structure factors of --sq from the averages.
struct Structure {
  std::vector<double> q;
  std::vector<double> concentration;  // per species
  std::vector<std::string> labels;    // per unordered pair, sq::PairIndex order
  std::vector<std::vector<double>> partial;
  sq::Radiation neutron, xray;  // wq empty: not asked or not available
  std::vector<double> sNeutron, sXray;
  std::optional<sq::BhatiaThornton> bt;
  std::optional<sq::Comparison> compared;
  std::vector<std::string> notes;  // totals left out, told on standard error too
};
// Throws InputError for a total asked for species that are not elements
// with data, or a measured curve that cannot be read or compared.
// `measured`, when given, is the --compare curve already read.
Structure structure(const Computed& c, const Options& o, const sq::Measured* measured = nullptr);
std::string sqText(const Computed& c, const Options& o, const Structure& s);
std::string compareText(const Computed& c, const Options& o, const Structure& s);

// The whole program; the exit status.
int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace korb::rdf
