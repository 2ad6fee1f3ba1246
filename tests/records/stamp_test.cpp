// The time stamp in the two layouts the output files use.
#include "records/stamp.h"

#include <gtest/gtest.h>

namespace korb::rec {
namespace {

TEST(Stamp, BothLayoutsPadSmallFieldsWithBlanks) {
  struct Case {
    Stamp when;
    const char* text;
    // Seconds are cut off, not rounded: 23:59:58 must give 23:59.
    const char* toMinute;
  } cases[] = {
      {{2024, 3, 7, 9, 5, 1}, "2024. 3. 7/ 9: 5: 1", "2024/ 3/ 7  9: 5"},
      {{1999, 12, 31, 23, 59, 58}, "1999.12.31/23:59:58", "1999/12/31 23:59"},
      {{2025, 1, 1, 0, 0, 0}, "2025. 1. 1/ 0: 0: 0", "2025/ 1/ 1  0: 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.when.text(), c.text);
    EXPECT_EQ(c.when.textToMinute(), c.toMinute);
  }
  // The clock's reading is not known beforehand, so only the widths are checked: five two-column
  // fields, a four-digit year and five separators make 19.
  const Stamp now = Stamp::now();
  EXPECT_EQ(now.text().size(), 19u);
  EXPECT_EQ(now.textToMinute().size(), 16u);
  // Fails on a machine whose clock is set before 2024.
  EXPECT_GE(now.year, 2024);
}

}  // namespace
}  // namespace korb::rec
