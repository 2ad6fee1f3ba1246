#include "md/read_fault.h"

#include "base/text.h"

namespace korb::md {

std::string shownName(std::string_view name, std::size_t width) {
  return name.size() >= width ? std::string(name) : fixedText(name, width);
}

void reportFault(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text) {
  std::string where = " " + std::string(file);
  if (line > 0) where += ", line " + std::to_string(line);
  con.write(where + ": " + std::string(why));
  if (text) con.write("   \"" + std::string(*text) + "\"");
}

}  // namespace korb::md
