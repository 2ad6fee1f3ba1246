// How the MD file readers report a file they cannot use: which file, which
// line (and columns), what was wrong and the text of the line, so that a
// user can open the file at that line and see the mistake. Every reader in
// md/ reports through ReadFault and gives up a read through abandonRead():
// the command that asked for the file then ends, and the program goes on.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/console.h"
#include "records/records.h"

namespace korb::md {

// A file name as a record shows it: the whole name, blank-padded to `width`
// when it is shorter (the MD programs showed names in fixed fields; a long
// name is never cut).
std::string shownName(std::string_view name, std::size_t width);

// What is wrong with a file, and where.
struct ReadFault {
  std::string file;
  long line = 0;                        // 1-based; 0: the file as a whole
  int firstColumn = 0, lastColumn = 0;  // 1-based; 0: the whole line
  std::string reason;
  std::optional<std::string> text;  // the line as it stands in the file
};

// Thrown by abandonRead() once the fault has been reported; the reader
// catches it where it returns its result.
struct ReadAbandoned {};

// Writes " <file>, line <line>[, columns <a>-<b>]: <reason>" and, when the
// text is given, the line itself in quotes on the next record (its first 80
// characters, control characters escaped: rec::shownText).
void report(Console& con, const ReadFault& fault);

// report(), then throws ReadAbandoned.
[[noreturn]] void abandonRead(Console& con, const ReadFault& fault);

// The same record for a fault given in pieces. line <= 0 leaves the line out.
void reportFault(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text = nullptr);

// reportFault(), then throws ReadAbandoned.
[[noreturn]] void abandonRead(Console& con, std::string_view file, long line, std::string_view why,
                              const std::string_view* text = nullptr);

// The columns a record must span to give `values` numbers in `layout`: up to
// the end of the last numeric field read (a text field at the end may be
// shorter, its trailing blanks dropped). A last record shorter than that and
// without a line end was cut off with the file.
std::size_t columnsNeeded(const rec::Layout& layout, std::size_t values);

// A record just read from `f` with `layout` into `values` numbers that is
// the file's last, has no line end and is shorter than those numbers need:
// abandons the read with "<what> is cut short".
void refuseCutShort(Console& con, const rec::InFile& f, std::string_view record,
                    const rec::Layout& layout, std::size_t values, std::string_view what);

// The smallest cell length taken (in the cell's length unit, Å): a box of
// no size gives tables of nothing.
inline constexpr double kSmallestCell = 0.01;

// "" for an edge length that a box can have (finite, at least
// kSmallestCell); otherwise why not, naming the edge `edge` ("a", "b", "c").
std::string unusableLength(const char* edge, double v);

// Record by record through one whole file, with the readers' messages: the
// end of the file before a record, a record that does not fit its layout,
// and a last record cut short all abandon the read with file and line.
class RecordReader {
 public:
  RecordReader(const std::string& name, Console& con) : name_(name), con_(con) {}

  // False, with the reason written, when the file cannot be read at all.
  bool open(std::size_t maxBytes = static_cast<std::size_t>(-1));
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
  Console& con_;
  rec::InFile f_;
};

}  // namespace korb::md
