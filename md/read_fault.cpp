/*
 * Turns trouble with an input file into a ReadFault and a ReadFault into console records.
 * RecordReader takes a file one record at a time and throws when the file ends early, a record
 * does not parse, its last record is cut off or a caller refuses a value. The fault travels up to
 * the command, where showFault writes the lines that faultRecords builds and then either stops the
 * program or marks the run failed.
 */
#include "md/read_fault.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace korb::md {

std::string shownName(std::string_view name, std::size_t width) {
  return name.size() >= width ? std::string(name) : fixedText(name, width);
}

ReadFault::ReadFault(std::string file_, long long frame_, long long line_, std::string reason_)
    : file(std::move(file_)), frame(frame_), line(line_), reason(std::move(reason_)) {}

ReadFault ReadFault::at(std::string file, long long line, std::string reason,
                        std::optional<std::string> text) {
  ReadFault f(std::move(file), 0, line, std::move(reason));
  f.text = std::move(text);
  return f;
}

// With placed false, faultRecords leaves out the line made from file and reason and shows the
// given records; reason still serves what().
ReadFault ReadFault::told(std::string file, std::vector<std::string> records, std::string reason) {
  ReadFault f(std::move(file), 0, 0, std::move(reason));
  f.before = std::move(records);
  f.placed = false;
  return f;
}

// The text is rebuilt in what_ on each call, so a returned pointer holds only until the next call
// on the same object. Building it may run out of memory, and an exception must not leave a
// noexcept function: the fixed text is returned then.
const char* ReadFault::what() const noexcept {
  try {
    std::string m = file;
    m += ": ";
    if (frame > 0) m += "frame " + std::to_string(frame);
    if (line > 0) m += (frame > 0 ? ", line " : "line ") + std::to_string(line);
    if (frame > 0 || line > 0) m += ": ";
    m += reason;
    if (text) {
      m += " (\"";
      m += rec::shownText(*text);
      m += "\")";
    }
    what_ = std::move(m);
  } catch (...) {
    return "a file cannot be read";
  }
  return what_.c_str();
}

std::vector<std::string> faultRecords(const ReadFault& fault) {
  std::vector<std::string> out = fault.before;
  if (fault.placed) {
    // Built by appending: a record is a few short pieces.
    std::string where(" ");
    where += fault.file;
    if (fault.line > 0) where += ", line " + std::to_string(fault.line);
    if (fault.firstColumn > 0)
      where +=
          ", columns " + std::to_string(fault.firstColumn) + "-" + std::to_string(fault.lastColumn);
    where += ": ";
    where += fault.reason;
    out.push_back(std::move(where));
    if (fault.text) {
      // A record may be as long as the file and hold anything: the message
      // shows its start, with control characters escaped.
      std::string quoted("   \"");
      quoted += rec::shownText(*fault.text);
      quoted += '"';
      out.push_back(std::move(quoted));
    }
  }
  out.insert(out.end(), fault.after.begin(), fault.after.end());
  return out;
}

void report(Console& con, const ReadFault& fault) {
  for (const std::string& r : faultRecords(fault)) con.write(r);
}

// The records are written first, because stopProgram ends the run.
void showFault(Console& con, const ReadFault& fault) {
  report(con, fault);
  if (fault.endsRun) stopProgram(fault.reason, fault.stopCode);
  con.markFailed();
}

// Walks the layout until the values are used up. For (I2,1X,3F10.7,I3) and 5 values the column
// goes 2, 3, 33, 36, and 36 is returned. A slash ends the walk, since what follows it belongs to
// another record.
std::size_t columnsNeeded(const rec::Layout& layout, std::size_t values) {
  std::size_t column = 0, needed = 0;
  for (const rec::Layout::Step& s : layout.steps()) {
    if (values == 0 || s.op == rec::Op::Slash) break;
    const std::size_t w = static_cast<std::size_t>(s.width);
    switch (s.op) {
      case rec::Op::Skip:
        column += w;
        break;
      case rec::Op::Literal:
        break;
      default: {
        // A step may repeat more often than values are left: 2 values in (3F10.6) need 20 columns,
        // not 30. A repeat below 1 counts as one.
        const std::size_t n = std::min(values, static_cast<std::size_t>(std::max(s.repeat, 1)));
        column += n * w;
        values -= n;
        // A text field uses up a value and moves the column but does not raise the need by itself:
        // (A80) alone needs 0 columns.
        if (s.op != rec::Op::Text) needed = column;
      }
    }
  }
  return needed;
}

// Meant to run after the record has parsed: a number cut in the middle still reads as a number,
// only a wrong one. A last position record in (3F11.7) with 25 characters and no line end is
// refused as 25 of 33 columns; a short record that has its line end passes.
void refuseCutShort(const rec::InFile& f, std::string_view record, const rec::Layout& layout,
                    std::size_t values, std::string_view what) {
  if (!f.lastUnterminated()) return;
  const std::size_t columns = columnsNeeded(layout, values);
  if (record.size() >= columns) return;
  throw ReadFault::at(f.name(), f.recordNumber(),
                      std::string(what) + " is cut short (" + std::to_string(record.size()) +
                          " of " + std::to_string(columns) +
                          " columns, no line end): the file looks truncated",
                      std::string(record));
}

void RecordReader::open(std::size_t maxBytes) {
  std::string why;
  if (!f_.open(name_, &why, maxBytes)) throw ReadFault::told(name_, {" " + why}, why);
}

std::string_view RecordReader::next(const std::string& what) {
  std::string_view line;
  if (!f_.next(line))
    throw ReadFault::at(name_, f_.recordNumber() + 1, "the file ends before " + what);
  return line;
}

void RecordReader::read(const std::string& what, const rec::Layout& layout,
                        std::initializer_list<rec::In> targets, std::size_t checked) {
  const std::string_view line = next(what);
  try {
    rec::read(line, layout, targets);
  } catch (const rec::Error& e) {
    throw ReadFault::at(name_, f_.recordNumber(),
                        "cannot read " + what + " " + layout.text() + ": " + e.what(),
                        std::string(line));
  }
  std::size_t values = 0;
  for (const rec::In& t : targets) values += t.count;
  // For an atom record with seven targets and checked 3, only the first three values must be
  // complete.
  refuseCutShort(f_, line, layout, std::min(values, checked), what);
}

// Call it before the next read, as the line reported is that of the record last taken.
void RecordReader::refuse(const std::string& why) {
  throw ReadFault::at(name_, f_.recordNumber(), why);
}

std::string unusableLength(const char* edge, double v) {
  // The finite test is needed for infinity, which would pass the comparison; a NaN fails either
  // way.
  if (std::isfinite(v) && v >= kSmallestCell) return {};
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", v);
  return std::string("the cell length ") + edge + " = " + shown +
         " is not a usable length (at least 0.01 is needed)";
}

// abc must point to three lengths in a row. The first unusable edge throws, so later ones are not
// reported.
void RecordReader::refuseUnusableCell(const double* abc) {
  static const char* const edges[3] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k)
    if (std::string why = unusableLength(edges[k], abc[k]); !why.empty()) refuse(why);
}

}  // namespace korb::md
