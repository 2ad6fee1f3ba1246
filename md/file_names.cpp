/*
 * Sets the default file names by table position and hands out single entries at a fixed minimum
 * width.
 */
#include "md/file_names.h"

#include "base/text.h"

namespace korb::md {

FileNames::FileNames() {
  const char* start[15] = {"",
                           "file05.dat",
                           "file06.dat",
                           "file07.dat",
                           "file08.dat",
                           "file09p.dat",
                           "file10.dat",
                           "file09v.dat",
                           "file09pv.dat",
                           "file11.dat",
                           "",
                           "",
                           "",
                           "",
                           "file081.dat"};
  // The array counts from 0 and FNTAB from 1, so entry 2 takes start[1], file05.dat, and entry 15
  // takes start[14], file081.dat.
  for (int k = 1; k <= 15; ++k) FNTAB(k) = start[k - 1];
}

// Only names under 16 characters reach fixedText, so a longer one comes back whole and the result
// can exceed 16; k must lie in 1..15.
std::string FileNames::fixedName(int k) const {
  const std::string& s = FNTAB(k);
  return s.size() >= 16 ? s : fixedText(s, 16);
}

}  // namespace korb::md
