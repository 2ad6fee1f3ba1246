// A moment of the local clock as the programs' output files show it. The
// analyzer's tables and the viewer's history files stamp their headers
// with it, each in its own layout.
#pragma once

#include <string>

namespace korb::rec {

struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  static Stamp now();  // local time
  // I4 "." I2 "." I2 "/" I2 ":" I2 ":" I2, 19 characters: "2024. 3. 7/ 9: 5: 1".
  std::string text() const;
  // I4 "/" I2 "/" I2 " " I2 ":" I2, 16 characters: "2024/ 3/ 7  9: 5".
  std::string textToMinute() const;
};

}  // namespace korb::rec
