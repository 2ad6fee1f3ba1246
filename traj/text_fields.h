// Small pieces of text handling the trajectory readers share: fields split
// at blanks, numbers parsed in place, offending text quoted in messages.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace korb::traj {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The next blank-separated field of `rest` (which is advanced past it);
// empty when no field is left.
inline std::string_view nextField(std::string_view& rest) {
  std::size_t i = 0;
  const std::size_t n = rest.size();
  while (i < n && isBlank(rest[i])) ++i;
  std::size_t j = i;
  while (j < n && !isBlank(rest[j])) ++j;
  std::string_view f = rest.substr(i, j - i);
  rest.remove_prefix(j);
  return f;
}

// The whole field as a number; false when it is not one (or has anything
// after the number). A leading '+' is taken, as C's own readers take it.
inline bool parseDouble(std::string_view f, double& v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const char* end = f.data() + f.size();
  const auto r = std::from_chars(f.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !f.empty();
}

inline bool parseInteger(std::string_view f, std::int64_t& v) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  const char* end = f.data() + f.size();
  const auto r = std::from_chars(f.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && !f.empty();
}

// `text` in single quotes for a message, cut to a readable length.
std::string quoted(std::string_view text);

// A number for a message, shortest form that reads back the same.
std::string shown(double v);

}  // namespace korb::traj
