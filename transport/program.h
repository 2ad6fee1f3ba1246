// korb-msd: self-diffusion coefficients and the ionic conductivity of a
// trajectory, from mean squared displacements over every time origin.
#pragma once

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "traj/reader.h"

namespace korb::transport {

struct MsdUsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct MsdOptions {
  std::vector<std::string> files;
  traj::Format format = traj::Format::Auto;
  traj::OpenOptions open;
  long long first = 1, last = 0, every = 1;
  int blocks = 5;
  int threads = 0;
  std::string outDir = ".";
  double dt = 0;         // fs a step (LAMMPS time steps); 0: not given
  double frameDt = 0;    // fs a frame; 0: not given
  long long maxLag = 0;  // frames; 0: half the frames used
  std::vector<std::pair<std::string, double>> masses, charges;
  double temperature = 0;                        // K; 0: not given (no conductivity)
  std::optional<std::pair<double, double>> fit;  // ps
  bool help = false, version = false;
};

MsdOptions parseMsdOptions(int argc, const char* const* argv);
const char* msdUsage();

// The whole program: exit status 0, 1 (input refused, nothing written) or
// 2 (usage).
int runMsd(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace korb::transport
