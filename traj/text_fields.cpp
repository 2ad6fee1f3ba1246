#include "traj/text_fields.h"

#include <array>

namespace korb::traj {

std::string quoted(std::string_view text) {
  constexpr std::size_t kLongest = 60;
  std::string q = "'";
  if (text.size() > kLongest) {
    q += text.substr(0, kLongest);
    q += "...";
  } else {
    q += text;
  }
  q += "'";
  return q;
}

std::string shown(double v) {
  std::array<char, 32> b{};
  const auto r = std::to_chars(b.data(), b.data() + b.size(), v);
  return std::string(b.data(), r.ptr);
}

}  // namespace korb::traj
