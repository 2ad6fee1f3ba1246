#include "md/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/text.h"
#include "md/history_line.h"
#include "md/line_reader.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::md {
namespace {

constexpr int kLines = 5;  // lines of a record: values 1-8, 9-16, 17-24, 25-34, 35-44

// The largest history worth reading: twice what the tables hold (LHIST
// records of five lines of at most 80 columns and CRLF). A larger file is
// not a history, and the tables would keep only its first part anyway.
constexpr std::size_t kMaxBytes = 2 * static_cast<std::size_t>(LHIST) * kLines * 82;

// The longest line taken: a history line spans at most 80 columns (with
// trailing blanks a little more). A line far longer is not a history line,
// and one the size of the file must not be buffered whole to find that out.
constexpr std::size_t kMaxLine = 1024;

struct RecordLayout {
  std::array<rec::Layout, kLines> lines;
  std::array<hist::LineShape, kLines> shapes;
  std::array<int, kLines> first{};  // index of the line's first value in HVAL, 0-based
  explicit RecordLayout(std::array<rec::Layout, kLines> l) : lines(std::move(l)) {
    int base = 0;
    for (int k = 0; k < kLines; ++k) {
      shapes[k] = hist::shapeOf(lines[k]);
      first[k] = base;
      base += shapes[k].n;
    }
    if (base != NHVAL) throw std::logic_error("a history record holds 44 values");
  }
};

const RecordLayout& narrowLayout() {
  static const RecordLayout l({rec::Layout("(F8.2,7F8.4)"), rec::Layout("(8F9.2)"),
                               rec::Layout("(F9.5,F9.3,3F9.5,3F9.5)"), rec::Layout("(10F8.2)"),
                               rec::Layout("(10F8.3)")});
  return l;
}

const RecordLayout& wideLayout() {
  static const RecordLayout l({rec::Layout("(F10.3,7F10.5)"), rec::Layout("(8F10.3)"),
                               rec::Layout("(F10.6,F10.4,3F10.6,3F10.6)"), rec::Layout("(10F9.3)"),
                               rec::Layout("(10F9.3)")});
  return l;
}

class HistoryRead {
 public:
  HistoryRead(RunRecord& r, HistoryTables& h, const std::string& name, Console& con, long capacity)
      : r_(r), h_(h), name_(name), con_(con), capacity_(std::clamp(capacity, 0L, LHIST)) {}

  bool run() {
    if (r_.NSEL > 8)
      stopProgram(
          "more than eight history quantities selected (NSEL = " + std::to_string(r_.NSEL) + ")",
          "2121");
    if (!selection()) return false;
    const double dt = static_cast<double>(r_.IRECRD(5)) * r_.dtime;

    std::string why;
    if (!f_.open(name_, why, kMaxBytes)) {
      con_.write(" " + why);
      return finish(0, false);
    }
    f_.limitLines(kMaxLine);
    layout_ = &chooseLayout();
    if (long records = 0; wholeFileRead(records)) {
      f_.close();
      return finish(records, true);
    }
    long n = 0;  // complete records
    bool whole = true;
    try {
      while (!f_.atEnd()) {
        if (n == capacity_) {
          con_.write(" " + name_ + " holds more than " + std::to_string(capacity_) +
                     " records; only the first " + std::to_string(capacity_) + " are read");
          whole = false;
          break;
        }
        readRecord(n + 1);
        ++n;
        h_.HTIME(n) = static_cast<double>(n) * dt;
        double* col = h_.HSEL.column(n);
        const Record& rec = records_[cur_];
        for (int c = 0; c < nsel_; ++c) {
          const Selected& s = sel_[c];
          col[c] = hist::fieldValue(rec[s.line], layout_->shapes[s.line], s.field);
        }
        cur_ ^= 1;  // the next record goes into the other buffer
      }
      if (!f_.error().empty()) {
        con_.write(" " + f_.error());
        throw ReadAbandoned{};
      }
    } catch (const ReadAbandoned&) {
      con_.write("   the read ends with " + std::to_string(n) +
                 (n == 1 ? " complete record" : " complete records"));
      whole = false;
    }
    if (n > 0) lastRecordToHVAL();
    f_.close();
    return finish(n, whole);
  }

 private:
  using Record = std::array<hist::Line, kLines>;

  struct Selected {
    int line = 0, field = 0;
  };

