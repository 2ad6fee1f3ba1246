#include "md/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text.h"
#include "md/history_blocks.h"
#include "md/history_line.h"
#include "md/history_record.h"
#include "md/line_reader.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::md {
namespace {

using hist::kLines;
using hist::kMaxBytes;
using hist::kMaxLine;
using hist::Record;
using hist::RecordLayout;

// The line-by-line engine: reads any history, and says where and why a
// file it cannot take whole ends its read. A file the MD program wrote
// goes to the block engine first (md/history_blocks.h).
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
    if (long records = 0; hist::readWholeFile(name_, *layout_, sel_, capacity_, h_, r_, records)) {
      f_.close();
      for (long n = 1; n <= records; ++n) h_.HTIME(n) = static_cast<double>(n) * dt;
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
        h_.hold(n);
        h_.HTIME(n) = static_cast<double>(n) * dt;
        const Record& rec = records_[cur_];
        for (int c = 0; c < sel_.n; ++c) {
          const hist::Selection::At& s = sel_.at[c];
          h_.HSEL(c + 1, n) = hist::fieldValue(rec[s.line], layout_->shapes[s.line], s.field);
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
  // Where each selected quantity stands in a record.
  bool selection() {
    sel_.n = std::max(r_.NSEL, 0);
    for (int c = 1; c <= sel_.n; ++c) {
      const int q = r_.ISEL(c);
      if (q < 1 || q > NHVAL) {
        con_.write(" history: quantity number " + std::to_string(q) + " (choice " +
                   std::to_string(c) + ") is outside 1.." + std::to_string(NHVAL));
        return false;
      }
      // Both layouts put the same values on each line.
      int line = 0, k = q - 1;
      while (k >= hist::wideLayout().shapes[line].n) k -= hist::wideLayout().shapes[line++].n;
      sel_.at[c - 1] = {line, k};
    }
    return true;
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
      if (trimmedLength(text.substr(64)) > 0) return hist::wideLayout();
    }
    return hist::narrowLayout();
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
  void lastRecordToHVAL() { hist::recordToHVAL(records_[cur_ ^ 1], *layout_, r_); }

  RunRecord& r_;
  HistoryTables& h_;
  const std::string& name_;
  Console& con_;
  long capacity_;
  LineReader f_;
  const RecordLayout* layout_ = nullptr;
  hist::Selection sel_;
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
