// Text files read and written record by record.
//
// Input files are read whole with read(2): snapshots, histograms, decks and
// the Monte Carlo files are at most some tens of megabytes, are read front
// to back (some twice, with rewind()), so one large read beats any stream.
// The history files, hundreds of megabytes read once, go through the
// block-wise md::LineReader instead.
// Output goes to a temporary file beside the target and is renamed over it
// on commit, so a failed or abandoned write never leaves a cut-off file.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/signals.h"
#include "base/team.h"
#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace {

std::string reason(int err) {
  return std::strerror(err);
}

// Reads [p, p+n) from fd, fewer only at the end of the file; the count
// read, or -1 with errno set.
ssize_t readFully(int fd, char* p, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t k = ::read(fd, p + got, n - got);
    if (k == 0) break;
    if (k < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<std::size_t>(k);
  }
  return static_cast<ssize_t>(got);
}

// Memory for n bytes of file. From 16 MB on it is aligned to 2 MB and
// marked for huge pages: faulting in a history file page by page costs more
// than parsing it (0.5 s against 0.1 s for 80 MB on a virtual machine).
// Smaller files (a snapshot of 32,000 atoms is 2.7 MB) stay on small pages:
// there rounding up to whole huge pages cost half as much memory again and
// bought no measurable time.
char* allocate(std::size_t n) {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  constexpr std::size_t kHugeFrom = std::size_t{16} << 20;
  if (n >= kHugeFrom) {
    std::size_t rounded = (n + kHuge - 1) & ~(kHuge - 1);
    if (void* p = std::aligned_alloc(kHuge, rounded)) {
      madvise(p, rounded, MADV_HUGEPAGE);  // only advice: fine if refused
      return static_cast<char*>(p);
    }
  }
  return static_cast<char*>(std::malloc(std::max<std::size_t>(n, 1)));
}

// The whole of file descriptor fd; 0 or an errno value. A regular file is
// read straight into a buffer of its size; anything else, or a file that
// grew meanwhile (an MD run still appending), goes on in chunks. Growth is
// probed with a small read first: moving the buffer (realloc) would split
// its huge pages again.
template <typename Buffer>
int readAll(int fd, Buffer& data, std::size_t& size) {
  struct stat st {};
  std::size_t capacity = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) capacity = static_cast<std::size_t>(st.st_size);
  data.reset(allocate(capacity));
  if (!data) return ENOMEM;
  ssize_t got = readFully(fd, data.get(), capacity);
  if (got < 0) return errno;
  size = static_cast<std::size_t>(got);
  char chunk[1 << 16];
  for (;;) {
    got = readFully(fd, chunk, sizeof chunk);
    if (got <= 0) return got < 0 ? errno : 0;
    if (size + static_cast<std::size_t>(got) > capacity) {
      capacity = size + static_cast<std::size_t>(got) + capacity / 2;
      char* bigger = static_cast<char*>(std::realloc(data.get(), capacity));
      if (!bigger) return ENOMEM;
      data.release();
      data.reset(bigger);
    }
    std::memcpy(data.get() + size, chunk, static_cast<std::size_t>(got));
    size += static_cast<std::size_t>(got);
  }
}

// Writes all of [p, p+n) to fd; 0 or an errno value.
int writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return 0;
}

// Permissions for the new file: those of the file it replaces, else what
// a plain create would give (0666 less the umask).
mode_t targetMode(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

constexpr std::size_t kFlushSize = 1 << 16;
// Buffer of a streamed read: a block, or less for a small file.
constexpr std::size_t kBlock = 1 << 16;
constexpr std::size_t kSmallBlock = 4096;

// The name a write goes to: `name` itself, or the final target of the
// symbolic links it names (an editor writes through a link the same way).
// Empty, with the reason in why, for a name that exists and is not a
// regular file: replacing a directory fails anyway, and replacing a FIFO or
// a device node by a regular file would break whatever uses it.
std::string writeTarget(const std::string& name, std::string& why) {
  std::string p = name;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) return p;  // new, or the create reports why
    if (S_ISREG(st.st_mode)) return p;
    if (S_ISDIR(st.st_mode)) {
      why = "it is a directory";
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      why = "it is not a regular file (a FIFO, a device or a socket)";
      return {};
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
    if (n < 0) return p;
    const std::string to(link, static_cast<std::size_t>(n));
    const std::size_t slash = p.rfind('/');
    p = (!to.empty() && to.front() == '/') || slash == std::string::npos
            ? to
            : p.substr(0, slash + 1) + to;
  }
  why = reason(ELOOP);
  return {};
}

