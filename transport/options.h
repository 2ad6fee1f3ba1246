// korb-msd's command line.
#pragma once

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
  double memory = 1024e6;  // bytes of series held in memory; beyond: a scratch file
  std::string scratch;     // its folder; empty: the system's temporary folder
  bool realUnits = false;  // velocities in A/fs (LAMMPS real), else A/ps (metal)
  bool help = false, version = false;
};

MsdOptions parseMsdOptions(int argc, const char* const* argv);
const char* msdUsage();

}  // namespace korb::transport
