// Fixed-point fields read straight from a record at known columns, for the
// hot loop of a reader (a snapshot's atom lines). Only the plain shape that
// a program writing Fw.d gives ([blanks][sign]digits, the point at column
// w-d, d digits) is taken; any other shape, or a record too short, answers
// false, and the caller reads the record with its layout (read()), which
// takes every other shape and reports errors. Where both take a field they
// give the same value: read() takes the plain shape this same way.
#pragma once

#include <cstddef>
#include <string_view>

#include "records/fixed_words.h"

namespace korb::rec {

// n consecutive Fw.d fields from column `first` (0-based) into out[0..n).
inline bool readPlainReals(std::string_view record, std::size_t first, int w, int d, double* out,
                           int n) {
  const std::size_t width = static_cast<std::size_t>(w);
  if (record.size() < first + width * static_cast<std::size_t>(n)) return false;
  bool ok = true;
  for (int k = 0; k < n; ++k)
    ok &= detail::fixedWordsReal(record.substr(first + width * static_cast<std::size_t>(k), width),
                                 d, out[k]);
  return ok;
}

}  // namespace korb::rec
