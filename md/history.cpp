#include "md/history.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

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
    layout_ = &chooseLayout();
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

}  // namespace korb::md
