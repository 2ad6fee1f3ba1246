// A trajectory read for korb-msd: each atom's unwrapped positions (and
// velocities) through time, the system's centre of mass taken off, in a
// SeriesStore; the collective sums the Onsager coefficients and the
// conductivity need, per frame, in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/options.h"
#include "transport/store.h"

namespace korb::transport {

// A refused input: exit status 1, nothing written.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Motion {
  std::vector<std::string> species;
  std::vector<std::uint16_t> kind;  // per atom
  std::vector<long long> count;     // atoms per species
  std::vector<double> mass;         // per atom, g/mol
  std::vector<double> charge;       // per atom, e; empty: none known
  int atoms = 0, frames = 0;
  bool velocities = false;  // the store holds six numbers an atom: position, velocity (A/ps)
  std::unique_ptr<SeriesStore> store;
  std::vector<double> collective;  // [frame][species][3]: sum of the species' positions, A
  std::vector<double> chargeSum;   // [frame][3]: sum of q r, e A (with charges)
  std::vector<double> current;     // [frame][3]: sum of q v, e A/ps (with charges and velocities)
  double volume = 0;               // mean, A^3
  double frameTime = 0;            // ps between frames
  double kineticTemperature = 0;   // K, mean over frames (with velocities)
  std::string unwrapping;
};

Motion readMotion(const MsdOptions& o);

}  // namespace korb::transport
