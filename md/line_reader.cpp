#include "md/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korb::md {

namespace {
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kSmallest = 4096;
}  // namespace

LineReader::~LineReader() {
  close();
}

bool LineReader::open(const std::string& name, std::string& why, std::size_t maxBytes) {
  close();
  name_ = name;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    why = "cannot open " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) > maxBytes) {
    // A directory, a device or a pipe could be read without end; a file
    // larger than its format allows is not one of its kind.
    why = "cannot read " + name + ": ";
    if (S_ISDIR(st.st_mode))
      why += std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
      why += "it is not a regular file (a device, pipe or socket)";
    else
      why += "it has " + std::to_string(st.st_size) + " bytes, more than such a file can hold (" +
             std::to_string(maxBytes) + ")";
    close();
    return false;
  }
  // A small file gets a buffer of its size: a fresh megabyte costs more to
  // map in than a short file takes to read.
  size_ = static_cast<std::size_t>(st.st_size);
  const std::size_t block = std::clamp(size_ + 1, kSmallest, kBlock);
  buf_.resize(block);
  begin_ = end_ = 0;
  eof_ = false;
  unterminated_ = false;
  tooLong_ = false;
  maxLine_ = static_cast<std::size_t>(-1);
  lines_ = 0;
  error_.clear();
  // A file that opens but cannot be read: find out now, not as an empty file.
  if (!fill() && !error_.empty()) {
    why = error_;
    close();
    return false;
  }
  return true;
}

void LineReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  std::vector<char>().swap(buf_);
  begin_ = end_ = 0;
  eof_ = true;
}

bool LineReader::fill() {
  if (eof_) return false;
  // Keep the unread bytes (a partial line) at the front; grow the buffer
  // only for a line longer than a block.
  if (begin_ > 0) {
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = "cannot read " + name_ + ": " + std::strerror(errno);
    eof_ = true;
    return false;
  }
}

bool LineReader::atEnd() {
  return begin_ == end_ && !fill();
}

bool LineReader::next(std::string_view& line) {
  for (;;) {
    const char* p = buf_.data() + begin_;
    const std::size_t avail = end_ - begin_;
    const void* nl = avail ? std::memchr(p, '\n', avail) : nullptr;
    // A line beyond the limit is not buffered to its end (one line the
    // size of the file would take all memory): its start is given, and the
    // read goes no further. Without its LF yet, one more byte may be the
    // CR of a CRLF.
    std::size_t len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : avail;
    if (nl && len > 0 && p[len - 1] == '\r') --len;
    if (len > maxLine_ && (nl || len > maxLine_ + 1)) {
      line = std::string_view(p, maxLine_);
      tooLong_ = true;
      eof_ = true;
      ++lines_;
      return true;
    }
    if (nl) {
      begin_ += static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1;
      line = std::string_view(p, len);
      ++lines_;
      return true;
    }
    if (!fill()) {
      if (begin_ == end_) return false;
      len = end_ - begin_;  // a last line without LF
      const char* q = buf_.data() + begin_;
      begin_ = end_;
      unterminated_ = true;
      if (q[len - 1] == '\r') --len;
      tooLong_ = len > maxLine_;
      line = std::string_view(q, std::min(len, maxLine_));
      ++lines_;
      return true;
    }
  }
}

bool LineReader::peekFirst(std::string_view& line) {
  const std::size_t begin = begin_;
  const long lines = lines_;
  if (!next(line)) return false;
  begin_ = begin;  // nothing was consumed: the line is still in the buffer
  lines_ = lines;
  return true;
}

}  // namespace korb::md
