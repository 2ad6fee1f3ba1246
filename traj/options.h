// What a user writes on a command line for a trajectory: the format's name
// (--format), the names of numeric types (--types) and the cell of frames
// that carry none (--box). Every program on the trajectory readers parses
// them here, with the same words in its messages.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "traj/reader.h"

namespace korb::traj {

// The name a user gives a format on the command line ("lammpstrj", "xyz",
// "snapshot", "xtc", "trr", "dcd", "netcdf", "auto") and back.
inline constexpr const char* kFormatNames =
    "auto, lammpstrj, xyz, snapshot, xtc, trr, dcd or netcdf";
std::optional<Format> formatFromName(const std::string& name);
const char* formatName(Format f);

// Parses "1=K,2=Cl" into `names`. Throws std::invalid_argument with a
// message that quotes the piece it could not use.
std::map<long long, std::string> parseTypeNames(const std::string& text);
// Parses "a,b,c" or "a,b,c,alpha,beta,gamma" (Å, degrees) into a cell with a
// along x and b in the xy plane. Throws std::invalid_argument for text that
// is not six (or three) numbers, non-positive lengths and angles that give
// no volume.
Cell parseBox(const std::string& text);

// Those options' lines in a program's --help.
inline constexpr const char* kInputOptionsHelp =
    "  --format F                  auto (from the content), lammpstrj, xyz, snapshot, xtc, "
    "trr,\n"
    "                              dcd or netcdf\n"
    "  --topology FILE             names the atoms of XTC, TRR, DCD and NetCDF files: .gro,\n"
    "                              .pdb, LAMMPS data (.data), or a dump/XYZ frame\n"
    "  --types 1=K,2=Cl            names of numeric types\n"
    "  --box a,b,c[,alpha,beta,gamma]  cell (A, degrees) of frames without one\n";

// The options every program on the readers takes for its inputs:
// --format, --topology, --types and --box. True when `name` is one of them,
// its value then taken into `format` or `open`; throws
// std::invalid_argument, in the words of the message a user sees, for a
// value it cannot use.
bool takeInputOption(const std::string& name, const std::string& value, Format& format,
                     OpenOptions& open);

// For the outputs' headers where a topology names the atoms (every binary
// trajectory): "formats: a.xtc xtc, b.xtc xtc; atoms named by top.gro".
// Empty without a topology, so that the headers of text inputs stay as
// they were.
std::string inputsLine(const std::vector<std::string>& files, Format f,
                       const std::string& topology);

}  // namespace korb::traj
