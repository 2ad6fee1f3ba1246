#include "rdf/frame_loop.h"

#include <future>

#include "base/signals.h"

namespace korb::rdf {

Trajectory::Trajectory(std::size_t files, Opener open, traj::OpenOptions options)
    : files_(files), open_(std::move(open)), options_(std::move(options)) {}

Trajectory Trajectory::ofFiles(const std::vector<std::string>& paths, traj::Format format,
                               const traj::OpenOptions& options) {
  return Trajectory(
      paths.size(),
      [paths, format](std::size_t k, const traj::OpenOptions& o) {
        return traj::openTrajectory(paths[k], format, o);
      },
      options);
}

bool Trajectory::advance() {
  if (at_ >= files_) return false;
  traj::OpenOptions o = options_;
  if (reader_) o.knownKinds = reader_->kinds().names;
  reader_ = open_(at_++, o);
  return true;
}

bool Trajectory::next(traj::Frame& f) {
  for (;;) {
    if (reader_ && reader_->next(f)) {
      kinds_ = reader_->kinds();
      return true;
    }
    if (!advance()) return false;
  }
}

bool Trajectory::skip() {
  for (;;) {
    if (reader_ && reader_->skip()) {
      kinds_ = reader_->kinds();
      return true;
    }
    if (!advance()) return false;
  }
}

LoopStats forEachFrame(Trajectory& t, const Selection& sel,
                       const std::function<void(const traj::Frame&, const FrameInfo&)>& count) {
  LoopStats st;
  long long at = 0;  // frames passed so far
  // The next selected frame into f (where it came from into *info); false
  // at the end of the selection or of the trajectory. Runs on the reading
  // thread, one call at a time.
  auto fetch = [&](traj::Frame* f, FrameInfo* info) {
    for (;;) {
      const long long n = at + 1;
      if (sel.last > 0 && n > sel.last) return false;
      const bool wanted = n >= sel.first && (n - sel.first) % sel.every == 0;
      if (wanted) {
        if (!t.next(*f)) return false;
        at = n;
        info->number = n;
        info->file = t.file();
        info->inFile = t.frameInFile();
        if (info->kinds.names != t.kinds().names) info->kinds = t.kinds();
        return true;
      }
      if (!t.skip()) return false;
      at = n;
      ++st.skipped;
    }
  };
  traj::Frame frames[2];
  FrameInfo infos[2];
  int cur = 0;
  // The reading thread never takes the ending signals (base/signals.h).
  auto readAhead = [&](int buf) {
    const signals::Held held;
    return std::async(std::launch::async, fetch, &frames[buf], &infos[buf]);
  };
  std::future<bool> ahead = readAhead(0);
  while (ahead.get()) {
    const int nextBuf = 1 - cur;
    ahead = readAhead(nextBuf);
    try {
      count(frames[cur], infos[cur]);
    } catch (...) {
      ahead.wait();  // the reader must not outlive the frames it fills
      throw;
    }
    ++st.used;
    cur = nextBuf;
  }
  return st;
}

}  // namespace korb::rdf
