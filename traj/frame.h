// The data model of a trajectory frame, shared by the readers (one per file
// format) and by the program that counts over the frames.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/huge_allocator.h"
#include "lattice/lattice.h"
#include "md/read_fault.h"

namespace korb::traj {

// The periodic cell of a frame (lattice/lattice.h).
using Cell = lattice::Cell;

// One frame. Atoms keep the order the reader settled on (a LAMMPS dump sorted
// by id, an XYZ file in its line order). Positions are Cartesian Å, wrapped
// or not: the counting maps them into the cell itself.
struct Frame {
  std::int64_t timestep = -1;  // when the file names one
  Cell cell;
  // The species of each atom as an index into `kinds` (below). Readers keep
  // one list of kinds for the whole file, so indices mean the same thing in
  // every frame of a file.
  std::vector<std::uint16_t> kind;
  std::vector<double, HugeAllocator<double>> xyz;  // 3 per atom
  bool unwrapped = false;  // the file's positions are unwrapped (LAMMPS xu, xsu)
  // Where the file has them and they were asked for (OpenOptions::
  // molecules): each atom's molecule number and mass; empty otherwise.
  std::vector<std::int64_t> molecule;
  std::vector<double> mass;
  // Where the file has them and they were asked for (OpenOptions::
  // dynamics): charges, velocities (three an atom, turned with the
  // positions; Å per the file's time unit) and image flags (three an atom:
  // the lattice vectors the position was wrapped by); empty otherwise.
  std::vector<double> charge;
  std::vector<double> velocity;
  // With dynamics, where the file numbers its atoms (a LAMMPS dump's id):
  // each atom's number, so that a program following atoms through time
  // can tell that every frame holds the same ones; empty otherwise.
  std::vector<std::int64_t> id;
  std::vector<std::int32_t> image;
  std::size_t atoms() const { return kind.size(); }
};

// What the readers know of the species: the labels in the order the program
// must use them. Numeric LAMMPS types sort by number ("1", "2", ... unless
// named); named species (an element column, XYZ symbols) keep the order in
// which they first appear in the first frame read.
struct Kinds {
  // The most species a trajectory may have. Real systems have tens; every
  // pair of species is counted, so thousands would only fill memory.
  static constexpr std::size_t kMost = 1000;
  std::vector<std::string> names;
  // The kinds are numeric types (LAMMPS types, numeric XYZ species), in the
  // order of their numbers; their names are the --types names, else those of
  // an element column, else the numbers themselves.
  bool numeric = false;
  // The index of `name`, appended when new; -1 when it is new and the list
  // already holds kMost (the reader refuses the file, saying where).
  int index(std::string_view name);
  // The refusal's reason.
  static std::string tooMany();
};

// A refused input: which file, which frame (1-based, 0 when before any frame),
// which line (1-based, 0 when it does not apply) and why. The one fault
// every reader throws, of trajectories and of the MD files alike.
using ReadError = md::ReadFault;

}  // namespace korb::traj
