// An allocator for the large arrays a frame fills from its start (positions
// of a million atoms, their fractional coordinates): such an array is laid
// on 2 MB boundaries and advised onto huge pages, so that its first touch
// costs a fault per 2 MB rather than per 4 KB. On a virtual machine each
// small page's first touch costs some 10-20 us: a million atoms' positions
// (24 MB, 6,000 pages) took longer to fault in than to read from the dump.
// Small arrays come from the ordinary heap.
//
// Elements that a resize adds are left unset (not zeroed): every user fills
// the array it sizes before reading it (a reader each atom's three numbers,
// the engine each point's), and zeroing a million atoms' positions first
// cost a pass over 24 MB on one thread before the parsing threads wrote them.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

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
  // Default-initialised (unset) where no value is given.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const HugeAllocator<U>&) const {
    return true;
  }
};

}  // namespace korb
