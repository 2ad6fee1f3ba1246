// How the MD file readers report a file they cannot use: which file, which
// line (and columns), what was wrong and the text of the line, so that a
// user can open the file at that line and see the mistake. Every reader
// throws a ReadFault; the command that asked for the file shows it and
// ends, and the program goes on.
#pragma once

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "records/records.h"

namespace korb::md {

// A file name as a record shows it: the whole name, blank-padded to `width`
// when it is shorter (the MD programs showed names in fixed fields; a long
// name is never cut).
std::string shownName(std::string_view name, std::size_t width);

// What is wrong with a file, and where: what every reader of md/ and
// traj/ throws. A reader says nothing of its failure to the user; the
// command that asked for the file shows the fault (showFault below) and
// decides what follows.
class ReadFault : public std::exception {
 public:
  std::string file;
  long long frame = 0;                  // 1-based, in a trajectory; 0: not one
  long long line = 0;                   // 1-based; 0: the file as a whole
  int firstColumn = 0, lastColumn = 0;  // 1-based; 0: the whole line
  std::string reason;
  std::optional<std::string> text;  // the line as it stands in the file

  // How the desktop programs show it. Most faults are the one placed
  // record; some are told in the MD programs' own words, ahead of it or
  // instead of it (placed false), and a read that kept part of a file says
  // what it kept after it.
  std::vector<std::string> before, after;
  bool placed = true;
  // A fault the MD programs answered by ending the run (a file larger than
  // their tables): the desktop programs end too, with this stop code.
  bool endsRun = false;
  std::string stopCode;

  ReadFault() = default;
  // A fault at a line of a file (and of a frame of a trajectory).
  ReadFault(std::string file_, long long frame_, long long line_, std::string reason_);
  // A fault at a line, with the line's text.
  static ReadFault at(std::string file, long long line, std::string reason,
                      std::optional<std::string> text = std::nullopt);
  // A fault told by the records the programs write for it, not by a place.
  static ReadFault told(std::string file, std::vector<std::string> records, std::string reason);

  // One line: "<file>: frame F, line L: reason" (frame and line where they
  // apply), the line's text after it in quotes.
  const char* what() const noexcept override;

 private:
  mutable std::string what_;
};

// The records a desktop program writes for a fault: `before`, then
// " <file>, line <line>[, columns <a>-<b>]: <reason>" and, when the text is
// given, the line itself in quotes on the next record (its first 80
// characters, control characters escaped: rec::shownText), then `after`.
std::vector<std::string> faultRecords(const ReadFault& fault);

// Writes the records of a fault that is only a warning (the read goes on).
void report(Console& con, const ReadFault& fault);

// What a command of a desktop program does with a fault: writes its
// records, and either marks the run failed (the command ends, the program
// goes on) or, for a fault that ends the run, stops the program.
void showFault(Console& con, const ReadFault& fault);

// Whether `read` ran through without a fault, the fault itself dropped: for
// code with nobody to tell (benchmarks, generators, fuzzing) that only
// wants the tables filled.
template <class Read>
bool readWhole(Read&& read) {
  try {
    read();
    return true;
  } catch (const ReadFault&) {
    return false;
  }
}

// The columns a record must span to give `values` numbers in `layout`: up to
// the end of the last numeric field read (a text field at the end may be
// shorter, its trailing blanks dropped). A last record shorter than that and
// without a line end was cut off with the file.
std::size_t columnsNeeded(const rec::Layout& layout, std::size_t values);

// A record just read from `f` with `layout` into `values` numbers that is
// the file's last, has no line end and is shorter than those numbers need:
// throws "<what> is cut short".
void refuseCutShort(const rec::InFile& f, std::string_view record, const rec::Layout& layout,
                    std::size_t values, std::string_view what);

// The smallest cell length taken (in the cell's length unit, Å): a box of
// no size gives tables of nothing.
inline constexpr double kSmallestCell = 0.01;

// "" for an edge length that a box can have (finite, at least
// kSmallestCell); otherwise why not, naming the edge `edge` ("a", "b", "c").
std::string unusableLength(const char* edge, double v);

// Record by record through one whole file, with the readers' messages: the
// end of the file before a record, a record that does not fit its layout,
// and a last record cut short all end the read with file and line.
class RecordReader {
 public:
  explicit RecordReader(const std::string& name) : name_(name) {}

  // Throws when the file cannot be read at all.
  void open(std::size_t maxBytes = static_cast<std::size_t>(-1));
  // The next record; `what` names it in the message at the end of the file.
  std::string_view next(const std::string& what);
  // Reads the next record into targets. A last record without line end
  // must hold at least the first `checked` values (all of them by default).
  void read(const std::string& what, const rec::Layout& layout,
            std::initializer_list<rec::In> targets,
            std::size_t checked = static_cast<std::size_t>(-1));
  // A value the tables cannot hold, reported with the record it came from.
  [[noreturn]] void refuse(const std::string& why);
  // Refuses the box a, b, c just read when an edge is not usable.
  void refuseUnusableCell(const double* abc);
  long record() const { return f_.recordNumber(); }

 private:
  const std::string& name_;
  rec::InFile f_;
};

}  // namespace korb::md
