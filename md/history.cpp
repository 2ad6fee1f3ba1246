#include "md/history.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/text.h"
#include "md/fixed_field.h"
#include "md/line_reader.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::md {
namespace {

// Column ranges of one line's fields, taken once from its layout. Reading a
// history means tens of millions of fields, so they are cut straight out of
// the line instead of going through the general record reader.
struct Field {
  int col = 0;  // 0-based first column
  int width = 0;
  int decimals = 0;
};

struct LineFields {
  std::array<Field, 10> f{};
  int n = 0;              // fields on the line
  std::size_t width = 0;  // columns the layout spans
};

LineFields fieldsOf(const rec::Layout& layout) {
  LineFields lf;
  int col = 0;
  for (const rec::Item& it : layout.items()) {
    if (it.op == rec::Op::Skip) {
      col += it.width;
    } else if (it.op == rec::Op::Fixed && lf.n + it.repeat <= static_cast<int>(lf.f.size())) {
      for (int k = 0; k < it.repeat; ++k, col += it.width) lf.f[lf.n++] = {col, it.width, it.decimals};
    } else {
      throw std::logic_error("history layout " + layout.text() + ": only Fw.d and nX items expected");
    }
  }
  lf.width = static_cast<std::size_t>(col);
  if (lf.width > 128) throw std::logic_error("history layout " + layout.text() + " is wider than its line buffer");
  return lf;
}

// The five lines of a record: values 1-8, 9-16, 17-24, 25-34, 35-44.
struct RecordLayout {
  std::array<rec::Layout, 5> lines;
  std::array<LineFields, 5> fields;
  explicit RecordLayout(std::array<rec::Layout, 5> l) : lines(std::move(l)) {
    for (int k = 0; k < 5; ++k) fields[k] = fieldsOf(lines[k]);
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

// Why a read ended before the end of the file.
struct Stopped {};

class HistoryRead {
 public:
  HistoryRead(RunRecord& r, HistoryTables& h, const FileNames& fn, Console& con, long capacity)
      : r_(r), h_(h), name_(fn.FNTAB(8)), con_(con), capacity_(std::clamp(capacity, 0L, LHIST)) {}

  bool run() {
    if (r_.NSEL > 8)
      stopProgram("more than eight history quantities selected (NSEL = " + std::to_string(r_.NSEL) + ")",
                  "2121");
    const int nsel = std::max(r_.NSEL, 0);
    for (int c = 1; c <= nsel; ++c) {
      if (r_.ISEL(c) < 1 || r_.ISEL(c) > NHVAL) {
        con_.write(" history: quantity number " + std::to_string(r_.ISEL(c)) + " (choice " +
                   std::to_string(c) + ") is outside 1.." + std::to_string(NHVAL));
        return false;
      }
      sel_[c - 1] = r_.ISEL(c) - 1;
    }
    nsel_ = nsel;
    const double dt = static_cast<double>(r_.IRECRD(5)) * r_.dtime;

    std::string why;
    if (!f_.open(name_, why)) {
      con_.write(" " + why);
      return finish(0, false);
    }
    const RecordLayout& layout = chooseLayout();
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
        readRecord(layout, n + 1);
        ++n;
        h_.HTIME(n) = static_cast<double>(n) * dt;
        double* col = h_.HSEL.column(n);
        const double* v = values_[cur_].data();
        for (int c = 0; c < nsel_; ++c) col[c] = v[sel_[c]];
        cur_ ^= 1;  // the next record goes into the other buffer
      }
      if (!f_.error().empty()) {
        con_.write(" " + f_.error());
        throw Stopped{};
      }
    } catch (const Stopped&) {
      con_.write("   the read ends with " + std::to_string(n) + (n == 1 ? " complete record" : " complete records"));
      whole = false;
    }
    // The last complete record is in the buffer before the current one.
    if (n > 0)
      for (int k = 1; k <= NHVAL; ++k) r_.HVAL(k) = values_[cur_ ^ 1][k - 1];
    f_.close();
    return finish(n, whole);
  }

 private:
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

  void readRecord(const RecordLayout& layout, long record) {
    int base = 0;
    for (int line = 0; line < 5; ++line) {
      std::string_view s;
      if (!f_.next(s)) {
        if (!f_.error().empty()) con_.write(" " + f_.error());
        reportFault(con_, name_, f_.lineNumber() + 1,
                    "the file ends inside record " + std::to_string(record) + ", which has " +
                        std::to_string(line) + " of its 5 lines");
        throw Stopped{};
      }
      const std::string_view text = s;
      const LineFields& lf = layout.fields[line];
      // The line's columns go into a buffer with blanks before them (the
      // field reader looks at the 8 bytes before a field) and after them (a
      // short line reads as if padded with blanks).
      char* cols = line_.data() + kSlack;
      const std::size_t n = std::min(s.size(), lf.width);
      std::memcpy(cols, s.data(), n);
      if (n < lf.width) std::memset(cols + n, ' ', lf.width - n);
      double* v = values_[cur_].data() + base;
      for (int k = 0; k < lf.n; ++k) {
        const Field& fd = lf.f[k];
        try {
          if (!writtenReal(cols + fd.col, fd.width, fd.decimals, v[k]))
            v[k] = rec::parseReal(std::string_view(cols + fd.col, static_cast<std::size_t>(fd.width)), fd.decimals);
        } catch (const rec::Error& e) {
          reportFault(con_, name_, f_.lineNumber(),
                      "record " + std::to_string(record) + ", line " + std::to_string(line + 1) + ", field " +
                          std::to_string(k + 1) + " (columns " + std::to_string(fd.col + 1) + "-" +
                          std::to_string(fd.col + fd.width) + ", F" + std::to_string(fd.width) + "." +
                          std::to_string(fd.decimals) + "): " + e.what(),
                      &text);
          throw Stopped{};
        }
      }
      base += lf.n;
    }
  }

  RunRecord& r_;
  HistoryTables& h_;
  const std::string& name_;
  Console& con_;
  long capacity_;
  LineReader f_;
  std::array<int, 8> sel_{};
  int nsel_ = 0;
  // Two record buffers in turn: the one being read and the last complete
  // one, which HVAL receives at the end even when a later record is bad.
  std::array<std::array<double, NHVAL>, 2> values_{};
  int cur_ = 0;
  static constexpr std::size_t kSlack = 8;
  std::array<char, kSlack + 128> line_ = blanks();
  static std::array<char, kSlack + 128> blanks() {
    std::array<char, kSlack + 128> b;
    b.fill(' ');
    return b;
  }
};

}  // namespace

bool readHistory(RunRecord& r, HistoryTables& h, const FileNames& fn, Console& con) {
  return HistoryRead(r, h, fn, con, LHIST).run();
}

bool readHistory(RunRecord& r, HistoryTables& h, const FileNames& fn, Console& con, long capacity) {
  return HistoryRead(r, h, fn, con, capacity).run();
}

}  // namespace korb::md
