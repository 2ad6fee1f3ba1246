#include "traj/line_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "traj/frame.h"
#include "traj/text_fields.h"

namespace korb::traj {
namespace {

// Large enough that a system call or an inflate step is rare next to the
// parsing of the bytes it brings; small enough that the bytes the kernel
// copies in are still in the cache when they are parsed (2 MiB took twice
// the system time of 256 KiB here; mapping the file was slower still).
constexpr std::size_t kBuffer = std::size_t{1} << 18;
static_assert(kBuffer > LineSource::kLongestLine, "a whole line must fit the buffer");

gzFile asGz(void* p) {
  return static_cast<gzFile>(p);
}

std::string systemReason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

struct LineSource::Zstd {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  std::vector<char> in = std::vector<char>(ZSTD_DStreamInSize());
  ZSTD_inBuffer at{nullptr, 0, 0};
  std::size_t hint = 0;
  ~Zstd() { ZSTD_freeDCtx(ctx); }
};

// Decompression on a thread of its own, a few pieces ahead of the parser:
// a compressed dump then costs the longer of the two, not their sum. A
// fault of the stream reaches the parser where the good bytes before it
// run out, as it would without the thread.
struct LineSource::Ahead {
  static constexpr std::size_t kPiece = std::size_t{1} << 20, kPieces = 3;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::vector<char>> ready;
  std::vector<std::vector<char>> spare;
  std::size_t at = 0;  // bytes of ready.front() already taken
  bool ended = false, stop = false;
  std::exception_ptr fault;
  std::thread worker;

  void run(LineSource& src) {
    for (;;) {
      std::vector<char> piece;
      {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return stop || ready.size() < kPieces; });
        if (stop) return;
        if (!spare.empty()) {
          piece = std::move(spare.back());
          spare.pop_back();
        }
      }
      piece.resize(kPiece);
      std::size_t got = 0;
      std::exception_ptr failed;
      try {
        while (got < kPiece) {
          const std::size_t k = src.decompress(piece.data() + got, kPiece - got);
          if (k == 0) break;
          got += k;
        }
      } catch (...) {
        failed = std::current_exception();
      }
      piece.resize(got);
      std::lock_guard<std::mutex> lock(m);
      if (got > 0) ready.push_back(std::move(piece));
      if (failed || got < kPiece) {
        fault = failed;
        ended = true;
      }
      cv.notify_all();
      if (ended) return;
    }
  }

  std::size_t take(char* to, std::size_t n) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return !ready.empty() || ended; });
    if (ready.empty()) {
      if (fault) std::rethrow_exception(fault);
      return 0;
    }
    std::vector<char>& front = ready.front();
    const std::size_t k = std::min(n, front.size() - at);
    std::memcpy(to, front.data() + at, k);
    at += k;
    if (at == front.size()) {
      spare.push_back(std::move(front));
      ready.pop_front();
      at = 0;
      cv.notify_all();
    }
    return k;
  }
};

LineSource::LineSource(const std::string& path, std::uint64_t begin) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw ReadError(path, 0, 0, systemReason("cannot open the file"));
  unsigned char magic[4] = {0, 0, 0, 0};
  const ssize_t got = ::pread(fd_, magic, 4, 0);
  // A pipe cannot be looked into before it is read: zlib reads it either
  // way (a stream without the gzip magic passes through as it is).
  const bool isPipe = got < 0 && errno == ESPIPE;
  const bool isGzip = isPipe || (got >= 2 && magic[0] == 0x1f && magic[1] == 0x8b);
  const bool isZstd =
      got == 4 && magic[0] == 0x28 && magic[1] == 0xb5 && magic[2] == 0x2f && magic[3] == 0xfd;
  if (isZstd) {
    if (begin > 0) {
      ::close(fd_);
      fd_ = -1;
      throw ReadError(path, 0, 0,
                      "a byte range cannot be read from a zstd file; uncompress it first");
    }
    zstd_ = std::make_unique<Zstd>();
    if (!zstd_->ctx) {
      ::close(fd_);
      fd_ = -1;
      throw ReadError(path, 0, 0, "cannot start reading the zstd stream");
    }
  } else if (isGzip) {
    if (begin > 0) {
      ::close(fd_);
      fd_ = -1;
      throw ReadError(path, 0, 0,
                      "a byte range cannot be read from a gzip file; uncompress it first");
    }
    // zlib takes the descriptor over and closes it with gzclose.
    gz_ = gzdopen(fd_, "rb");
    if (!gz_) {
      ::close(fd_);
      fd_ = -1;
      throw ReadError(path, 0, 0, "cannot start reading the gzip stream");
    }
    fd_ = -1;
    gzbuffer(asGz(gz_), 1u << 18);
  } else {
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
      size_ = static_cast<std::uint64_t>(st.st_size);
  }
  buf_.reset(new char[kBuffer + kPadding]());
  cap_ = kBuffer;
  if (begin > 0) {
    // Start at the byte before `begin` and drop the line it belongs to: when
    // that byte is a line end, reading resumes exactly at `begin`.
    if (::lseek(fd_, static_cast<off_t>(begin - 1), SEEK_SET) < 0) {
      ::close(fd_);
      fd_ = -1;
      throw ReadError(path, 0, 0, systemReason("cannot seek in the file"));
    }
    bufOffset_ = begin - 1;
    std::string_view dropped;
    next(dropped);
    rangeStart_ = bufOffset_ + pos_;
    lines_ = 0;
    unterminated_ = false;
  } else {
    linesBefore_ = 0;
  }
}

