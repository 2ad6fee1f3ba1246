#include "md/run_record.h"

#include <algorithm>
#include <climits>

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
  // The readers keep every count within LNI; the sums are still taken in
  // 64 bits and held within the integer range, so that no count can make
  // them wrap around.
  const auto held = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  };
  long long first = 1;
  for (int k = 1; k <= r.NSPEC && k <= LEL; ++k) {
    const long long last = first + r.NION(k) - 1;
    r.ISPAN(1, k) = held(first);
    r.ISPAN(2, k) = held(last);
    first = last + 1;
  }
}

long long atomTotal(const RunRecord& r) {
  long long total = 0;
  for (int k = 1; k <= r.NSPEC && k <= LEL; ++k) total += r.NION(k);
  return total;
}

}  // namespace korb::md
