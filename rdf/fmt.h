// Numbers and names in the messages and headers of korb-rdf.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace korb::rdf {

// A number in a printf format; "nan" for a value that is not a number,
// whatever the format.
inline std::string fmt(const char* f, double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// "a, b, c".
inline std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace korb::rdf