LineSource::~LineSource() {
  if (ahead_) {
    {
      std::lock_guard<std::mutex> lock(ahead_->m);
      ahead_->stop = true;
    }
    ahead_->cv.notify_all();
    ahead_->worker.join();
  }
  if (gz_) gzclose(asGz(gz_));
  if (fd_ >= 0) ::close(fd_);
}

void LineSource::tooLong() const {
  throw ReadError(
      path_, 0, 0,
      "a line runs past " + std::to_string(kLongestLine) +
          " bytes, far beyond any line of a trajectory (it begins " +
          quoted(std::string_view(buf_.get() + pos_, std::min<std::size_t>(end_ - pos_, 80))) +
          "): this is not a text trajectory, or it is damaged");
}

bool& LineSource::decompressionThread() {
  static bool on = std::thread::hardware_concurrency() > 2;
  return on;
}

std::size_t LineSource::readSome(char* to, std::size_t n) {
  if (gz_ || zstd_) {
    // On two cores the thread competes with the program's own (korb-rdf's
    // reader and counting): measured there, a gzip dump's g(r) took 9%
    // longer with it, while reading alone took a third less. It runs where
    // a core is left for it.
    if (!decompressionThread()) return decompress(to, n);
    if (!ahead_) {
      ahead_ = std::make_unique<Ahead>();
      ahead_->worker = std::thread([this] { ahead_->run(*this); });
    }
    return ahead_->take(to, n);
  }
  for (;;) {
    const ssize_t got = ::read(fd_, to, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw ReadError(path_, 0, 0, systemReason("cannot read the file"));
  }
}

std::size_t LineSource::decompress(char* to, std::size_t n) {
  if (gz_) {
    const int got = gzread(asGz(gz_), to, static_cast<unsigned>(n));
    if (got < 0) {
      int code = 0;
      const char* msg = gzerror(asGz(gz_), &code);
      throw ReadError(path_, 0, 0,
                      std::string("the gzip stream is damaged or cut short (") + msg + ")");
    }
    if (got == 0) {
      // gzread returns 0 both at a clean end and when the stream stops
      // before its trailer; only the second leaves an error behind.
      int code = 0;
      const char* msg = gzerror(asGz(gz_), &code);
      if (code != Z_OK && code != Z_STREAM_END)
        throw ReadError(path_, 0, 0,
                        std::string("the gzip stream is damaged or cut short (") + msg + ")");
    }
    return static_cast<std::size_t>(got);
  }
  if (zstd_) {
    Zstd& z = *zstd_;
    ZSTD_outBuffer out{to, n, 0};
    while (out.pos == 0) {
      if (z.at.pos == z.at.size) {
        ssize_t got = 0;
        while ((got = ::read(fd_, z.in.data(), z.in.size())) < 0)
          if (errno != EINTR) throw ReadError(path_, 0, 0, systemReason("cannot read the file"));
        if (got == 0) {
          if (z.hint == 0) return 0;
          // The input is over: what the decoder still holds, if anything.
          const std::size_t r = ZSTD_decompressStream(z.ctx, &out, &z.at);
          if (ZSTD_isError(r) || out.pos == 0)
            throw ReadError(path_, 0, 0, "the zstd stream is cut short");
          z.hint = r;
          break;
        }
        z.at = {z.in.data(), static_cast<std::size_t>(got), 0};
      }
      const std::size_t r = ZSTD_decompressStream(z.ctx, &out, &z.at);
      if (ZSTD_isError(r))
        throw ReadError(path_, 0, 0,
                        std::string("the zstd stream is damaged (") + ZSTD_getErrorName(r) + ")");
      z.hint = r;
    }
    return out.pos;
  }
  return 0;
}

bool LineSource::fill() {
  if (eof_) return false;
  // Keep the unfinished line, at the start of the buffer.
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
    bufOffset_ += pos_;
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ >= kLongestLine) tooLong();
  const std::size_t got = readSome(buf_.get() + end_, cap_ - end_);
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += got;
  return true;
}

