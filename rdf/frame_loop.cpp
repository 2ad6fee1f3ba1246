#include "rdf/frame_loop.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/signals.h"

namespace korb::rdf {

Trajectory::Trajectory(std::size_t files, Opener open, traj::OpenOptions options)
    : files_(files), open_(std::move(open)), options_(std::move(options)) {}

Trajectory Trajectory::ofFiles(const std::vector<std::string>& paths, traj::Format format,
                               const traj::OpenOptions& options) {
  Trajectory t(
      paths.size(),
      [paths, format](std::size_t k, const traj::OpenOptions& o) {
        return traj::openTrajectory(paths[k], format, o);
      },
      options);
  for (const std::string& p : paths) {
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(p, ec);
    const auto size = regular ? std::filesystem::file_size(p, ec) : 0;
    t.sizes_.push_back(regular && !ec ? static_cast<long long>(size) : -1);
  }
  return t;
}

double Trajectory::fractionRead() const {
  if (sizes_.size() != files_ || !reader_ || at_ == 0) return -1;
  long long total = 0, done = 0;
  for (std::size_t k = 0; k < files_; ++k) {
    if (sizes_[k] < 0) return -1;
    total += sizes_[k];
    if (k + 1 < at_) done += sizes_[k];
  }
  const long long here = reader_->bytesRead();
  if (here < 0 || total <= 0) return -1;
  return std::min(1.0, static_cast<double>(done + here) / static_cast<double>(total));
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

std::string where(const FrameInfo& info) {
  return info.file + ": frame " + std::to_string(info.inFile) + ": ";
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
        info->fractionRead = t.fractionRead();
        if (info->kinds.names != t.kinds().names) info->kinds = t.kinds();
        return true;
      }
      if (!t.skip()) return false;
      at = n;
      ++st.skipped;
    }
  };
  // One reading thread for the whole loop, a frame ahead of the count: a
  // thread started for each frame began its work up to milliseconds late
  // on a virtual machine, longer than a small frame takes to count. Two
  // buffers: the reader fills one while the count takes the other.
  struct Buffer {
    traj::Frame frame;
    FrameInfo info;
    bool full = false;  // read, not yet counted
    bool end = false;   // no frame: the selection or the trajectory ended
    std::exception_ptr error;
  };
  Buffer buffers[2];
  std::mutex m;
  std::condition_variable cv;
  bool stop = false;
  auto read = [&] {
    for (int k = 0;; k ^= 1) {
      Buffer& b = buffers[k];
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stop || !b.full; });
        if (stop) return;
      }
      bool got = false;
      std::exception_ptr error;
      try {
        got = fetch(&b.frame, &b.info);
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(m);
        b.full = true;
        b.end = !got;
        b.error = error;
      }
      cv.notify_all();
      if (!got) return;
    }
  };
  std::thread reader;
  {
    // The reading thread never takes the ending signals (base/signals.h).
    const signals::Held held;
    reader = std::thread(read);
  }
  auto halt = [&] {
    {
      std::lock_guard<std::mutex> lock(m);
      stop = true;
    }
    cv.notify_all();
    reader.join();  // the reader must not outlive the frames it fills
  };
  for (int k = 0;; k ^= 1) {
    Buffer& b = buffers[k];
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return b.full; });
    }
    if (b.end) {
      halt();
      if (b.error) std::rethrow_exception(b.error);
      break;
    }
    try {
      count(b.frame, b.info);
    } catch (...) {
      halt();
      throw;
    }
    ++st.used;
    {
      std::lock_guard<std::mutex> lock(m);
      b.full = false;
    }
    cv.notify_all();
  }
  return st;
}

}  // namespace korb::rdf