// The temporary files being written, for the signal handler: a program
// ended by SIGINT, SIGTERM or SIGHUP leaves none of them behind. Fixed
// slots of plain characters, since a handler may neither allocate nor
// take a lock; a write beyond the slots still works, only without this.
constexpr int kSlots = 16;
// A slot is free, taken by a thread that is writing its path, or ready
// (the handler removes only those); threads that write files side by side
// each take a slot of their own.
enum SlotState : int { kFree, kTaken, kReady };
struct TempSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};
TempSlot g_temps[kSlots];
constexpr const int (&kSignals)[3] = signals::kEnding;
struct sigaction g_before[3];

extern "C" void removeTempsAndEnd(int sig) {
  for (TempSlot& t : g_temps)
    if (t.state.load() == kReady) ::unlink(t.path);
  // Then end as the signal would have ended the program without us.
  for (int k = 0; k < 3; ++k)
    if (kSignals[k] == sig) sigaction(sig, &g_before[k], nullptr);
  raise(sig);
}

void installCleanup() {
  static const bool installed = [] {
    for (int k = 0; k < 3; ++k) {
      struct sigaction now {};
      sigaction(kSignals[k], nullptr, &g_before[k]);
      // A signal the program was told to ignore (nohup) stays ignored;
      // one that already has a handler of its own keeps it.
      if (g_before[k].sa_handler != SIG_DFL) continue;
      now.sa_handler = removeTempsAndEnd;
      sigemptyset(&now.sa_mask);
      for (int s : kSignals) sigaddset(&now.sa_mask, s);
      sigaction(kSignals[k], &now, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int registerTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int k = 0; k < kSlots; ++k) {
    TempSlot& t = g_temps[k];
    int free = kFree;
    if (!t.state.compare_exchange_strong(free, kTaken)) continue;
    std::memcpy(t.path, path.c_str(), path.size() + 1);
    t.state.store(kReady);
    return k;
  }
  return -1;
}

void releaseTemp(int& slot) {
  if (slot >= 0) g_temps[slot].state.store(kFree);
  slot = -1;
}

}  // namespace

// ---------------------------------------------------------------- InFile

void InFile::Free::operator()(char* p) const noexcept {
  std::free(p);
}

InFile::InFile(const std::string& name) {
  std::string why;
  if (!open(name, &why)) throw Error(why);
}

void InFile::Fd::reset() {
  if (v_ >= 0) ::close(v_);
  v_ = -1;
}

bool InFile::open(const std::string& name, std::string* why, std::size_t maxBytes, Reading how) {
  close();
  name_ = name;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  int err = fd < 0 ? errno : 0;
  std::string refusal;
  if (fd >= 0) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
      err = errno;
    } else if (!S_ISREG(st.st_mode)) {
      refusal = S_ISDIR(st.st_mode) ? "is a directory, not a data file"
                                    : "is not a regular file (a device, pipe or socket)";
    } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
      refusal = "has " + std::to_string(st.st_size) + " bytes, more than such a file can hold (" +
                std::to_string(maxBytes) + ")";
    } else if (how == Reading::Streamed) {
      // A buffer of the file's size for a small file, else of one block;
      // the first block is read now, so that a file that cannot be read
      // is reported here, as for a whole read.
      capacity_ = std::clamp(static_cast<std::size_t>(st.st_size) + 1, kSmallBlock, kBlock);
      data_.reset(static_cast<char*>(std::malloc(capacity_)));
      if (!data_) {
        err = ENOMEM;
      } else {
        streamed_ = true;
        ended_ = false;
        fd_ = Fd(fd);
        fd = -1;
        if (!refill() && errno_ != 0) err = errno_;
      }
    } else {
      err = readAll(fd, data_, size_);
    }
  }
  if (fd >= 0) ::close(fd);
  if (!refusal.empty()) {
    if (why) *why = "cannot read " + name + ": it " + refusal;
    return false;
  }
  if (err != 0) {
    close();
    if (why) *why = "cannot open " + name + ": " + reason(err);
    return false;
  }
  open_ = true;
  return true;
}

