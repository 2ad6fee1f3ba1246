// The frames of a trajectory of one or more files, read on one thread while
// the previous frame is counted on the others.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "traj/reader.h"

namespace korb::rdf {

// Several files read one after another as one trajectory. Each file after
// the first is opened with the species known so far, so that a species has
// the same index in every file (matched by name).
class Trajectory {
 public:
  using Opener =
      std::function<std::unique_ptr<traj::Reader>(std::size_t file, const traj::OpenOptions&)>;
  Trajectory(std::size_t files, Opener open, traj::OpenOptions options);
  // The files opened by their paths, in the given format.
  static Trajectory ofFiles(const std::vector<std::string>& paths, traj::Format format,
                            const traj::OpenOptions& options);

  bool next(traj::Frame& f);  // throws traj::ReadError
  bool skip();
  const traj::Kinds& kinds() const { return kinds_; }
  // The file of the frame last read, and that frame's number in it.
  std::string file() const { return reader_ ? reader_->path() : std::string(); }
  long long frameInFile() const { return reader_ ? reader_->framesRead() : 0; }
  // The share of the trajectory's bytes read so far (0..1), where the files'
  // sizes and the reader's place tell it (uncompressed files given by
  // name); -1 otherwise.
  double fractionRead() const;

 private:
  bool advance();  // opens the next file; false when there is none
  std::size_t files_, at_ = 0;
  std::vector<long long> sizes_;  // of each file, when known (ofFiles)
  Opener open_;
  traj::OpenOptions options_;
  std::unique_ptr<traj::Reader> reader_;
  traj::Kinds kinds_;
};

// Which frames are used: first, first + every, ... up to last (1-based;
// last 0: to the end).
struct Selection {
  long long first = 1, last = 0, every = 1;
};

// Where a frame came from, taken when it was read (the reader is by then
// at work on the next one).
struct FrameInfo {
  long long number = 0;  // 1-based, in the whole trajectory
  std::string file;
  long long inFile = 0;      // 1-based, in its file
  double fractionRead = -1;  // of the trajectory's bytes once it was read (see Trajectory)
  traj::Kinds kinds;         // the species known once it was read
};

// "file: frame N: ", where a message about a frame starts.
std::string where(const FrameInfo& info);

struct LoopStats {
  long long used = 0, skipped = 0;
};

// Reads the selected frames and hands each to `count` with where it came
// from; the next selected frame is read on a thread of its own while
// `count` works (`count` must not touch `t`). Errors of either side
// propagate.
LoopStats forEachFrame(Trajectory& t, const Selection& sel,
                       const std::function<void(const traj::Frame&, const FrameInfo&)>& count);

}  // namespace korb::rdf
