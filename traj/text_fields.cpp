#include "traj/text_fields.h"

#include <array>

#include "records/records.h"

namespace korb::traj {

std::string quoted(std::string_view text) {
  // A file's bytes go to a terminal: control bytes (an escape sequence in a
  // damaged field) are shown escaped, and a long text is cut.
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
  // literal added in front of a temporary string.
  std::string q = "'";
  q += escaped(text);
  q += '\'';
  return q;
}

std::string escaped(std::string_view text) {
  return rec::shownText(text, 80);
}

std::string shown(double v) {
  std::array<char, 32> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
  return std::string(b.data(), r.ptr);
}

}  // namespace korb::traj
