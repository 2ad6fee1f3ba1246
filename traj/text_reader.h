// What the readers of text trajectories (LAMMPS dumps, XYZ) share: the line
// source, the kinds, and how a fault of the file as a whole is placed.
#pragma once

#include <cstdint>
#include <string>

#include "traj/line_source.h"
#include "traj/reader.h"

namespace korb::traj {

class TextReader : public Reader {
 public:
  bool next(Frame& f) override { return placed(&f); }
  // The first frame fixes the order of the kinds: skipping it reads it whole.
  bool skip() override { return placed(frames_ == 0 && !kindsSeen_ ? &scratch_ : nullptr); }
  const Kinds& kinds() const override { return kinds_; }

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