  // Where each selected quantity stands in a record.
  bool selection() {
    nsel_ = std::max(r_.NSEL, 0);
    for (int c = 1; c <= nsel_; ++c) {
      const int q = r_.ISEL(c);
      if (q < 1 || q > NHVAL) {
        con_.write(" history: quantity number " + std::to_string(q) + " (choice " +
                   std::to_string(c) + ") is outside 1.." + std::to_string(NHVAL));
        return false;
      }
      // Both layouts put the same values on each line.
      int line = 0, k = q - 1;
      while (k >= wideLayout().shapes[line].n) k -= wideLayout().shapes[line++].n;
      sel_[c - 1] = {line, k};
    }
    return true;
  }

  // A history the MD program wrote itself, read on both cores: the file is
  // split at a record's first line near its middle and each half read on
  // its own in blocks. When every record has the width its layout gives,
  // the split's byte offset tells how many records precede it and the
  // second half goes straight into the tables; otherwise its values are
  // kept aside until the first half's count places them. (After a read
  // that fails, entries beyond the records read may then hold later
  // records' values: nothing reads past NRECRD(5) + 1.) Any file this way
  // cannot take whole (a field that is not a number, a last line without
  // LF, a count of lines that is not whole records, more records than the
  // tables hold, a split that lands inside a record) returns false with
  // nothing reported, and the line-by-line read below reads it again, so
  // that every message and every value stays that one's.
  bool wholeFileRead(long& records) {
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                    static_cast<std::size_t>(st.st_size) <= kMaxBytes &&
                    readHalves(fd, static_cast<std::size_t>(st.st_size), records);
    ::close(fd);
    return ok;
  }

  struct Part {
    std::size_t from = 0, to = 0;  // bytes of the file
    long lines = 0;
    bool ok = true;
    Record last;  // the lines of the part's last record
  };

  // Below this size a second thread costs more than it saves.
  static constexpr std::size_t kSplitFrom = std::size_t{256} << 10;

  bool readHalves(int fd, std::size_t size, long& records) {
    char lastByte = 0;
    if (::pread(fd, &lastByte, 1, static_cast<off_t>(size - 1)) != 1 || lastByte != '\n')
      return false;  // cut short, or a last line the other read judges
    const std::size_t mid = size >= kSplitFrom ? secondHalf(fd, size / 2, size) : size;
    for (int line = 0; line < kLines; ++line)
      for (int c = 0; c < nsel_; ++c)
        if (sel_[c].line == line) onLine_[line][perLine_[line]++] = c;

    auto first = std::make_unique<Part>(), second = std::make_unique<Part>();
    first->to = second->from = mid;
    second->to = size;
    std::vector<double> aside;  // the second half's selected values, 8 per record
    long placed = -1;           // or the records before the second half
    if (mid != size) {
      // Room for the records of the half at full width (the usual case).
      std::size_t bytes = 0;
      for (const hist::LineShape& shape : layout_->shapes) bytes += shape.width + 1;
      // A file of records all at full width places the second half's
      // records from its byte offset alone, straight into the tables.
      if (mid % bytes == 0 && static_cast<long>(mid / bytes) < capacity_)
        placed = static_cast<long>(mid / bytes);
      else
        aside.reserve((size - mid) / bytes * 8 + 8);
      std::thread other([&] {
        try {
          if (placed >= 0)
            readPart(fd, *second, nullptr, placed, capacity_ - placed);
          else
            readPart(fd, *second, &aside, 0, capacity_);
        } catch (const std::bad_alloc&) {
          second->ok = false;  // the line-by-line read tries again
        }
      });
      readPart(fd, *first, nullptr, 0, placed >= 0 ? placed : capacity_);
      other.join();
    } else {
      readPart(fd, *first, nullptr, 0, capacity_);
    }
    if (!first->ok || !second->ok || first->lines % kLines != 0 || second->lines % kLines != 0)
      return false;
    const long n1 = first->lines / kLines, n2 = second->lines / kLines;
    if (n1 + n2 > capacity_ || n1 + n2 == 0 || (placed >= 0 && n1 != placed)) return false;
    // Only the selected rows, as the line-by-line read stores them.
    for (long i = 0; i < n2 && placed < 0; ++i)
      std::copy_n(aside.data() + 8 * i, nsel_, h_.HSEL.column(n1 + 1 + i));
    const double dt = static_cast<double>(r_.IRECRD(5)) * r_.dtime;
    for (long n = 1; n <= n1 + n2; ++n) h_.HTIME(n) = static_cast<double>(n) * dt;
    const Record& last = (n2 > 0 ? second : first)->last;
    for (int line = 0; line < kLines; ++line)
      hist::readFields(last[line], layout_->shapes[line], r_.HVAL.at(layout_->first[line] + 1));
    records = n1 + n2;
    return true;
  }

