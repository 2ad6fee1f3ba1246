// The file-name table: the names under which the shared readers open the
// MD programs' files. Both programs fill it the same way at start-up; the
// analyzer's file07 command replaces the snapshot entry with the user's
// choice. Names are held whole (a user's name may be longer than the
// 16-character fields of the original table); fixedName() gives the padded
// field where a record shows it.
#pragma once

#include <string>

#include "base/fixed_array.h"

namespace korb::md {

struct FileNames {
  Fixed<std::string, 1, 15> FNTAB;
  FileNames();                         // the start values
  std::string fixedName(int k) const;  // entry k blank-padded to 16 (never cut)
};

}  // namespace korb::md
