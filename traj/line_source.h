// Lines of a text file, plain or compressed (gzip, zstd), through one large buffer:
// the trajectory readers take each line as a view into the buffer and parse
// its numbers in place, so reading a dump costs little more than reading its
// bytes. Memory stays at the buffer, whatever the size of the file: a line
// longer than kLongestLine is refused (a damaged or foreign file, a stream
// of NULs, /dev/zero) without being kept.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korb::traj {

// The line ends ('\n') in [from, to), eight bytes at a time.
inline std::size_t countLineEnds(const char* from, const char* to) {
  std::size_t n = 0;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL, kEnds = 0x0a0a0a0a0a0a0a0aULL;
  for (; to - from >= 8; from += 8) {
    std::uint64_t w;
    std::memcpy(&w, from, 8);
    const std::uint64_t x = w ^ kEnds;  // a zero byte where a line end was
    // The high bit of each byte set exactly where that byte is zero; those
    // bits moved to the low ones and added up by one multiplication.
    const std::uint64_t zeros = ~(((x & kLow7) + kLow7) | x | kLow7);
    n += static_cast<std::size_t>(((zeros >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; from < to; ++from) n += *from == '\n';
  return n;
}

class LineSource {
 public:
  static constexpr std::uint64_t kToEnd = std::numeric_limits<std::uint64_t>::max();
  // The longest line taken, line end included. An atom line of a dump with
  // fifty columns is under 2 KB, an extended XYZ comment line a few hundred
  // bytes: no trajectory comes near this, and the buffer never grows.
  static constexpr std::size_t kLongestLine = std::size_t{1} << 16;

  // Opens `path`; a gzip or zstd stream is recognised by its magic bytes,
  // whatever the name. With begin > 0 (uncompressed files only) reading starts at the
  // first line that begins at or after byte `begin`. Throws ReadError (frame
  // and line 0) when the file cannot be opened, or for a range in a gzip file.
  explicit LineSource(const std::string& path, std::uint64_t begin = 0);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line without its line end ("\n" or "\r\n"). False at the end
  // of the file. The view lives until the next call. Throws ReadError
  // (frame and line 0, the caller places it) for a line over kLongestLine.
  bool next(std::string_view& line) {
    // The common case inline: the whole line is in the buffer.
    const char* base = buf_.get();
    const void* nl = pos_ < end_ ? std::memchr(base + pos_, '\n', end_ - pos_) : nullptr;
    if (!nl) return nextSlow(line);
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
  // Passes over up to n lines; returns how many there were.
  long long skip(long long n);

  // The whole lines ahead (each with its line end) as one block of the
  // buffer, read on first where the buffer is running out, without taking
  // them: a reader may parse them elsewhere (on several threads) and then
  // pass over those it used with take(), or read them again line by line
  // with next(). Empty where the next line is not whole in the buffer (the
  // file's end, a line without end): next() deals with those. A line of
  // the block over kLongestLine is the caller's to leave to next(), which
  // refuses it. The block lives until the next call of any other member.
  std::string_view peekLines();
  // Passes over the first `lines` lines of the block peekLines gave, which
  // end before `end`.
  void take(const char* end, std::size_t lines);

  // The 1-based number in the file of the line last returned (0 before the
  // first). In a range, the lines before it are counted when first asked.
  long long line() const { return lineInFile(lines_); }
  // The number in the file of the k-th line (1-based) read since opening.
  long long lineInFile(long long k) const;
  // Lines returned or skipped since opening.
  long long linesRead() const { return lines_; }
  // Byte offset (of the uncompressed stream) where the line last returned begins.
  std::uint64_t lineOffset() const { return lineOffset_; }
  // The last line returned had no line end: the file stops in the middle of it.
  bool lastUnterminated() const { return unterminated_; }
  bool gzip() const { return gz_ != nullptr; }
  // Bytes of the file after the line last returned, as large as it was when
  // opened; kToEnd where that is not known (a gzip stream, a pipe).
  std::uint64_t bytesLeft() const {
    const std::uint64_t at = bufOffset_ + pos_;
    return size_ == kToEnd ? kToEnd : (size_ > at ? size_ - at : 0);
  }
  const std::string& path() const { return path_; }
  // Whether compressed streams are decompressed on a thread of their own
  // (by default where the machine has more than two cores); tests set it
  // to reach both ways. Set it before any source reads.
  static bool& decompressionThread();

 private:
  bool nextSlow(std::string_view& line);
  bool fill();  // more bytes after those kept; false at the end of the file
  std::size_t readSome(char* to, std::size_t n);
  std::size_t decompress(char* to, std::size_t n);  // gzip or zstd; 0 at the end
  [[noreturn]] void tooLong() const;

  std::string path_;
  int fd_ = -1;
  void* gz_ = nullptr;
  // A zstd stream: the decompression context, its input buffer and the
  // decoder's last hint (0 when a frame has just ended: a stream that stops
  // elsewhere is cut short).
  struct Zstd;
  std::unique_ptr<Zstd> zstd_;
  // A compressed stream's decompression on a thread of its own, started at
  // the first read, on machines of more than two cores.
  struct Ahead;
  std::unique_ptr<Ahead> ahead_;
  // cap_ bytes and kPadding (text_fields.h) more, so that a parser may look
  // a few bytes past a line's end.
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  std::uint64_t bufOffset_ = 0;  // file offset of buf_[0]
  std::uint64_t size_ = kToEnd;  // of a regular uncompressed file, when opened
  std::uint64_t lineOffset_ = 0;
  std::uint64_t rangeStart_ = 0;        // offset of the first line of a range
  long long lines_ = 0;                 // lines returned or skipped since rangeStart_
  mutable long long linesBefore_ = -1;  // lines before rangeStart_; -1: not counted yet
  bool unterminated_ = false;
};

}  // namespace korb::traj
