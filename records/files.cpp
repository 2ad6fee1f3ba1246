// Text files read and written record by record.
//
// Input files are read whole with read(2): history files run to hundreds of
// megabytes and are read front to back, so one large read beats any stream.
// Output goes to a temporary file beside the target and is renamed over it
// on commit, so a failed or abandoned write never leaves a cut-off file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "records/numbers.h"
#include "records/records.h"

namespace korb::rec {
namespace {

std::string reason(int err) { return std::strerror(err); }

// Appends the whole of file descriptor fd to data; 0 or an errno value.
int readAll(int fd, std::string& data) {
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) data.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.append(chunk, static_cast<std::size_t>(n));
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

}  // namespace

// ---------------------------------------------------------------- InFile

InFile::InFile(const std::string& name) {
  std::string why;
  if (!open(name, &why)) throw Error(why);
}

bool InFile::open(const std::string& name, std::string* why) {
  close();
  name_ = name;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  int err = fd < 0 ? errno : readAll(fd, data_);
  if (fd >= 0) ::close(fd);
  if (err != 0) {
    data_.clear();
    if (why) *why = "cannot open " + name + ": " + reason(err);
    return false;
  }
  open_ = true;
  return true;
}

bool InFile::next(std::string_view& record) {
  if (pos_ >= data_.size()) return false;
  std::size_t end = data_.find('\n', pos_);
  if (end == std::string::npos) end = data_.size();  // a last record without '\n' still counts
  record = detail::stripCR(std::string_view(data_).substr(pos_, end - pos_));
  pos_ = end + 1;
  ++recno_;
  return true;
}

void InFile::close() {
  std::string().swap(data_);  // give the memory back, the buffer may be large
  pos_ = 0;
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
  struct stat st {};
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (why) *why = "cannot create " + name + ": " + reason(EISDIR);
    return false;
  }
  std::string pattern = name + ".tmp-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (why) *why = "cannot create " + name + ": " + reason(errno);
    return false;
  }
  temp_ = pattern;
  active_ = true;
  return true;
}

void OutFile::put(std::string_view record) {
  if (!active_) throw Error("write to " + (name_.empty() ? std::string("a file") : name_) + " that is not open");
  buf_ += record;
  buf_ += '\n';
  if (buf_.size() >= kFlushSize) flush();
}

void OutFile::putRaw(std::string_view text) {
  if (!active_) throw Error("write to " + (name_.empty() ? std::string("a file") : name_) + " that is not open");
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
    if (why) *why = "cannot write " + (name_.empty() ? std::string("a file") : name_) + ": it is not open";
    return false;
  }
  flush();
  if (error_ == 0 && fchmod(fd_, targetMode(name_)) != 0) error_ = errno;
  if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && std::rename(temp_.c_str(), name_.c_str()) != 0) error_ = errno;
  if (error_ != 0) {
    if (why) *why = "cannot write " + name_ + ": " + reason(error_);
    ::unlink(temp_.c_str());
    active_ = false;
    return false;
  }
  active_ = false;
  return true;
}

void OutFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (active_) ::unlink(temp_.c_str());
  buf_.clear();
  active_ = false;
}

}  // namespace korb::rec
