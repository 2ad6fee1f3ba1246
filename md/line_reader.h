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
  // be opened or read.
  bool open(const std::string& name, std::string& why);
  // The next line without its LF or CRLF; false at the end of the file. A
  // last line without LF still counts. A read error after the open ends the
  // file early and is kept in error().
  bool next(std::string_view& line);
  // The first line of the file, without consuming it (only before next()).
  bool peekFirst(std::string_view& line);
  bool atEnd();
  long lineNumber() const { return lines_; }  // lines taken so far
  const std::string& error() const { return error_; }
  void close();

 private:
  bool fill();  // more bytes after the unread ones; false at the end

  int fd_ = -1;
  std::string name_, error_;
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;  // unread bytes
  bool eof_ = false;
  long lines_ = 0;
};

}  // namespace korb::md
