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

// allocate() gives small pages. Whole 2 MB huge pages made the first touch
// of a table one fault instead of many, but a run touches only the corner
// of each table its data set uses (a few columns of 1,001 boxes), and a
// huge page holds 2 MB for it whatever that corner is: 18.7 MB for the
// analysis of 32,000 atoms against 9 MB without, for no time measured.
// Memory that a run fills from its start (the atom tables, see Shared) is
// laid on 2 MB boundaries instead (allocateAligned) and advised onto huge
// pages where it fills them.
inline std::size_t rounded(std::size_t bytes) {
  return (bytes + 4095) / 4096 * 4096;
}

inline void* allocate(std::size_t bytes) {
#if defined(__linux__)
  void* p =
      mmap(nullptr, rounded(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
#else
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return p;
#endif
}

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `bytes` rounded up to whole 2 MB pages.
inline constexpr std::size_t wholeHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// `bytes` of zero pages starting on a 2 MB boundary, so that each whole
// 2 MB page of it can become a huge page (adviseHuge). Given back with
// releaseAligned.
inline char* allocateAligned(std::size_t bytes) {
#if defined(__linux__)
  // One huge page more than needed, then the unaligned ends given back.
  void* m =
      mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t aligned = (at + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > at) munmap(m, aligned - at);
  const std::uintptr_t tail = at + kHugePage - aligned;
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  return reinterpret_cast<char*>(aligned);
#else
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return static_cast<char*>(p);
#endif
}

inline void releaseAligned(void* p, std::size_t bytes) {
#if defined(__linux__)
  munmap(p, bytes);
#else
  (void)bytes;
  std::free(p);
#endif
}

// Only advice: where the system refuses, the pages stay small.
inline void adviseHuge(void* p, std::size_t bytes) {
#if defined(__linux__)
  madvise(p, bytes, MADV_HUGEPAGE);
#else
  (void)p, (void)bytes;
#endif
}

// The pages of [p, p + bytes) mapped now, in one call: on a virtual machine
// a page fault costs some 10 us, twice what this costs a page. Only advice:
// where the system refuses, the pages come by faults as before.
inline void prefault(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const auto from = reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{4095};
  const auto to = reinterpret_cast<std::uintptr_t>(p) + bytes;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)p, (void)bytes;
#endif
}

// Several tables of one size in one mapping, one after another, each on
// whole pages (the run record's three atom tables). What a data set uses
// of them lies close together, so the 2 MB pages that it fills can be
// taken as huge pages (willWrite): on a virtual machine a fault costs some
// 10 us, and the 564 small pages of 32,000 atoms' three tables cost more
// than parsing them, while a huge page that is nearly all in use costs no
// memory to speak of. Pages that a data set uses only in part stay small.
class Shared {
 public:
  static constexpr std::size_t kHuge = kHugePage;

  Shared(std::size_t eachBytes, int count)
      : each_(rounded(eachBytes)),
        size_(each_ * static_cast<std::size_t>(count)),
        base_(allocateAligned(size_)) {}
  ~Shared() { releaseAligned(base_, size_); }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void* part(int k) const { return base_ + each_ * static_cast<std::size_t>(k); }

  // The first `used` bytes of every table are about to be written. A 2 MB
  // page of which at least 7/8 is to be written is taken whole, as a huge
  // page; the rest is mapped in one call. Only advice: where the system
  // refuses, the pages come by faults.
  void willWrite(std::size_t used) {
#if defined(__linux__)
    used = std::min(used, each_);
    const std::size_t parts = size_ / each_;
    for (std::size_t page = 0; page < size_; page += kHuge) {
      const std::size_t end = std::min(size_, page + kHuge);
      // The stretches [from, to) of this page that the tables will write.
      auto eachWritten = [&](auto&& f) {
        for (std::size_t k = 0; k < parts; ++k) {
          const std::size_t from = std::max(page, k * each_), to = std::min(end, k * each_ + used);
          if (to > from) f(from, to);
        }
      };
      std::size_t written = 0;
      eachWritten([&](std::size_t from, std::size_t to) { written += to - from; });
      if (written == 0) continue;
      if (end - page == kHuge && written >= kHuge / 8 * 7)
        adviseHuge(base_ + page, kHuge), prefault(base_ + page, kHuge);
      else
        eachWritten([&](std::size_t from, std::size_t to) { prefault(base_ + from, to - from); });
    }
#else
    (void)used;
#endif
  }

 private:
  std::size_t each_, size_;
  char* base_ = nullptr;
};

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

// One dimension, the interface of Fixed: for the program state's long
// scratch rows (a graph's copies of a column, the defect list), which a
// start-up would otherwise zero page by page, used or not.
template <typename T, long Lo, long Hi>
class ZeroPageFixed {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  static constexpr long lower = Lo;
  static constexpr long upper = Hi;
  static constexpr std::size_t size = static_cast<std::size_t>(Hi - Lo + 1);
  static constexpr std::size_t bytes = size * sizeof(T);

  ZeroPageFixed() : v_(static_cast<T*>(zero_pages::allocate(bytes))) {}
  ~ZeroPageFixed() { zero_pages::release(v_, bytes); }
  ZeroPageFixed(const ZeroPageFixed&) = delete;
  ZeroPageFixed& operator=(const ZeroPageFixed&) = delete;

  T& operator()(long i) { return v_[slot(i)]; }
  const T& operator()(long i) const { return v_[slot(i)]; }
  T& operator[](long i) { return v_[slot(i)]; }
  const T& operator[](long i) const { return v_[slot(i)]; }
  void fill(const T& x) { std::fill(v_, v_ + size, x); }
  T* data() { return v_; }
  const T* data() const { return v_; }
  T* at(long i) { return v_ + slot(i); }
  const T* at(long i) const { return v_ + slot(i); }

 private:
  static std::size_t slot(long i) { return checkedSlot(i, Lo, Hi); }
  T* v_;
};

template <typename T, long Lo1, long Hi1, long Lo2, long Hi2>
class ZeroPageFixed2 {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  static constexpr long rows = Hi1 - Lo1 + 1;
  static constexpr long cols = Hi2 - Lo2 + 1;
  static constexpr std::size_t count = static_cast<std::size_t>(rows * cols);
  static constexpr std::size_t bytes = count * sizeof(T);

  ZeroPageFixed2() : v_(static_cast<T*>(zero_pages::allocate(bytes))), owned_(true) {}
  // A part of a zero_pages::Shared mapping of at least `bytes`, not owned.
  explicit ZeroPageFixed2(void* part) : v_(static_cast<T*>(part)), owned_(false) {}
  ~ZeroPageFixed2() {
    if (owned_) zero_pages::release(v_, bytes);
  }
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
  static std::size_t slot(long i, long j) { return checkedSlot(i, Lo1, Hi1, j, Lo2, Hi2); }
  T* v_;
  bool owned_;
};

}  // namespace korb