bool InFile::refill() {
  errno_ = 0;
  if (!streamed_ || ended_) return false;
  // The unread bytes (part of a record) to the front; a record longer than
  // the buffer doubles it.
  if (pos_ > 0) {
    std::memmove(data_.get(), data_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  if (size_ == capacity_) {
    char* bigger = static_cast<char*>(std::realloc(data_.get(), 2 * capacity_));
    if (!bigger) {
      errno_ = ENOMEM;
      ended_ = true;
      return false;
    }
    data_.release();
    data_.reset(bigger);
    capacity_ *= 2;
  }
  const ssize_t got = readFully(fd_.get(), data_.get() + size_, capacity_ - size_);
  if (got <= 0) {
    // The end, or a read error, which ends the records as the end would
    // (the reader then says what it missed).
    errno_ = got < 0 ? errno : 0;
    ended_ = true;
    return false;
  }
  size_ += static_cast<std::size_t>(got);
  return true;
}

void InFile::rewind() {
  skipTo(0, -recno_);
}

void InFile::skipTo(std::uint64_t offset, long records) {
  recno_ += records;
  unterminated_ = false;
  if (!streamed_) {
    pos_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, size_));
    return;
  }
  pos_ = 0;
  size_ = 0;
  base_ = offset;
  ended_ = lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset);
  refill();
}

std::size_t InFile::readAt(std::uint64_t offset, char* into, std::size_t n) const {
  if (!streamed_) {
    if (offset >= size_) return 0;
    const std::size_t k = std::min<std::size_t>(n, size_ - static_cast<std::size_t>(offset));
    std::memcpy(into, data_.get() + offset, k);
    return k;
  }
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd_.get(), into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

bool InFile::next(std::string_view& record) {
  const void* nl = nullptr;
  for (;;) {
    if (pos_ < size_) {
      nl = std::memchr(data_.get() + pos_, '\n', size_ - pos_);
      if (nl || !streamed_ || ended_) break;  // a last record without '\n' still counts
    } else if (!streamed_ || ended_) {
      return false;
    }
    if (!refill() && pos_ >= size_) return false;
  }
  const char* start = data_.get() + pos_;
  lastStart_ = base_ + pos_;
  // A last record without '\n' still counts.
  std::size_t len =
      nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : size_ - pos_;
  record = detail::stripCR(std::string_view(start, len));
  unterminated_ = nl == nullptr;
  lastLength_ = record.size();
  pos_ += len + 1;
  ++recno_;
  return true;
}

void InFile::close() {
  unterminated_ = false;
  fd_.reset();
  streamed_ = false;
  ended_ = false;
  capacity_ = 0;
  data_.reset();
  size_ = 0;
  pos_ = 0;
  base_ = 0;
  lastStart_ = 0;
  recno_ = 0;
  open_ = false;
}

std::string InFile::where() const {
  if (recno_ == 0) return name_;
  return name_ + ", record " + std::to_string(recno_);
}

// ---------------------------------------------------------------- OutFile

OutFile::~OutFile() {
  if (active_) discard();
}

bool OutFile::create(const std::string& name, std::string* why) {
  if (active_) discard();
  name_ = name;
  error_ = 0;
  buf_.clear();
  std::string refusal;
  target_ = writeTarget(name, refusal);
  if (target_.empty()) {
    if (why) *why = "cannot create " + name + ": " + refusal;
    return false;
  }
  installCleanup();
  std::string pattern = target_ + ".tmp-XXXXXX";
  // The signals wait while the file is created and its name noted for the
  // handler: one arriving between the two would leave the file behind.
  int err = 0;
  {
    const signals::Held held;
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    err = errno;
    if (fd_ >= 0) slot_ = registerTemp(pattern);
  }
  if (fd_ < 0) {
    if (why) *why = "cannot create " + name + ": " + reason(err);
    return false;
  }
  temp_ = pattern;
  active_ = true;
  return true;
}

void OutFile::put(std::string_view record) {
  if (!active_)
    throw Error("write to " + (name_.empty() ? std::string("a file") : name_) +
                " that is not open");
  buf_ += record;
  buf_ += '\n';
  if (buf_.size() >= kFlushSize) flush();
}

bool OutFile::writeWhole(const std::string& name, std::string_view text, std::string* why) {
  OutFile f;
  if (!f.create(name, why)) return false;
  f.putRaw(text);
  return f.commit(why);
}

void OutFile::putRaw(std::string_view text) {
  if (!active_)
    throw Error("write to " + (name_.empty() ? std::string("a file") : name_) +
                " that is not open");
  buf_ += text;
  if (buf_.size() >= kFlushSize) flush();
}

bool OutFile::flush() {
  if (error_ == 0) error_ = writeAll(fd_, buf_.data(), buf_.size());
  buf_.clear();
  return error_ == 0;
}

bool OutFile::commit(std::string* why) {
  if (!active_) {
    if (why)
      *why = "cannot write " + (name_.empty() ? std::string("a file") : name_) + ": it is not open";
    return false;
  }
  finishWrite();
  sync();
  return install(why);
}

void OutFile::finishWrite() {
  flush();
  if (error_ == 0 && fchmod(fd_, targetMode(target_)) != 0) error_ = errno;
}

void OutFile::sync() {
  if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
}

bool OutFile::install(std::string* why) {
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    if (why) *why = "cannot write " + name_ + ": " + reason(error_);
    ::unlink(temp_.c_str());
  }
  releaseTemp(slot_);
  active_ = false;
  return error_ == 0;
}

