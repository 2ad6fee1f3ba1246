// Opening a trajectory: one reader per file format behind one interface, the
// format found from the content or named by the user, and the two options
// that complete what a file may leave out (type names, a cell).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "traj/frame.h"

namespace korb::traj {

enum class Format { Auto, LammpsDump, Xyz, Snapshot };

// The name a user gives a format on the command line ("lammpstrj", "xyz",
// "snapshot", "auto") and back.
std::optional<Format> formatFromName(const std::string& name);
const char* formatName(Format f);

struct OpenOptions {
  // Names of numeric types (LAMMPS types, numeric XYZ species): --types 1=K,2=Cl.
  std::map<long long, std::string> typeNames;
  // The cell of XYZ frames that carry no lattice: --box a,b,c[,alpha,beta,gamma].
  std::optional<Cell> box;
  // Kinds already known, in their order (say, from the first file of several
  // read as one trajectory, or from another process's first frame): the
  // reader starts from them, so kind indices mean the same thing in every
  // file, and appends any species they lack.
  std::vector<std::string> knownKinds;
};

// Parses "1=K,2=Cl" into `names`. Throws std::invalid_argument with a
// message that quotes the piece it could not use.
std::map<long long, std::string> parseTypeNames(const std::string& text);
// Parses "a,b,c" or "a,b,c,alpha,beta,gamma" (Å, degrees) into a cell with a
// along x and b in the xy plane. Throws std::invalid_argument for text that
// is not six (or three) numbers, non-positive lengths and angles that give
// no volume.
Cell parseBox(const std::string& text);

// The cell of lengths a, b, c (Å) and angles alpha (b^c), beta (a^c),
// gamma (a^b) in degrees: a along x, b in the xy plane. Throws
// std::invalid_argument when the angles cannot close a cell.
Cell cellFromParameters(double a, double b, double c, double alpha, double beta, double gamma);
// The same from the cosines of the angles (as our snapshots hold them).
Cell cellFromCosines(double a, double b, double c, double cosAlpha, double cosBeta,
                     double cosGamma);

// A general lattice (rows a, b, c in any orientation) turned into the
// lower-triangular convention of Cell, keeping lengths and angles, and the
// rotation that takes a position of the general frame to the same position
// in the turned one (x' = R x). A left-handed lattice is mirrored as well
// (R is then a reflection), which keeps every distance. Throws
// std::invalid_argument when the three vectors span no volume.
struct Orientation {
  Cell cell;
  std::array<std::array<double, 3>, 3> rotation{};
  bool identity = true;  // the lattice was already lower triangular
};
Orientation orientLattice(const std::array<std::array<double, 3>, 3>& lattice);

// The most compact cell of the same lattice, for counting: a cell whose
// edges are long and nearly parallel (a LAMMPS tilt many times the box, a
// lattice vector given as 10^5 a + b) has faces only a sliver apart, and
// the count would search a huge number of its images. First the tilts are
// taken down to at most half an edge (b - k a, c - l b - m a: the cell
// stays lower triangular, nothing turns); where the shortest basis of the
// same lattice (the greedy reduction of three vectors finds it) makes a
// cell more than 1 % thicker still, that one is taken and turned into the
// convention, and the positions must be turned with it (`rotation`, as
// orientLattice). A cell already compact (tilts at most half an edge)
// comes back as it was, bit for bit, identity set.
Orientation reduceLattice(const Cell& cell);

// The distance between opposite faces of the cell, the smallest of three.
double smallestWidth(const Cell& cell);

class Reader {
 public:
  virtual ~Reader() = default;
  // The next frame into `f` (its vectors keep their capacity from frame to
  // frame). False at the end of the trajectory. Throws ReadError.
  virtual bool next(Frame& f) = 0;
  // Passes over the next frame without reading its numbers (the atom lines'
  // count is still checked). False at the end. Throws ReadError.
  virtual bool skip() = 0;
  // The species seen so far, in the program's order. Complete for the first
  // frame once that frame has been read (or skipped); a species that first
  // appears in a later frame is appended when that frame is read.
  virtual const Kinds& kinds() const = 0;
  // Frames read or skipped so far.
  long long framesRead() const { return frames_; }
  const std::string& path() const { return path_; }

 protected:
  explicit Reader(std::string path) : path_(std::move(path)) {}
  std::string path_;
  long long frames_ = 0;
};

// The format of the file from its first bytes: a first non-blank line
// "ITEM: ..." is a LAMMPS dump, an integer alone on the first line XYZ,
// anything else is tried as one of our snapshots. Gzip files are looked into.
// Throws ReadError for a file that cannot be opened or is empty.
Format detectFormat(const std::string& path);

// Opens a reader. Format::Auto detects the format. Throws ReadError.
std::unique_ptr<Reader> openTrajectory(const std::string& path, Format f, const OpenOptions& opts);

// A reader over the frames that begin in the bytes [beginByte, endByte) of
// an uncompressed LAMMPS dump or XYZ file, so that several processes can
// share one file: it starts with the first frame beginning at or after
// beginByte and ends with the last frame beginning before endByte. A LAMMPS
// range seeks to beginByte and looks for the next "ITEM: TIMESTEP" (or the
// UNITS / TIME items before it; no atom line starts with "ITEM:"). An XYZ
// range walks the frames from the file's start by their count lines (only
// bytes are passed over, nothing is parsed), since a comment or an atom line
// can look like a count line. Line numbers in messages count from the file's
// start (lines before a LAMMPS range are counted only when a message needs
// them); frame numbers count from the file's start in XYZ, from the range's
// first frame in a LAMMPS dump. Give `opts.knownKinds` so that kind indices
// agree between ranges. Throws ReadError (also for a gzip file or a snapshot).
std::unique_ptr<Reader> openTrajectoryRange(const std::string& path, Format f,
                                            const OpenOptions& opts, std::uint64_t beginByte,
                                            std::uint64_t endByte);

}  // namespace korb::traj
