// Records held in memory, handed out one by one like a file's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "records/records.h"

namespace korb::rec::test {

class Lines : public Source {
 public:
  explicit Lines(std::vector<std::string> records, std::string name = "lines.dat")
      : records_(std::move(records)), name_(std::move(name)) {}
  bool next(std::string_view& record) override {
    // At the end taken_ stays put, so where() goes on naming the last record handed out.
    if (taken_ >= records_.size()) return false;
    // The view points into records_, so it holds only while this object lives. Counting up here
    // makes where() number records from 1.
    record = records_[taken_++];
    return true;
  }
  std::string where() const override { return name_ + ", record " + std::to_string(taken_); }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::string> records_;
  std::string name_;
  std::size_t taken_ = 0;
};

}  // namespace korb::rec::test
