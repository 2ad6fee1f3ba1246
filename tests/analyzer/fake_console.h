// A main text window for tests: keeps every record, answers reads from a
// queue of typed lines, and notes each pause.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace korb::analyzer::test {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::deque<std::string> answers = {}) : answers_(std::move(answers)) {}

  // Records as a person sees them: a prompt and its answer make one line;
  // a pause shows as "<pause:TEXT>".
  std::vector<std::string> lines;
  int pauses = 0;

  void write(std::string_view record) override { lines.emplace_back(record); }
  void prompt(std::string_view text) override { prompt_ = std::string(text); }
  std::string readLine() override {
    if (answers_.empty()) throw std::runtime_error("no typed answer left for: " + prompt_);
    std::string a = answers_.front();
    answers_.pop_front();
    lines.push_back(prompt_ + a);
    prompt_.clear();
    return a;
  }
  void pause(std::string_view text) override {
    ++pauses;
    lines.push_back("<pause:" + std::string(text) + ">");
  }
  std::size_t answersLeft() const { return answers_.size(); }

 private:
  std::deque<std::string> answers_;
  std::string prompt_;
};

}  // namespace korb::analyzer::test
