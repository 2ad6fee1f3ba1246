// Opening a trajectory: one reader per file format behind one interface, the
// format found from the content or named by the user, and the two options
// that complete what a file may leave out (type names, a cell). How a user
// writes those on a command line: traj/options.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "traj/frame.h"

namespace korb::traj {

enum class Format { Auto, LammpsDump, Xyz, Snapshot, Xtc, Trr, Dcd, NetCdf };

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
  // Read the molecule and mass columns where a file has them (a LAMMPS
  // dump's mol and mass), into Frame::molecule and Frame::mass.
  bool molecules = false;
  // Read charges, velocities and image flags where a file has them (a
  // LAMMPS dump's q, vx vy vz, ix iy iz), into Frame::charge, ::velocity
  // and ::image.
  bool dynamics = false;
  // The file that names the atoms of a trajectory that carries only
  // positions (XTC, TRR, DCD, NetCDF): --topology (traj/topology.h).
  std::string topology;
  // Threads a reader may parse one large frame with (frames of 100,000
  // atoms and more; only the LAMMPS dump reader does so far).
  int threads = 1;
};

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
  // Bytes of the file read so far, where they tell how far the reading is
  // (an uncompressed text file); -1 otherwise.
  virtual long long bytesRead() const { return -1; }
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
// agree between ranges. Binary files: a DCD range finds its first frame by
// division (frames have one size), a TRR range by walking the frame headers,
// an XTC range by looking for a frame header from beginByte on (confirmed by
// the frame after it), a NetCDF range takes the frames k whose share of the
// file (k * size / frames) begins in it; DCD, TRR and NetCDF number frames
// from the file's start, XTC from the range's first. Throws ReadError (also
// for a gzip file or a snapshot).
std::unique_ptr<Reader> openTrajectoryRange(const std::string& path, Format f,
                                            const OpenOptions& opts, std::uint64_t beginByte,
                                            std::uint64_t endByte);

}  // namespace korb::traj
