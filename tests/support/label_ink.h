// Reading tick labels back from a picture: the ink of colour `c` in the
// rows y1..y2 around a pixel column, grown sideways until a gap wider than
// any gap inside one label (characters of the fixed graph fonts are at most
// 3 pixels apart).
#pragma once

#include <optional>

#include "plot/raster.h"

namespace korb::testing {

struct Ink {
  int x1, x2;
  double centre() const { return 0.5 * (x1 + x2); }
};

inline bool inkColumn(const plot::Raster& r, int x, int y1, int y2, int c) {
  for (int y = y1; y <= y2; ++y)
    if (r.at(x, y) == c) return true;
  return false;
}

// The label whose ink lies nearest column px (searching `reach` pixels each
// way), or nothing.
inline std::optional<Ink> labelAt(const plot::Raster& r, int px, int y1, int y2, int c,
                                  int reach = 12) {
  int seed = -1;
  for (int d = 0; d <= reach && seed < 0; ++d) {
    if (inkColumn(r, px - d, y1, y2, c)) seed = px - d;
    else if (inkColumn(r, px + d, y1, y2, c)) seed = px + d;
  }
  if (seed < 0) return std::nullopt;
  constexpr int kGap = 4;
  auto grow = [&](int x, int dir) {
    int last = x;
    for (int gap = 0; gap < kGap && x + dir >= 0 && x + dir < r.width();) {
      x += dir;
      if (inkColumn(r, x, y1, y2, c)) {
        last = x;
        gap = 0;
      } else {
        ++gap;
      }
    }
    return last;
  };
  return Ink{grow(seed, -1), grow(seed, 1)};
}

}  // namespace korb::testing
