/*
 * Buffers frames in reserved chunks and, once one more chunk would pass the budget, transposes
 * them to atom-major order into an unlinked scratch file. An open descriptor marks that mode:
 * add() then spills each filled chunk, and gather() reads the file instead of pending_. finish()
 * must follow the last add(), or gather() would miss the frames still waiting in memory. Chunks
 * keep their arrival order, so each series comes out in time order either way.
 */
#include "transport/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace korb::transport {

SeriesStore::SeriesStore(int atoms, int width, double budget, std::string scratchDir)
    : atoms_(atoms), width_(width), budget_(budget), dir_(std::move(scratchDir)) {
  // A quarter of the budget a chunk: held frames (the whole budget before
  // the first spill, one chunk after it) plus the chunk being turned stay
  // within 1.25 budgets, and after the spill, atom blocks get half of it.
  const double frameBytes = 8.0 * atoms_ * width_;
  // At least one frame, even when a frame is larger than the budget. With 100 atoms, width 3 and a
  // budget of 96000 bytes, a frame takes 2400 bytes and a chunk holds 10.
  chunkFrames_ = static_cast<int>(std::clamp(budget_ / 4 / frameBytes, 1.0, 1e9));
}

SeriesStore::~SeriesStore() {
  if (fd_ >= 0) ::close(fd_);
}

void SeriesStore::add(const double* frame) {
  const std::size_t n = static_cast<std::size_t>(atoms_) * width_;
  if (pending_.empty() || pending_.back().size() + n > pending_.back().capacity()) {
    // In memory while everything so far fits in the budget; from the
    // first frame that does not, in chunks through the file.
    const double held =
        8.0 * static_cast<double>(n) * chunkFrames_ * static_cast<double>(pending_.size() + 1);
    // The chunk about to be reserved is counted too: with chunks of exactly a quarter budget, four
    // fit and the fifth starts the spill.
    if (fd_ >= 0 || held > budget_) spill();
    pending_.emplace_back();
    pending_.back().reserve(n * static_cast<std::size_t>(chunkFrames_));
  }
  pending_.back().insert(pending_.back().end(), frame, frame + n);
  ++frames_;
}

void SeriesStore::finish() {
  if (fd_ >= 0) spill();
}

void SeriesStore::spill() {
  if (fd_ < 0) {
    std::string path = dir_ + "/korb-msd-XXXXXX";
    fd_ = ::mkstemp(path.data());
    if (fd_ < 0)
      throw std::runtime_error("cannot make a scratch file in " + dir_ + " (" +
                               std::strerror(errno) + ")");
    ::unlink(path.c_str());
  }
  const std::size_t w = static_cast<std::size_t>(width_);
  for (std::vector<double>& chunk : pending_) {
    const int count = static_cast<int>(chunk.size() / (w * atoms_));
    if (count == 0) continue;
    turned_.resize(chunk.size());
    // Frame k of atom i moves from slot k * atoms_ + i to i * count + k: with 2 atoms and 3
    // frames, frame 1 of atom 1 goes from slot 3 to slot 4.
    for (int k = 0; k < count; ++k)
      for (int i = 0; i < atoms_; ++i)
        std::copy_n(&chunk[(static_cast<std::size_t>(k) * atoms_ + i) * w], w,
                    &turned_[(static_cast<std::size_t>(i) * count + k) * w]);
    // Swapping with an empty vector gives the memory back, which clear() would not, so chunk and
    // turned copy are not both held during the write.
    std::vector<double>().swap(chunk);
    const char* p = reinterpret_cast<const char*>(turned_.data());
    std::size_t left = turned_.size() * sizeof(double);
    while (left > 0) {
      // A write may take fewer bytes than asked; written_ advances by what was taken, so the next
      // one continues there.
      const ssize_t got = ::pwrite(fd_, p, left, static_cast<off_t>(written_));
      if (got <= 0)
        throw std::runtime_error("cannot write the scratch file in " + dir_ + " (" +
                                 (got < 0 ? std::strerror(errno) : "nothing written") + ")");
      p += got, left -= static_cast<std::size_t>(got), written_ += static_cast<std::uint64_t>(got);
    }
    chunkSizes_.push_back(count);
  }
  pending_.clear();
}

int SeriesStore::atomsPerBlock() const {
  const double atomBytes = 8.0 * std::max(frames_, 1) * width_;
  return static_cast<int>(std::clamp(budget_ / 2 / atomBytes, 1.0, static_cast<double>(atoms_)));
}

void SeriesStore::gather(int first, int count, std::vector<double>& out) const {
  const std::size_t w = static_cast<std::size_t>(width_), f = static_cast<std::size_t>(frames_);
  out.resize(static_cast<std::size_t>(count) * f * w);
  std::size_t frame = 0;
  if (fd_ < 0) {
    for (const std::vector<double>& chunk : pending_) {
      const std::size_t n = chunk.size() / (w * atoms_);
      for (std::size_t k = 0; k < n; ++k, ++frame)
        for (int i = 0; i < count; ++i) {
          const double* from = &chunk[(k * atoms_ + first + i) * w];
          double* to = &out[(static_cast<std::size_t>(i) * f + frame) * w];
          for (std::size_t c = 0; c < w; ++c) to[c] = from[c];
        }
    }
    return;
  }
  std::vector<double> piece;
  std::uint64_t chunkAt = 0;
  for (const int frames : chunkSizes_) {
    const std::size_t n = static_cast<std::size_t>(frames);
    piece.resize(static_cast<std::size_t>(count) * n * w);
    // Each atom has n * w numbers in a chunk: with 10 frames and width 3, atom 20 starts 20 * 10 *
    // 3 * 8 = 4800 bytes in.
    const std::uint64_t at = chunkAt + static_cast<std::uint64_t>(first) * n * w * sizeof(double);
    char* p = reinterpret_cast<char*>(piece.data());
    std::size_t left = piece.size() * sizeof(double), done = 0;
    while (left > 0) {
      const ssize_t got = ::pread(fd_, p + done, left, static_cast<off_t>(at + done));
      if (got <= 0)
        throw std::runtime_error("cannot read the scratch file back (" +
                                 std::string(got < 0 ? std::strerror(errno) : "cut short") + ")");
      done += static_cast<std::size_t>(got), left -= static_cast<std::size_t>(got);
    }
    for (int i = 0; i < count; ++i)
      std::copy_n(&piece[static_cast<std::size_t>(i) * n * w], n * w,
                  &out[(static_cast<std::size_t>(i) * f + frame) * w]);
    chunkAt += static_cast<std::uint64_t>(atoms_) * n * w * sizeof(double);
    frame += n;
  }
}

}  // namespace korb::transport
