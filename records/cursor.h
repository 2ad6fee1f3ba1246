// Walking the targets of a read and the values of a write element by
// element: scalars, arrays and empty arrays alike. Internal to records/.
#pragma once

#include "records/records.h"

namespace korb::rec::detail {

// The targets of one read, element by element.
class TargetCursor {
 public:
  // The list outlives the cursor: both live for one read() call.
  TargetCursor(const In* begin, const In* end) : it_(begin), end_(end) { settle(); }
  bool done() const { return it_ == end_; }
  const In& target() const { return *it_; }
  std::size_t index() const { return index_; }
  std::size_t left() const { return it_->count - index_; }
  void advance(std::size_t n) {
    index_ += n;
    settle();
  }

 private:
  void settle() {  // skip targets that are used up (or empty)
    while (it_ != end_ && index_ >= it_->count) {
      ++it_;
      index_ = 0;
    }
  }
  const In* it_;
  const In* end_;
  std::size_t index_ = 0;
};

// The values of one write, element by element.
class ValueCursor {
 public:
  ValueCursor(const Out* begin, const Out* end) : it_(begin), end_(end) { settle(); }
  bool done() const { return it_ == end_; }
  const Out& value() const { return *it_; }
  std::size_t index() const { return index_; }
  void advance() {
    ++index_;
    settle();
  }

 private:
  void settle() {
    while (it_ != end_ && index_ >= it_->count) {
      ++it_;
      index_ = 0;
    }
  }
  const Out* it_;
  const Out* end_;
  std::size_t index_ = 0;
};

}  // namespace korb::rec::detail
