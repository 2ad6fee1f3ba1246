// How the MD file readers report a file they cannot use: which file, which
// line, what was wrong and the text of the line, so that a user can open the
// file at that line and see the mistake.
#pragma once

#include <string>
#include <string_view>

#include "base/console.h"

namespace korb::md {

// A file name as a record shows it: the whole name, blank-padded to `width`
// when it is shorter (the MD programs showed names in fixed fields; a long
// name is never cut).
std::string shownName(std::string_view name, std::size_t width);

// Writes " <file>, line <line>: <why>" and, when `text` is given, the line
// itself in quotes on the next record. line <= 0 leaves the line out.
void reportFault(Console& con, std::string_view file, long line, std::string_view why,
                 const std::string_view* text = nullptr);

}  // namespace korb::md
