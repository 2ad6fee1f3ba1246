#include "md/run_record.h"

namespace korb::md {

RunRecord::RunRecord() {
  // Texts start empty at their declared width, numbers at zero.
  ELMT.fill(std::string(4, ' '));
  KWORD.fill(std::string(10, ' '));
  TITLE.assign(60, ' ');
  DECKTITLE.assign(60, ' ');
  BINFLAG.assign(4, ' ');
}

void deriveSpans(RunRecord& r) {
  int first = 1;
  for (int k = 1; k <= r.NSPEC && k <= LEL; ++k) {
    r.ISPAN(1, k) = first;
    r.ISPAN(2, k) = first + r.NION(k) - 1;
    first = r.ISPAN(2, k) + 1;
  }
}

}  // namespace korb::md
