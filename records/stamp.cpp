/*
 * Takes one reading of the system clock, breaks it into local calendar fields and prints them at
 * fixed widths, so stamps line up.
 */
#include "records/stamp.h"

#include <ctime>

#include "records/records.h"

namespace korb::rec {

Stamp Stamp::now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // std::tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string Stamp::text() const {
  return fmtI(year, 4) + "." + fmtI(month, 2) + "." + fmtI(day, 2) + "/" + fmtI(hour, 2) + ":" +
         fmtI(minute, 2) + ":" + fmtI(second, 2);
}

std::string Stamp::textToMinute() const {
  return fmtI(year, 4) + "/" + fmtI(month, 2) + "/" + fmtI(day, 2) + " " + fmtI(hour, 2) + ":" +
         fmtI(minute, 2);
}

}  // namespace korb::rec
