// Names of parameterised test cases that people and `ctest -R` can follow:
// made from the case's fixture file or label, stable from one discovery to
// the next (the default is a dump of the parameter's bytes, pointers
// included).
#pragma once

#include <string>
#include <string_view>

namespace korb::testing {

// "snapshot/bad/atom_text.dat" -> "bad_atom_text": the folder under the
// suite's own and the file name, without the extension; anything but
// letters and digits becomes '_'.
inline std::string caseName(std::string_view path) {
  std::string_view s = path;
  if (const auto dot = s.rfind('.'); dot != std::string_view::npos && dot > s.rfind('/'))
    s = s.substr(0, dot);
  if (const auto first = s.find('/');
      first != std::string_view::npos && s.find('/', first + 1) != std::string_view::npos)
    s = s.substr(first + 1);
  else if (first != std::string_view::npos)
    s = s.substr(first + 1);
  std::string out;
  for (const char c : s)
    out += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  return out.empty() ? std::string("case") : out;
}

}  // namespace korb::testing
