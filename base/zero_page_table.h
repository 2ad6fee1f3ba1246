// A two-dimensional table with the interface of Fixed2 whose storage comes
// zeroed from the operating system, page by page, when first touched.
//
// The analyzer's g(r), coordination-number and histogram tables have room
// for the largest layout (10,004 boxes of 64 to 72 entries, about 12 MB),
// while a data set uses a corner of them (a few columns, rows up to
// NRCUT(2)). Zeroing them all at start-up, and the histogram again for
// every analysis, cost more than the counting itself. Here an untouched
// page costs nothing and reads as zero, and clearing the table hands the
// touched pages back (they come back as zeros when used again), so the
// work follows the rows and columns in use. The contents are exactly those
// of a table zeroed and written the same way. The run record's atom tables
// (room for 32,109 atoms, three of them) are kept the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "base/fixed_array.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace korb {

namespace zero_pages {

// Tables of half a megabyte or more are laid on whole 2 MB pages, marked
// for huge pages: the first touch of such a page costs one fault instead
// of 512. Where faults are dear (a virtual machine: some 25 us each) that
// was most of a short scripted run (1,140 faults, 553 with this). The
// price is zeroing 2 MB at the first touch of each page used, and memory
// by whole 2 MB pages; the tables here are used from their start (the
// first columns, the first atoms), so a run touches few of them. (The
// count's scratch, used in scattered places, stays on small pages: there
// huge ones cost more than they saved.)
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kHugeFrom = std::size_t{1} << 19;

inline std::size_t rounded(std::size_t bytes) {
  const std::size_t page = bytes >= kHugeFrom ? kHugePage : 4096;
  return (bytes + page - 1) / page * page;
}

inline void* allocate(std::size_t bytes) {
#if defined(__linux__)
  const std::size_t size = rounded(bytes);
  if (bytes < kHugeFrom) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  // One huge page more than needed, then the unaligned ends given back.
  void* m = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t aligned = (base + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > base) munmap(m, aligned - base);
  const std::uintptr_t tail = base + kHugePage - aligned;  // what lies past aligned + size
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, size, MADV_HUGEPAGE);  // only advice: fine if refused
  return p;
#else
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return p;
#endif
}

inline void release(void* p, std::size_t bytes) {
#if defined(__linux__)
  munmap(p, rounded(bytes));
#else
  (void)bytes;
  std::free(p);
#endif
}

// Every byte zero again. Private anonymous pages that are given back read
// as zeros on their next use; should the system refuse, the bytes are
// written.
inline void clear(void* p, std::size_t bytes) {
#if defined(__linux__)
  if (madvise(p, rounded(bytes), MADV_DONTNEED) == 0) return;
#endif
  std::memset(p, 0, bytes);
}

}  // namespace zero_pages

template <typename T, long Lo1, long Hi1, long Lo2, long Hi2>
class ZeroPageFixed2 {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  static constexpr long rows = Hi1 - Lo1 + 1;
  static constexpr long cols = Hi2 - Lo2 + 1;
  static constexpr std::size_t count = static_cast<std::size_t>(rows * cols);
  static constexpr std::size_t bytes = count * sizeof(T);

  ZeroPageFixed2() : v_(static_cast<T*>(zero_pages::allocate(bytes))) {}
  ~ZeroPageFixed2() { zero_pages::release(v_, bytes); }
  ZeroPageFixed2(const ZeroPageFixed2&) = delete;
  ZeroPageFixed2& operator=(const ZeroPageFixed2&) = delete;

  T& operator()(long i, long j) { return v_[slot(i, j)]; }
  const T& operator()(long i, long j) const { return v_[slot(i, j)]; }
  void fill(const T& x) {
    // All bits zero (not merely == 0: -0.0 is written as it is).
    const T zero{};
    if (std::memcmp(&x, &zero, sizeof(T)) == 0)
      zero_pages::clear(v_, bytes);
    else
      std::fill(v_, v_ + count, x);
  }
  T* data() { return v_; }
  const T* data() const { return v_; }
  T* column(long j) { return v_ + slot(Lo1, j); }
  const T* column(long j) const { return v_ + slot(Lo1, j); }

 private:
  static std::size_t slot(long i, long j) {
    if (i < Lo1 || i > Hi1) indexFault(i, Lo1, Hi1);
    if (j < Lo2 || j > Hi2) indexFault(j, Lo2, Hi2);
    return static_cast<std::size_t>((j - Lo2) * rows + (i - Lo1));
  }
  T* v_;
};

}  // namespace korb
