// Integers typed into the main text window. Both programs ask for numbers
// there; a typo is answered and asked again, never taken as a value and
// never an end of the program.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/text.h"

namespace korb {

enum class Typed {
  Number,  // an integer (value set)
  Blank,   // nothing typed
  Other,   // something that is not an integer (text holds it)
};

struct TypedInteger {
  Typed kind = Typed::Blank;
  int value = 0;
  std::string text;  // the value's text as typed
};

namespace detail {

inline std::string_view stripLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

inline bool parseWhole(std::string_view s, int& value) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace detail

// The first value of a free-format record: values are separated by blanks
// or commas, the rest of the line is not looked at.
inline TypedInteger firstInteger(std::string_view line) {
  TypedInteger t;
  std::string_view s = detail::stripLine(line);
  if (s.empty()) return t;
  s = s.substr(0, s.find_first_of(" ,\t"));
  t.text = std::string(s);
  t.kind = detail::parseWhole(s, t.value) ? Typed::Number : Typed::Other;
  return t;
}

// The whole line as one integer (blanks around it allowed).
inline TypedInteger wholeInteger(std::string_view line) {
  TypedInteger t;
  std::string_view s = detail::stripLine(line);
  if (s.empty()) return t;
  t.text = std::string(s);
  t.kind = detail::parseWhole(s, t.value) ? Typed::Number : Typed::Other;
  return t;
}

// Prompts with `text` and reads free-format records until the first value
// is an integer in lo..hi. An empty line waits for the next one without a
// word, as a free-format read does; anything else is refused with a short
// message naming the range, and the prompt is shown again.
inline int askInteger(Console& con, std::string_view text, int lo, int hi) {
  for (bool again = true;;) {
    if (again) con.prompt(text);
    const TypedInteger t = firstInteger(con.readLine());
    again = true;
    if (t.kind == Typed::Blank) {
      again = false;
      continue;
    }
    if (t.kind == Typed::Number && t.value >= lo && t.value <= hi) return t.value;
    const std::string range = std::to_string(lo) + " .. " + std::to_string(hi);
    if (t.kind == Typed::Other)
      con.write(" Not an integer: " + t.text + " (enter " + range + ")");
    else
      con.write(" Out of range: " + t.text + " (enter " + range + ")");
  }
}

}  // namespace korb
