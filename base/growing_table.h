// A table with fixed index bounds whose contents follow what has been
// stored: indices up to extent() are there (zero until written) and hold()
// moves the extent, up to the upper bound. The history viewer's tables have
// room for a million records, and most histories are a few hundred: the
// room is only reserved, pages of it become memory as records are stored
// (no zeroing of the whole table at start-up), and the table never moves,
// so pointers into it stay valid and two threads may fill their own parts
// once it is held far enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/fixed_array.h"

namespace korb {

namespace growing {

// Untouched pages cost nothing and read as zero. A table that is held far
// (a million records) is advised onto 2 MB pages before it is written: on
// a virtual machine each small page's first touch costs some 20 us, which
// for 8 MB of values is more than reading them. One held only a little
// (a history of a few hundred records) stays on small pages: a few KB, not
// 2 MB for each table.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kHugeFrom = std::size_t{1} << 20;

template <typename T>
class Room {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  explicit Room(std::size_t count) : bytes_(count * sizeof(T)) {}
  ~Room() {
#if defined(__linux__)
    if (base_) munmap(base_, mapped_);
#else
    std::free(v_);
#endif
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // The storage, reserved on first use; `held` elements are about to be
  // used.
  T* get(std::size_t held) {
    if (!v_) reserve();
#if defined(__linux__)
    if (!advised_ && held * sizeof(T) >= kHugeFrom) {
      madvise(v_, rounded(), MADV_HUGEPAGE);  // only advice: fine if refused
      advised_ = true;
    }
#else
    (void)held;
#endif
    return v_;
  }
  T* peek() const {
    return v_;
  }

 private:
  void reserve() {
#if defined(__linux__)
    // Aligned to 2 MB, so that the first records can share a huge page.
    // Whole 2 MB pages to the end: the last records too go on huge pages.
    mapped_ = rounded() + kHugePage;
    void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    base_ = m;
    const auto at = reinterpret_cast<std::uintptr_t>(m);
    v_ = reinterpret_cast<T*>((at + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1));
#else
    v_ = static_cast<T*>(std::calloc(1, bytes_));
    if (!v_) throw std::bad_alloc();
#endif
  }

  std::size_t rounded() const {
    return (bytes_ + kHugePage - 1) / kHugePage * kHugePage;
  }

  std::size_t bytes_;
  std::size_t mapped_ = 0;
  void* base_ = nullptr;
  T* v_ = nullptr;
  bool advised_ = false;
};

}  // namespace growing

template <typename T, long Lo, long Hi>
class Growing {
  static_assert(Hi >= Lo);

 public:
  static constexpr long lower = Lo;
  static constexpr long upper = Hi;

  // Makes indices Lo..i usable (i at most Hi); never shrinks.
  void hold(long i) {
    if (i > Hi) indexFault(i, Lo, Hi);
    if (i > extent_) {
      room_.get(static_cast<std::size_t>(i - Lo + 1));
      extent_ = i;
    }
  }
  long extent() const { return extent_; }

  T& operator()(long i) { return room_.peek()[slot(i)]; }
  const T& operator()(long i) const { return room_.peek()[slot(i)]; }
  T* data() { return room_.get(0); }
  const T* data() const { return room_.peek(); }
  T* at(long i) { return room_.peek() + slot(i); }
  const T* at(long i) const { return room_.peek() + slot(i); }

 private:
  std::size_t slot(long i) const {
    if (i < Lo || i > extent_) indexFault(i, Lo, extent_);
    return static_cast<std::size_t>(i - Lo);
  }
  growing::Room<T> room_{static_cast<std::size_t>(Hi - Lo + 1)};
  long extent_ = Lo - 1;
};

}  // namespace korb
