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
#include <type_traits>

#include "base/fixed_array.h"
#include "base/zero_page_table.h"

namespace korb {

namespace growing {

// Untouched pages cost nothing and read as zero. A table that is held far
// (a million records) is advised onto 2 MB pages before it is written: on
// a virtual machine each small page's first touch costs some 20 us, which
// for 8 MB of values is more than reading them. One held only a little
// (a history of a few hundred records) stays on small pages: a few KB, not
// 2 MB for each table.
inline constexpr std::size_t kHugeFrom = std::size_t{1} << 20;

template <typename T>
class Room {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  // Whole 2 MB pages to the end: the last records too go on huge pages.
  explicit Room(std::size_t count) : bytes_(zero_pages::wholeHugePages(count * sizeof(T))) {}
  ~Room() {
    if (v_) zero_pages::releaseAligned(v_, bytes_);
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // The storage, reserved on first use; `held` elements are about to be
  // used.
  T* get(std::size_t held) {
    if (!v_) v_ = reinterpret_cast<T*>(zero_pages::allocateAligned(bytes_));
    if (!advised_ && held * sizeof(T) >= kHugeFrom) {
      zero_pages::adviseHuge(v_, bytes_);
      advised_ = true;
    }
    return v_;
  }
  T* peek() const { return v_; }

 private:
  std::size_t bytes_;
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
