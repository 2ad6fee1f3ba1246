// Arrays on the huge-page allocator behave as any vector: growing across
// the size where they leave the heap, copied, assigned, shrunk and swapped
// with their values kept (under the sanitizers, a size handed back that is
// not the one taken shows as a bad free).
#include "base/huge_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korb {
namespace {

using Big = std::vector<double, HugeAllocator<double>>;

double valueAt(std::size_t i) {
  return static_cast<double>(i) * 0.5 + 1.0;
}

bool holds(const Big& v, std::size_t n) {
  if (v.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (v[i] != valueAt(i)) return false;
  return true;
}

TEST(HugeAllocator, VectorsKeepTheirValuesAcrossTheHeapLimit) {
  const std::size_t across = 3 * HugeAllocator<double>::kFrom / sizeof(double);  // 3 MB
  Big v;
  for (std::size_t i = 0; i < across; ++i) v.push_back(valueAt(i));  // grows through 1 MB
  EXPECT_TRUE(holds(v, across));
  Big copy = v;
  EXPECT_TRUE(holds(copy, across));
  Big small(10);
  for (std::size_t i = 0; i < 10; ++i) small[i] = valueAt(i);
  small = v;  // a heap array replaced by a huge one
  EXPECT_TRUE(holds(small, across));
  v.resize(100);
  v.shrink_to_fit();  // a huge array replaced by a heap one
  EXPECT_TRUE(holds(v, 100));
  v.swap(copy);
  EXPECT_TRUE(holds(v, across));
  EXPECT_TRUE(holds(copy, 100));
  // The start of a large array lies on a 2 MB boundary (so that its pages
  // can be huge).
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::uintptr_t{2} << 20), 0u);
}

}  // namespace
}  // namespace korb