void OutFile::writeWholeAll(std::span<Whole> files) {
  const std::size_t n = files.size();
  std::vector<std::unique_ptr<OutFile>> out(n);
  // Two threads create and write the files side by side (each its own
  // files), then sync them side by side: on a virtual machine each of
  // these calls takes tens to hundreds of microseconds.
  team::run(2, [&](int t) {
    for (std::size_t k = static_cast<std::size_t>(t); k < n; k += 2) {
      Whole& w = files[k];
      w.written = false;
      w.why.clear();
      out[k] = std::make_unique<OutFile>();
      if (!out[k]->create(w.name, &w.why)) {
        out[k].reset();
        continue;
      }
      out[k]->putRaw(w.text);
      out[k]->finishWrite();
      // The write-back is started before any sync waits: the syncs then
      // find their data on its way (one journal commit can carry them
      // all) rather than each starting its own.
      if (out[k]->error_ == 0) sync_file_range(out[k]->fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
  });
  team::run(2, [&](int t) {
    for (std::size_t k = static_cast<std::size_t>(t); k < n; k += 2)
      if (out[k]) out[k]->sync();
  });
  // Only now, with every new file on the disk, do the names change.
  for (std::size_t k = 0; k < n; ++k)
    if (out[k]) files[k].written = out[k]->install(&files[k].why);
}

bool OutFile::writeAllOrNone(std::span<Whole> files, std::string* why) {
  const std::size_t n = files.size();
  std::vector<std::unique_ptr<OutFile>> out(n);
  // Every destination first: a name that cannot take a file refuses the
  // set before any file is written.
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = std::make_unique<OutFile>();
    if (!out[k]->create(files[k].name, why)) return false;  // the others discarded
  }
  for (std::size_t k = 0; k < n; ++k) {
    out[k]->putRaw(files[k].text);
    out[k]->finishWrite();
  }
  for (std::size_t k = 0; k < n; ++k) out[k]->sync();
  for (std::size_t k = 0; k < n; ++k)
    if (out[k]->error_ != 0) {
      if (why) *why = "cannot write " + files[k].name + ": " + reason(out[k]->error_);
      return false;
    }
  // The renames close together, with the ending signals held: a signal
  // meanwhile is taken once all are in place.
  const signals::Held held;
  bool all = true;
  for (std::size_t k = 0; k < n; ++k) {
    std::string failed;
    files[k].written = out[k]->install(&failed);
    if (!files[k].written && all) {
      all = false;
      if (why) *why = failed;
    }
  }
  return all;
}

bool OutFile::check(const std::string& name, std::string* why) {
  OutFile f;
  return f.create(name, why);  // and discarded at once
}

void OutFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (active_) ::unlink(temp_.c_str());
  releaseTemp(slot_);
  buf_.clear();
  active_ = false;
}

}  // namespace korb::rec
