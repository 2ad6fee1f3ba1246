// korb-rdf's command line.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sq/sq.h"
#include "traj/reader.h"

namespace korb::rdf {

// A command line that does not fit (exit status 2, with the usage text).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Limits that real work never meets, so that a mistyped option is refused
// at once rather than taking the machine's memory or hours (README, "Limits").
inline constexpr long long kMostBlocks = 1000;
inline constexpr long long kMostThreads = 256;
inline constexpr long long kMostFrame = 1'000'000'000'000;  // --first, --last, --every
inline constexpr long long kMostBins = 1'000'000;           // rmax / dr
// Species pairs times bins: every pair of species is counted, each pair-bin
// costing some hundred bytes over the tables, the block sums and the output.
inline constexpr long long kMostPairBins = 4'000'000;
// rmax over the cell's smallest width: beyond it the images of one frame
// run to millions of cells.
inline constexpr double kMostWidths = 20.0;
// How far outside the cell a position may lie, in cell widths (unwrapped
// coordinates of a long run are some tens).
inline constexpr double kFarthestCells = 1000.0;
// Bins times q values of one structure-factor transform (about a second
// for every 10^8).
inline constexpr long long kMostTransform = 1'000'000'000;
// Distances a frame above which korb-rdf says, before it starts, how long
// a frame will take.
inline constexpr double kLargeFrameWork = 2e9;

struct Options {
  std::vector<std::string> files;
  traj::Format format = traj::Format::Auto;
  traj::OpenOptions open;  // --types, --box
  double rmax = 10.0;
  double dr = 0.05;
  int bins = 200;                            // rmax / dr
  long long first = 1, last = 0, every = 1;  // last 0: to the end
  std::vector<std::string> pairs;            // "K-Cl" as given; empty: every pair
  int blocks = 5;
  int threads = 0;  // 0: the machine's cores
  std::string outDir = ".";
  std::string file08Dir;  // empty: no export for the analyzer
  // Structure factors (--sq).
  bool sq = false;
  double qmax = 20.0, dq = 0.02;
  sq::Window window = sq::Window::None;
  bool neutron = true, xray = true;
  bool radiationAsked = false;  // --radiation given: its totals are required
  std::string compareFile;
  // Local structure, counted in a second pass over the frames.
  std::vector<std::string> angles;                   // "Cl-K-Cl" as given (K at the vertex)
  double dtheta = 1.0;                               // degrees; divides 180
  bool sinWeighted = false;                          // angles per unit solid angle instead
  std::vector<std::string> cnDist;                   // "K-Cl": Cl neighbours of each K
  std::vector<std::pair<std::string, double>> cuts;  // --cut K-Cl=4.6 (either order)
  bool excludeMolecule = false;                      // pairs within one molecule left out
  bool com = false;                                  // molecules replaced by their centres of mass
  std::vector<std::pair<std::string, double>> masses;            // --masses K=39.1 (species)
  std::vector<std::pair<long long, std::string>> moleculeNames;  // --molecule-names 1=BMIM
  bool help = false, version = false;
};

const char* usageText();
const char* aboutText();
// What --help adds after the usage: an example and what the columns mean.
const char* helpText();
inline constexpr const char* kVersion = "0.1.0";

// The pieces of `text` between the separators (an empty text: one empty piece).
std::vector<std::string> splitAt(const std::string& text, char sep);

// Throws UsageError naming what does not fit.
Options parseOptions(int argc, const char* const* argv);

}  // namespace korb::rdf
