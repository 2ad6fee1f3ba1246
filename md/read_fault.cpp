#include "md/read_fault.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"

namespace korb::md {

std::string shownName(std::string_view name, std::size_t width) {
  return name.size() >= width ? std::string(name) : fixedText(name, width);
}

void report(Console& con, const ReadFault& fault) {
  // Built by appending: a record is a few short pieces.
  std::string where(" ");
  where += fault.file;
  if (fault.line > 0) where += ", line " + std::to_string(fault.line);
  if (fault.firstColumn > 0)
    where +=
        ", columns " + std::to_string(fault.firstColumn) + "-" + std::to_string(fault.lastColumn);
  where += ": ";
  where += fault.reason;
  con.write(where);
  if (fault.text) {
    // A record may be as long as the file and hold anything: the message
    // shows its start, with control characters escaped.
    std::string quoted("   \"");
    quoted += rec::shownText(*fault.text);
    quoted += '"';
    con.write(quoted);
  }
}

void abandonRead(Console& con, const ReadFault& fault) {
  report(con, fault);
  throw ReadAbandoned{};
}

void reportFault(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text) {
  ReadFault f{std::string(file), line, 0, 0, std::string(why), std::nullopt};
  if (text) f.text = std::string(*text);
  report(con, f);
}

void abandonRead(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text) {
  reportFault(con, file, line, why, text);
  throw ReadAbandoned{};
}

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
        const std::size_t n = std::min(values, static_cast<std::size_t>(std::max(s.repeat, 1)));
        column += n * w;
        values -= n;
        if (s.op != rec::Op::Text) needed = column;
      }
    }
  }
  return needed;
}

void refuseCutShort(Console& con, const rec::InFile& f, std::string_view record,
                    const rec::Layout& layout, std::size_t values, std::string_view what) {
  if (!f.lastUnterminated()) return;
  const std::size_t columns = columnsNeeded(layout, values);
  if (record.size() >= columns) return;
  abandonRead(con,
              {f.name(), f.recordNumber(), 0, 0,
               std::string(what) + " is cut short (" + std::to_string(record.size()) + " of " +
                   std::to_string(columns) + " columns, no line end): the file looks truncated",
               std::string(record)});
}


bool RecordReader::open(std::size_t maxBytes) {
  std::string why;
  if (f_.open(name_, &why, maxBytes)) return true;
  con_.write(" " + why);
  return false;
}

std::string_view RecordReader::next(const std::string& what) {
  std::string_view line;
  if (!f_.next(line)) abandonRead(con_, name_, f_.recordNumber() + 1, "the file ends before " + what);
  return line;
}

void RecordReader::read(const std::string& what, const rec::Layout& layout,
                        std::initializer_list<rec::In> targets, std::size_t checked) {
  const std::string_view line = next(what);
  try {
    rec::read(line, layout, targets);
  } catch (const rec::Error& e) {
    abandonRead(con_, name_, f_.recordNumber(),
                "cannot read " + what + " " + layout.text() + ": " + e.what(), &line);
  }
  std::size_t values = 0;
  for (const rec::In& t : targets) values += t.count;
  refuseCutShort(con_, f_, line, layout, std::min(values, checked), what);
}

void RecordReader::refuse(const std::string& why) {
  abandonRead(con_, name_, f_.recordNumber(), why);
}

std::string unusableLength(const char* edge, double v) {
  if (std::isfinite(v) && v >= kSmallestCell) return {};
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", v);
  return std::string("the cell length ") + edge + " = " + shown +
         " is not a usable length (at least 0.01 is needed)";
}

void RecordReader::refuseUnusableCell(const double* abc) {
  static const char* const edges[3] = {"a", "b", "c"};
  for (int k = 0; k < 3; ++k)
    if (std::string why = unusableLength(edges[k], abc[k]); !why.empty()) refuse(why);
}

}  // namespace korb::md
