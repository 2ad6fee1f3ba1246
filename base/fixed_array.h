// Arrays with the index bounds the tables are described with (mostly 1-based).
// Index arithmetic then reads like the description, and an index that comes
// from input can never reach outside the table: every access is checked.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace korb {

struct IndexError : std::out_of_range {
  using std::out_of_range::out_of_range;
};

[[noreturn]] inline void indexFault(long i, long lo, long hi) {
  throw IndexError("index " + std::to_string(i) + " outside " + std::to_string(lo) + ".." +
                   std::to_string(hi));
}

// The place of index i among lo..hi (0-based); outside them, the fault.
inline std::size_t checkedSlot(long i, long lo, long hi) {
  if (i < lo || i > hi) indexFault(i, lo, hi);
  return static_cast<std::size_t>(i - lo);
}

// Column by column (first index fastest): the place of (i, j).
inline std::size_t checkedSlot(long i, long lo1, long hi1, long j, long lo2, long hi2) {
  return checkedSlot(j, lo2, hi2) * static_cast<std::size_t>(hi1 - lo1 + 1) +
         checkedSlot(i, lo1, hi1);
}

// One dimension, indices Lo..Hi inclusive.
template <typename T, long Lo, long Hi>
class Fixed {
  static_assert(Hi >= Lo);

 public:
  static constexpr long lower = Lo;
  static constexpr long upper = Hi;
  static constexpr std::size_t size = static_cast<std::size_t>(Hi - Lo + 1);

  T& operator()(long i) { return v_[slot(i)]; }
  const T& operator()(long i) const { return v_[slot(i)]; }
  T& operator[](long i) { return v_[slot(i)]; }
  const T& operator[](long i) const { return v_[slot(i)]; }

  void fill(const T& x) { v_.fill(x); }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  // Pointer to element i, for routines that take a run of elements.
  T* at(long i) { return v_.data() + slot(i); }
  const T* at(long i) const { return v_.data() + slot(i); }

 private:
  static std::size_t slot(long i) { return checkedSlot(i, Lo, Hi); }
  std::array<T, size> v_{};
};

// Two dimensions stored column by column (first index fastest), as the
// tables were laid out by the programs that write our input files.
template <typename T, long Lo1, long Hi1, long Lo2, long Hi2>
class Fixed2 {
 public:
  static constexpr long rows = Hi1 - Lo1 + 1;
  static constexpr long cols = Hi2 - Lo2 + 1;

  T& operator()(long i, long j) { return v_[slot(i, j)]; }
  const T& operator()(long i, long j) const { return v_[slot(i, j)]; }
  void fill(const T& x) { v_.fill(x); }
  T* data() { return v_.data(); }
  const T* data() const { return v_.data(); }
  // Start of column j (elements Lo1..Hi1 of it follow contiguously).
  T* column(long j) { return v_.data() + slot(Lo1, j); }
  const T* column(long j) const { return v_.data() + slot(Lo1, j); }

 private:
  static std::size_t slot(long i, long j) { return checkedSlot(i, Lo1, Hi1, j, Lo2, Hi2); }
  std::array<T, static_cast<std::size_t>(rows* cols)> v_{};
};

}  // namespace korb
