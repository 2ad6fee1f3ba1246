// What the readers of text trajectories (LAMMPS dumps, XYZ) share: the line
// source, the kinds, and how a fault of the file as a whole is placed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "traj/line_source.h"
#include "traj/reader.h"

namespace korb::traj {

// The per-atom tables of a frame are sized by the atom lines actually read,
// not by the count its header claims: a 200-byte file claiming 10^8 atoms
// is found short before it takes any memory to speak of. They start at the
// size the previous frame left (or 64 Ki atoms) and double as lines come.
// Where the bytes left in the file can hold the atom lines claimed (each
// `shortestLine` bytes at least), the claim is taken at once: growing a
// million atoms' tables by doubling spent more on copying and on fresh
// pages than on reading the lines.
inline std::size_t firstRoom(std::size_t claimed, std::size_t had, std::uint64_t bytesLeft,
                             std::size_t shortestLine) {
  if (bytesLeft != LineSource::kToEnd && claimed <= bytesLeft / shortestLine) return claimed;
  return std::min(claimed, std::max<std::size_t>(had, std::size_t{1} << 16));
}
inline std::size_t moreRoom(std::size_t claimed, std::size_t room) {
  return std::min(claimed, 2 * room);
}

class TextReader : public Reader {
 public:
  bool next(Frame& f) override { return placed(&f); }
  // The first frame fixes the order of the kinds: skipping it reads it whole.
  bool skip() override { return placed(frames_ == 0 && !kindsSeen_ ? &scratch_ : nullptr); }
  const Kinds& kinds() const override { return kinds_; }
  long long bytesRead() const override {
    return src_.gzip() ? -1 : static_cast<long long>(src_.lineOffset());
  }

 protected:
  TextReader(const std::string& path, std::uint64_t sourceBegin)
      : Reader(path), src_(path, sourceBegin) {}

  // Reads the next frame into *f, or passes over it when f is null; false
  // at the end.
  virtual bool frame(Frame* f) = 0;

  [[noreturn]] void fail(long long line, const std::string& reason) const {
    throw ReadError(path_, framesBefore_ + frames_ + 1, line, reason);
  }
  [[noreturn]] void failHere(const std::string& reason) const { fail(src_.line(), reason); }

  // The kind of a species name (Kinds::index), refused where it was read
  // once there are Kinds::kMost.
  int kindOf(const std::string& name) {
    const int k = kinds_.index(name);
    if (k < 0) failHere(Kinds::tooMany());
    return k;
  }

  LineSource src_;
  long long framesBefore_ = 0;  // frames passed over before a byte range
  bool empty_ = false;          // the whole file held no frame
  Kinds kinds_;
  bool kindsSeen_ = false;
  Frame scratch_;

 private:
  // A fault of the file as a whole (a damaged gzip stream) gets the frame
  // and line where it showed.
  bool placed(Frame* f) {
    bool got = false;
    try {
      got = frame(f);
    } catch (const ReadError& e) {
      if (e.frame != 0) throw;
      fail(src_.lineInFile(src_.linesRead() + 1), e.reason);
    }
    if (empty_) throw ReadError(path_, 0, 0, "the file holds no frame");
    return got;
  }
};

}  // namespace korb::traj
