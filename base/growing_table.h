// Tables with fixed index bounds whose contents follow what has been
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

// Storage for `count` elements, zero until written, reserved on first use.
template <typename T>
class Room {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "zeroed pages are the value of plain numbers only");

 public:
  explicit Room(std::size_t count) : bytes_(count * sizeof(T)) {}
  ~Room() {
    if (v_) zero_pages::release(v_, bytes_);
  }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  T* get() {
    if (!v_) v_ = static_cast<T*>(zero_pages::allocate(bytes_));
    return v_;
  }
  T* peek() const { return v_; }

 private:
  std::size_t bytes_;
  T* v_ = nullptr;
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
      room_.get();
      extent_ = i;
    }
  }
  long extent() const { return extent_; }

  T& operator()(long i) { return room_.peek()[slot(i)]; }
  const T& operator()(long i) const { return room_.peek()[slot(i)]; }
  T* data() { return room_.get(); }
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

// Two dimensions stored column by column, the second one growing.
template <typename T, long Lo1, long Hi1, long Lo2, long Hi2>
class Growing2 {
 public:
  static constexpr long rows = Hi1 - Lo1 + 1;

  void hold(long j) {
    if (j > Hi2) indexFault(j, Lo2, Hi2);
    if (j > extent_) {
      room_.get();
      extent_ = j;
    }
  }
  long extent() const { return extent_; }

  T& operator()(long i, long j) { return room_.peek()[slot(i, j)]; }
  const T& operator()(long i, long j) const { return room_.peek()[slot(i, j)]; }
  T* data() { return room_.get(); }
  const T* data() const { return room_.peek(); }
  T* column(long j) { return room_.peek() + slot(Lo1, j); }
  const T* column(long j) const { return room_.peek() + slot(Lo1, j); }

 private:
  std::size_t slot(long i, long j) const {
    if (i < Lo1 || i > Hi1) indexFault(i, Lo1, Hi1);
    if (j < Lo2 || j > extent_) indexFault(j, Lo2, extent_);
    return static_cast<std::size_t>((j - Lo2) * rows + (i - Lo1));
  }
  growing::Room<T> room_{static_cast<std::size_t>(rows * (Hi2 - Lo2 + 1))};
  long extent_ = Lo2 - 1;
};

}  // namespace korb
