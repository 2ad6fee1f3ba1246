#include "md/read_fault.h"

#include "base/text.h"

namespace korb::md {

std::string shownName(std::string_view name, std::size_t width) {
  return name.size() >= width ? std::string(name) : fixedText(name, width);
}

void reportFault(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text) {
  // Built by appending: a record is a few short pieces.
  std::string where(" ");
  where += file;
  if (line > 0) where += ", line " + std::to_string(line);
  where += ": ";
  where += why;
  con.write(where);
  if (text) {
    std::string quoted("   \"");
    quoted += *text;
    quoted += '"';
    con.write(quoted);
  }
}

}  // namespace korb::md