  // The start of the first record after byte `from`: a record's first line
  // follows its fourth and fifth, which both layouts write at widths of
  // their own. Only a guess: the line counts of both halves confirm it.
  // `size` when none is found near.
  std::size_t secondHalf(int fd, std::size_t from, std::size_t size) const {
    const auto& sh = layout_->shapes;
    if (sh[4].width == sh[0].width) return size;
    std::array<char, 8192> buf;
    const ssize_t got = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(from));
    if (got <= 0) return size;
    const char* end = buf.data() + got;
    const char* nl = static_cast<const char*>(std::memchr(buf.data(), '\n', end - buf.data()));
    if (!nl) return size;
    const char* start = nl + 1;
    std::size_t w1 = 0, w2 = 0;  // widths of the line before and the one before that
    for (int k = 0; start < end; ++k) {
      const char* e = static_cast<const char*>(std::memchr(start, '\n', end - start));
      if (!e) break;
      std::size_t len = static_cast<std::size_t>(e - start);
      if (len > 0 && start[len - 1] == '\r') --len;
      if (k >= 2 && w2 == sh[3].width && w1 == sh[4].width && len == sh[0].width)
        return from + static_cast<std::size_t>(start - buf.data());
      w2 = w1;
      w1 = len;
      start = e + 1;
    }
    return size;
  }

