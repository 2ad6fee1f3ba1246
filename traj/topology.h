// What names the atoms of a trajectory that carries only positions (XTC,
// TRR, DCD, NetCDF): a topology file of the same atoms in the same order.
// Read from a GROMACS .gro, a PDB, a LAMMPS data file (Atoms, Masses) or
// the first frame of a LAMMPS dump or an XYZ file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "traj/reader.h"

namespace korb::traj {

struct Topology {
  std::string path;
  // Each atom's species label: an element where the file gives one, else
  // the atom's name without its trailing digits (HW1, HW2: HW); the type
  // number of a LAMMPS data file (`numeric`: --types names them).
  std::vector<std::string> label;
  bool numeric = false;
  // Where the file has them; empty otherwise.
  std::vector<std::int64_t> molecule;
  std::vector<double> charge, mass;
  std::size_t atoms() const { return label.size(); }
};

// Throws ReadError (file, line, reason) for a file it cannot use.
Topology readTopology(const std::string& path, const OpenOptions& opts);

// The kinds of the topology's atoms: numeric types in the order of their
// numbers, named by --types (else their numbers); labels in the order they
// first appear; both after opts.knownKinds. `kind` gets each atom's index.
void settleKinds(const Topology& t, const OpenOptions& opts, Kinds& kinds,
                 std::vector<std::uint16_t>& kind);

}  // namespace korb::traj