bool LineSource::nextSlow(std::string_view& line) {
  std::size_t scanned = pos_;
  for (;;) {
    const char* base = buf_.get();
    const void* nl = std::memchr(base + scanned, '\n', end_ - scanned);
    if (nl) {
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
      if (stop - pos_ >= kLongestLine) tooLong();
      std::size_t len = stop - pos_;
      if (len > 0 && base[pos_ + len - 1] == '\r') --len;
      line = std::string_view(base + pos_, len);
      lineOffset_ = bufOffset_ + pos_;
      pos_ = stop + 1;
      ++lines_;
      unterminated_ = false;
      return true;
    }
    const std::size_t kept = end_ - pos_;
    if (!fill()) {
      if (pos_ == end_) return false;
      if (end_ - pos_ >= kLongestLine) tooLong();
      std::size_t len = end_ - pos_;
      if (buf_[pos_ + len - 1] == '\r') --len;
      line = std::string_view(buf_.get() + pos_, len);
      lineOffset_ = bufOffset_ + pos_;
      pos_ = end_;
      ++lines_;
      unterminated_ = true;
      return true;
    }
    scanned = pos_ + kept;  // fill() moved the kept bytes to the front
  }
}

long long LineSource::skip(long long n) {
  long long done = 0;
  while (done < n) {
    const char* base = buf_.get();
    const void* nl = std::memchr(base + pos_, '\n', end_ - pos_);
    if (nl) {
      const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(nl) - base);
      if (stop - pos_ >= kLongestLine) tooLong();
      lineOffset_ = bufOffset_ + pos_;
      pos_ = stop + 1;
      ++lines_;
      ++done;
      unterminated_ = false;
      continue;
    }
    // No line end in the buffer: the rest is part of a line; read on
    // (bounded as any line is).
    std::string_view line;
    if (!next(line)) break;
    ++done;
  }
  return done;
}

std::string_view LineSource::peekLines() {
  // Less than a longest line ahead: bring in more first, so that a block is
  // large next to the cost of handing it to other threads (fill() keeps at
  // most that much of a line).
  if (end_ - pos_ < kLongestLine && !eof_) fill();
  const char* base = buf_.get() + pos_;
  const std::size_t ahead = end_ - pos_;
  const void* last = ahead > 0 ? ::memrchr(base, '\n', ahead) : nullptr;
  if (!last) return {};
  return std::string_view(base,
                          static_cast<std::size_t>(static_cast<const char*>(last) - base) + 1);
}

void LineSource::take(const char* end, std::size_t lines) {
  if (lines == 0) return;
  const char* base = buf_.get();
  const std::size_t stop = static_cast<std::size_t>(end - base);
  // The last line's start: what lineOffset() tells after reading it.
  const void* before = stop - pos_ > 1 ? ::memrchr(base + pos_, '\n', stop - pos_ - 1) : nullptr;
  const std::size_t lastStart =
      before ? static_cast<std::size_t>(static_cast<const char*>(before) - base) + 1 : pos_;
  lineOffset_ = bufOffset_ + lastStart;
  pos_ = stop;
  lines_ += static_cast<long long>(lines);
  unterminated_ = false;
}

long long LineSource::lineInFile(long long k) const {
  if (linesBefore_ < 0) {
    // Count the line ends before the range, once, when a message needs them.
    long long count = 0;
    std::vector<char> chunk(kBuffer);
    std::uint64_t at = 0;
    while (at < rangeStart_) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), rangeStart_ - at));
      const ssize_t got = ::pread(fd_, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) count += chunk[static_cast<std::size_t>(i)] == '\n';
      at += static_cast<std::uint64_t>(got);
    }
    linesBefore_ = count;
  }
  return linesBefore_ + k;
}

}  // namespace korb::traj
