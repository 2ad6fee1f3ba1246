// Lines of a large text file, read in blocks through one reusable buffer.
// The history files run to hundreds of megabytes; reading them whole would
// first fault in a buffer the size of the file, which costs more than all
// the parsing. Lines are views into the buffer, valid until the next call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korb::md {

class LineReader {
 public:
  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // false, and "cannot open <name>: <reason>" in why, when the file cannot
  // be opened or read. Only regular files are read (a directory or a device
  // such as /dev/zero is refused before any byte is read), and none larger
  // than maxBytes, the most that the caller's format can hold.
  bool open(const std::string& name, std::string& why,
            std::size_t maxBytes = static_cast<std::size_t>(-1));
  // Lines longer than `columns` (without the line end) are not taken whole:
  // see tooLong(). Set after open().
  void limitLines(std::size_t columns) { maxLine_ = columns; }
  // The next line without its LF or CRLF; false at the end of the file. A
  // last line without LF still counts. A read error after the open ends the
  // file early and is kept in error().
  bool next(std::string_view& line);
  // The line last taken is longer than the limit: `line` held only its
  // first `columns` characters, the rest was never buffered, and the file
  // reads no further (next() gives the same start again).
  bool tooLong() const { return tooLong_; }
  // The first line of the file, without consuming it (only before next()).
  bool peekFirst(std::string_view& line);
  bool atEnd();
  // The line last taken is the file's last and had no LF: a file cut short
  // (a full disk, a killed run) often ends like this.
  bool lastUnterminated() const { return unterminated_; }
  long lineNumber() const { return lines_; }  // lines taken so far
  const std::string& error() const { return error_; }
  // The open file, for a reader that takes it another way (pread leaves the
  // offset of these lines alone), and its size when it was opened.
  int descriptor() const { return fd_; }
  std::size_t size() const { return size_; }
  void close();

 private:
  bool fill();  // more bytes after the unread ones; false at the end

  int fd_ = -1;
  std::string name_, error_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes
  std::size_t size_ = 0;
  bool eof_ = false;
  bool unterminated_ = false;
  bool tooLong_ = false;
  std::size_t maxLine_ = static_cast<std::size_t>(-1);
  long lines_ = 0;
};

}  // namespace korb::md
