/*
 * Keeps the species list, where a name's index is its place of arrival.
 */
#include "traj/frame.h"

namespace korb::traj {
int Kinds::index(std::string_view name) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  // Tested after the search, so known names still resolve when full.
  if (names.size() >= kMost) return -1;
  names.emplace_back(name);
  return static_cast<int>(names.size() - 1);
}

std::string Kinds::tooMany() {
  return "more than " + std::to_string(kMost) +
         " species (types or element names), the most this program takes";
}

}  // namespace korb::traj
