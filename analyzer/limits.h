// Sizes of the analyzer's pair and histogram tables. They are fixed: the
// tables are allocated once, at start-up, at these sizes.
#pragma once

#include "md/run_record.h"

namespace korb::analyzer {

inline constexpr int LTB = md::LTB;  // boxes of a histogram column (0.01 length units each)
inline constexpr int LCOL = 36;      // histogram columns: NSPEC (NSPEC + 1) / 2 for 8 species
inline constexpr int LPAIR = 64;     // pair-table entries evaluated: NSPEC**2 for 8 species
inline constexpr int LPAIRTAB = 72;  // slots of the pair table and its labels
inline constexpr int LSEL = 10;      // pairs a user (or a pair-list file) may choose
inline constexpr int LSELT = 20;     // chosen pairs with their reversed partners

}  // namespace korb::analyzer
