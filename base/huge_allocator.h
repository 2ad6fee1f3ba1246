// An allocator for the large arrays a frame fills from its start (positions
// of a million atoms, their fractional coordinates): such an array is laid
// on 2 MB boundaries and advised onto huge pages, so that its first touch
// costs a fault per 2 MB rather than per 4 KB. On a virtual machine each
// small page's first touch costs some 10-20 us: a million atoms' positions
// (24 MB, 6,000 pages) took longer to fault in than to read from the dump.
// Small arrays come from the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

#include "base/zero_page_table.h"

namespace korb {

template <class T>
struct HugeAllocator {
  using value_type = T;
  // Below this an array stays on the heap: a huge page would hold 2 MB
  // for it.
  static constexpr std::size_t kFrom = std::size_t{1} << 20;

  HugeAllocator() = default;
  template <class U>
  HugeAllocator(const HugeAllocator<U>&) {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kFrom) return static_cast<T*>(::operator new(bytes));
    char* p = zero_pages::allocateAligned(zero_pages::wholeHugePages(bytes));
    zero_pages::adviseHuge(p, zero_pages::wholeHugePages(bytes));
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kFrom)
      ::operator delete(p);
    else
      zero_pages::releaseAligned(p, zero_pages::wholeHugePages(bytes));
  }
  template <class U>
  bool operator==(const HugeAllocator<U>&) const {
    return true;
  }
};

}  // namespace korb
