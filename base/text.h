// Fixed-width, blank-padded texts: the element symbols, keywords and file
// names of the MD programs are compared as whole fields, trailing blanks
// included, so they are kept at their declared width.
#pragma once

#include <string>
#include <string_view>

namespace korb {

// s cut or blank-padded to exactly n characters.
inline std::string fixedText(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

// s with trailing blanks removed.
inline std::string_view trimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

inline std::string_view trim(std::string_view s) {
  s = trimRight(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Position of the last non-blank character (1-based), 0 for a blank text.
inline std::size_t trimmedLength(std::string_view s) {
  return trimRight(s).size();
}

}  // namespace korb
