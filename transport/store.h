// The series of every atom through a trajectory, held within a memory
// budget: frames arrive one by one (atoms in order, `width` numbers each:
// a position, and a velocity where there is one); the analysis wants each
// atom's whole series at once. What fits in the budget stays in memory;
// beyond it, frames are written in chunks to a scratch file, each chunk
// turned atom-major ([atom][frame]), so that any run of atoms is one
// contiguous piece of every chunk and an atom block's series come back in
// as many reads as there are chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korb::transport {

class SeriesStore {
 public:
  // `budget`: bytes of series held in memory at once (frames before the
  // spill, atom blocks after); `scratchDir`: where the scratch file goes
  // when they do not fit (it is removed at once and lives only while it is
  // open).
  SeriesStore(int atoms, int width, double budget, std::string scratchDir);
  ~SeriesStore();
  SeriesStore(const SeriesStore&) = delete;
  SeriesStore& operator=(const SeriesStore&) = delete;

  // One frame: atoms x width numbers. Throws std::runtime_error when the
  // scratch file cannot be made or written (a full disk), saying which.
  void add(const double* frame);
  // No more frames: what is still in memory goes where the rest went.
  void finish();

  int frames() const { return frames_; }
  int width() const { return width_; }
  bool spilled() const { return fd_ >= 0; }
  double scratchBytes() const { return static_cast<double>(written_); }
  // How many atoms' whole series make one block within the budget.
  int atomsPerBlock() const;
  // The series of atoms [first, first + count): out[atom][frame][width].
  void gather(int first, int count, std::vector<double>& out) const;
  // Where every frame is still in one piece of memory ([frame][atom][width]):
  // its start, atom i's series then beginning at i * width with frames
  // atoms * width apart. Null otherwise: gather() then.
  const double* inOnePiece() const {
    return fd_ < 0 && pending_.size() == 1 ? pending_.front().data() : nullptr;
  }

 private:
  void spill();
  int atoms_, width_;
  double budget_;
  std::string dir_;
  int chunkFrames_;  // frames a chunk holds
  // Frames not written, in chunks ([frame][atom][width] each, reserved
  // whole, so that memory grows by a chunk and never by a doubling).
  std::vector<std::vector<double>> pending_;
  std::vector<int> chunkSizes_;  // frames of each chunk written
  std::uint64_t written_ = 0;
  int frames_ = 0;
  int fd_ = -1;
  std::vector<double> turned_;  // one chunk atom-major, on its way out
};

}  // namespace korb::transport
