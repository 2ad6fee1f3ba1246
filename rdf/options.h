// korb-rdf's command line.
#pragma once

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
  bool help = false, version = false;
};

const char* usageText();
const char* aboutText();
inline constexpr const char* kVersion = "0.1.0";

// Throws UsageError naming what does not fit.
Options parseOptions(int argc, const char* const* argv);

}  // namespace korb::rdf