  // Reads the lines of a part (which ends with LF), its first line the
  // first of a record, in blocks. The selected values of record i
  // (0-based) go to (*aside)[8 i..] or, without aside, to HSEL(., i + 1),
  // each record's only once all its lines are read: a record the other
  // read would refuse is not stored. Part::ok false at a field that is not
  // a number, at record capacity_ or at a read error.
  void readPart(int fd, Part& part, std::vector<double>* aside, long offset, long most) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> buf(std::min(kBlock, part.to - part.from + 1));
    std::array<double, 8> values{};
    long lines = 0;
    std::size_t at = part.from, kept = 0;  // next byte to read; unread bytes at the front
    while (at < part.to || kept > 0) {
      if (kept > kMaxLine) {
        part.ok = false;  // a line too long: the other read refuses it
        return;
      }
      if (kept == buf.size()) buf.resize(buf.size() * 2);  // a part smaller than a line
      const std::size_t want = std::min(buf.size() - kept, part.to - at);
      if (want > 0) {
        const ssize_t got = ::pread(fd, buf.data() + kept, want, static_cast<off_t>(at));
        if (got <= 0) {
          part.ok = false;
          return;
        }
        at += static_cast<std::size_t>(got);
      } else if (at == part.to) {
        part.ok = false;  // bytes after the last LF: the file changed under us
        return;
      }
      const char* p = buf.data();
      const char* end = buf.data() + kept + want;
      for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) break;
        std::size_t len = static_cast<std::size_t>(nl - p);
        if (len > 0 && p[len - 1] == '\r') --len;
        if (len > kMaxLine) {
          part.ok = false;
          return;
        }
        const int k = static_cast<int>(lines % kLines);
        const long record = lines / kLines;
        if (record >= most) {
          part.ok = false;
          return;
        }
        const hist::LineShape& shape = layout_->shapes[k];
        hist::Line& line = part.last[k];
        hist::prepare(line, std::string_view(p, len), shape);
        try {
          if (!line.plain)
            for (int f = 0; f < shape.n; ++f) hist::fieldValue(line, shape, f);
          for (int i = 0; i < perLine_[k]; ++i) {
            const int c = onLine_[k][i];
            values[c] = hist::fieldValue(line, shape, sel_[c].field);
          }
        } catch (const rec::Error&) {
          part.ok = false;
          return;
        }
        if (k == kLines - 1) {
          if (aside)
            aside->insert(aside->end(), values.begin(), values.end());
          else
            std::copy_n(values.data(), nsel_, h_.HSEL.column(offset + record + 1));
        }
        ++lines;
        p = nl + 1;
      }
      kept = static_cast<std::size_t>(end - p);
      std::memmove(buf.data(), p, kept);
    }
    part.lines = lines;
  }

  // NRECRD(5) counts the records read less the last one.
  bool finish(long n, bool whole) {
    r_.NRECRD(5) = static_cast<int>(n - 1);
    return whole;
  }

  // The first line decides for the whole file: the narrow layout's first
  // line ends at column 64, the wide one's fills 80 columns.
  const RecordLayout& chooseLayout() {
    std::string_view first;
    if (f_.peekFirst(first)) {
      const std::string text = fixedText(first, 80);
      if (trimmedLength(text.substr(64)) > 0) return wideLayout();
    }
    return narrowLayout();
  }

  void readRecord(long record) {
    Record& rec = records_[cur_];
    for (int line = 0; line < kLines; ++line) {
      std::string_view s;
      if (!f_.next(s)) {
        if (!f_.error().empty()) con_.write(" " + f_.error());
        abandonRead(con_, name_, f_.lineNumber() + 1,
                    "the file ends inside record " + std::to_string(record) + ", which has " +
                        std::to_string(line) + " of its 5 lines");
      }
      if (f_.tooLong())
        abandonRead(con_, name_, f_.lineNumber(),
                    "record " + std::to_string(record) + ", line " + std::to_string(line + 1) +
                        " is longer than " + std::to_string(kMaxLine) +
                        " columns: this is not a history line (a history line spans at most " +
                        std::to_string(layout_->shapes[line].width) + ")",
                    &s);
      const hist::LineShape& shape = layout_->shapes[line];
      // A file cut short ends inside its last line: the missing columns
      // would read as zeros.
      if (f_.lastUnterminated() && s.size() < shape.width) {
        abandonRead(con_, name_, f_.lineNumber(),
                    "record " + std::to_string(record) + ", line " + std::to_string(line + 1) +
                        " is cut short (" + std::to_string(s.size()) + " of " +
                        std::to_string(shape.width) +
                        " columns, no line end): the file looks "
                        "truncated",
                    &s);
      }
      hist::prepare(rec[line], s, shape);
      // A line the MD program did not write itself is read field by field,
      // which finds a field that is not a number.
      if (!rec[line].plain) checkFields(rec[line], shape, record, line, s);
    }
  }

  void checkFields(const hist::Line& l, const hist::LineShape& shape, long record, int line,
                   std::string_view text) {
    for (int k = 0; k < shape.n; ++k) {
      try {
        hist::fieldValue(l, shape, k);
      } catch (const rec::Error& e) {
        const hist::Field& fd = shape.f[k];
        abandonRead(con_, name_, f_.lineNumber(),
                    "record " + std::to_string(record) + ", line " + std::to_string(line + 1) +
                        ", field " + std::to_string(k + 1) + " (columns " +
                        std::to_string(fd.col + 1) + "-" + std::to_string(fd.col + fd.width) +
                        ", F" + std::to_string(fd.width) + "." + std::to_string(fd.decimals) +
                        "): " + e.what(),
                    &text);
      }
    }
  }

  // HVAL receives the last complete record (the buffer before the current
  // one), even when a later record was cut short or bad.
  void lastRecordToHVAL() {
    const Record& rec = records_[cur_ ^ 1];
    for (int line = 0; line < kLines; ++line)
      hist::readFields(rec[line], layout_->shapes[line], r_.HVAL.at(layout_->first[line] + 1));
  }

  RunRecord& r_;
  HistoryTables& h_;
  const std::string& name_;
  Console& con_;
  long capacity_;
  LineReader f_;
  const RecordLayout* layout_ = nullptr;
  std::array<Selected, 8> sel_{};
  int nsel_ = 0;
  std::array<std::array<int, 8>, kLines> onLine_{};  // the selected quantities on each line
  std::array<int, kLines> perLine_{};
  std::array<Record, 2> records_;
  int cur_ = 0;
};

}  // namespace

bool readHistory(RunRecord& r, HistoryTables& h, const std::string& name, Console& con) {
  return HistoryRead(r, h, name, con, LHIST).run();
}

bool readHistory(RunRecord& r, HistoryTables& h, const std::string& name, Console& con,
                 long capacity) {
  return HistoryRead(r, h, name, con, capacity).run();
}

long historyRecords(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Lines, a last one without its line end included; five make a record.
  long lines = 0;
  bool open = false;
  std::array<char, 1 << 16> buf;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) {
    for (const char* p = buf.data(), *end = p + n; p < end;) {
      const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (!nl) {
        open = true;
        break;
      }
      ++lines;
      open = false;
      p = static_cast<const char*>(nl) + 1;
    }
  }
  ::close(fd);
  if (open) ++lines;
  return lines / 5;
}

}  // namespace korb::md
