#include "md/history.h"

#include <algorithm>
#include <array>
#include <optional>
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
  HistoryRead(RunRecord& r, HistoryTables& h, const std::string& name, long capacity, int beside)
      : r_(r), h_(h), name_(name), capacity_(std::clamp(capacity, 0L, LHIST)), beside_(beside) {}

  void run() {
    if (r_.NSEL > 8) {
      ReadFault f = ReadFault::told(
          name_, {},
          "more than eight history quantities selected (NSEL = " + std::to_string(r_.NSEL) + ")");
      f.endsRun = true;
      f.stopCode = "2121";
      throw f;
    }
    selection();
    const double dt = static_cast<double>(r_.IRECRD(5)) * r_.dtime;

    std::string why;
    if (!f_.open(name_, why, kMaxBytes)) {
      finish(0);
      throw ReadFault::told(name_, {" " + why}, why);
    }
    f_.limitLines(kMaxLine);
    layout_ = &chooseLayout();
    // The file is opened once: the block engine takes it whole when it can,
    // and the lines below read it otherwise.
    if (long records = 0; hist::readWholeFile(f_.descriptor(), f_.size(), *layout_, sel_, capacity_,
                                              h_, r_, records)) {
      f_.close();
      for (long n = 1; n <= records; ++n) h_.HTIME(n) = static_cast<double>(n) * dt;
      finish(records);
      return;
    }
    long n = 0;  // complete records
    std::optional<ReadFault> fault;
    try {
      while (!f_.atEnd()) {
        if (n == capacity_) {
          const std::string m = " " + name_ + " holds more than " + std::to_string(capacity_) +
                                " records; only the first " + std::to_string(capacity_) +
                                " are read";
          fault = ReadFault::told(name_, {m}, m.substr(1));
          break;
        }
        readRecord(n + 1);
        ++n;
        h_.hold(n);
        h_.HTIME(n) = static_cast<double>(n) * dt;
        const Record& rec = records_[cur_];
        for (int c = 0; c < sel_.n; ++c) {
          const hist::Selection::At& s = sel_.at[c];
          h_.column(s.column)(n) = hist::fieldValue(rec[s.line], layout_->shapes[s.line], s.field);
        }
        cur_ ^= 1;  // the next record goes into the other buffer
      }
      if (!f_.error().empty()) throw ReadFault::told(name_, {" " + f_.error()}, f_.error());
    } catch (ReadFault& f) {
      // What was read before stays: the fault says how much.
      f.after.push_back("   the read ends with " + std::to_string(n) +
                        (n == 1 ? " complete record" : " complete records"));
      fault = std::move(f);
    }
    if (n > 0) lastRecordToHVAL();
    f_.close();
    finish(n);
    if (fault) throw *fault;
  }

 private:
  // Where each selected quantity (and the one beside them) stands in a
  // record.
  void selection() {
    sel_.n = 0;
    for (int c = 1; c <= r_.NSEL; ++c) place(r_.ISEL(c), c, c);
    if (beside_ != 0) place(beside_, HistoryTables::kBeside, HistoryTables::kBeside);
  }

  // Quantity q (choice `choice` of the selection) into column `column`.
  void place(int q, int choice, int column) {
    if (q < 1 || q > NHVAL) {
      const std::string m = "history: quantity number " + std::to_string(q) + " (choice " +
                            std::to_string(choice) + ") is outside 1.." + std::to_string(NHVAL);
      throw ReadFault::told(name_, {" " + m}, m);
    }
    // Both layouts put the same values on each line.
    int line = 0, k = q - 1;
    while (k >= hist::wideLayout().shapes[line].n) k -= hist::wideLayout().shapes[line++].n;
    sel_.at[sel_.n++] = {line, k, column};
  }

  // NRECRD(5) counts the records read less the last one.
  void finish(long n) { r_.NRECRD(5) = static_cast<int>(n - 1); }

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
        ReadFault f = ReadFault::at(name_, f_.lineNumber() + 1,
                                    "the file ends inside record " + std::to_string(record) +
                                        ", which has " + std::to_string(line) + " of its 5 lines");
        if (!f_.error().empty()) f.before.push_back(" " + f_.error());
        throw f;
      }
      if (f_.tooLong())
        throw ReadFault::at(name_, f_.lineNumber(),
                            "record " + std::to_string(record) + ", line " +
                                std::to_string(line + 1) + " is longer than " +
                                std::to_string(kMaxLine) +
                                " columns: this is not a history line (a history line spans at "
                                "most " +
                                std::to_string(layout_->shapes[line].width) + ")",
                            std::string(s));
      const hist::LineShape& shape = layout_->shapes[line];
      // A file cut short ends inside its last line: the missing columns
      // would read as zeros.
      if (f_.lastUnterminated() && s.size() < shape.width) {
        throw ReadFault::at(name_, f_.lineNumber(),
                            "record " + std::to_string(record) + ", line " +
                                std::to_string(line + 1) + " is cut short (" +
                                std::to_string(s.size()) + " of " + std::to_string(shape.width) +
                                " columns, no line end): the file looks truncated",
                            std::string(s));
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
        throw ReadFault::at(
            name_, f_.lineNumber(),
            "record " + std::to_string(record) + ", line " + std::to_string(line + 1) + ", field " +
                std::to_string(k + 1) + " (columns " + std::to_string(fd.col + 1) + "-" +
                std::to_string(fd.col + fd.width) + ", F" + std::to_string(fd.width) + "." +
                std::to_string(fd.decimals) + "): " + e.what(),
            std::string(text));
      }
    }
  }

  // HVAL receives the last complete record (the buffer before the current
  // one), even when a later record was cut short or bad.
  void lastRecordToHVAL() { hist::recordToHVAL(records_[cur_ ^ 1], *layout_, r_); }

  RunRecord& r_;
  HistoryTables& h_;
  const std::string& name_;
  long capacity_;
  int beside_;
  LineReader f_;
  const RecordLayout* layout_ = nullptr;
  hist::Selection sel_;
  std::array<Record, 2> records_;
  int cur_ = 0;
};

}  // namespace

void readHistory(RunRecord& r, HistoryTables& h, const std::string& name, long capacity,
                 int beside) {
  HistoryRead(r, h, name, capacity, beside).run();
}

long historyRecords(const std::string& name) {
  // The lines as the read takes them (a last one without its line end
  // counts); five make a record.
  LineReader f;
  std::string why;
  if (!f.open(name, why, hist::kMaxBytes)) return -1;
  f.limitLines(hist::kMaxLine);
  std::string_view line;
  while (f.next(line) && !f.tooLong()) {
  }
  return f.lineNumber() / 5;
}

}  // namespace korb::md
