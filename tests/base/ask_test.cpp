// Integers typed into the main text window: what counts as a number, and
// the prompt that asks again after a typo.
#include "base/ask.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

namespace korb {
namespace {

// Checks how typed text becomes an integer: firstInteger and wholeInteger on single lines, then
// askInteger in a dialogue with a scripted console. The console hands out its answers in order and
// keeps one transcript of written records and of prompts joined to their answers, so the whole
// exchange compares as one list. Asking once too often throws and fails the test instead of
// waiting for input.
class Typing : public Console {
 public:
  explicit Typing(std::deque<std::string> answers) : answers_(std::move(answers)) {}
  std::vector<std::string> seen;  // prompts with their answers, and records
  void write(std::string_view r) override { seen.emplace_back(r); }
  void prompt(std::string_view t) override { open_ = std::string(t); }
  std::string readLine() override {
    if (answers_.empty()) throw std::runtime_error("no answer left");
    std::string a = answers_.front();
    answers_.pop_front();
    seen.push_back(open_ + a);
    // Cleared so that a second read without a new prompt records the bare answer; after the blank
    // line this gives "12" alone.
    open_.clear();
    return a;
  }
  void pause(std::string_view) override {}

 private:
  std::deque<std::string> answers_;
  std::string open_;
};

TEST(TypedInteger, FirstValueAndWholeLine) {
  struct Case {
    const char* line;
    Typed first;
    int firstValue;
    Typed whole;
  } cases[] = {
      {"7", Typed::Number, 7, Typed::Number},
      {"  -12  \r", Typed::Number, -12, Typed::Number},
      {"+3", Typed::Number, 3, Typed::Number},
      {"3 4", Typed::Number, 3, Typed::Other},
      {"5,6", Typed::Number, 5, Typed::Other},
      {"", Typed::Blank, 0, Typed::Blank},
      {"   ", Typed::Blank, 0, Typed::Blank},
      {"x", Typed::Other, 0, Typed::Other},
      {"1.5", Typed::Other, 0, Typed::Other},
      {"++1", Typed::Other, 0, Typed::Other},
      {"99999999999", Typed::Other, 0, Typed::Other},
  };
  for (const Case& c : cases) {
    const TypedInteger f = firstInteger(c.line);
    EXPECT_EQ(f.kind, c.first) << c.line;
    // For Blank and Other only the kind counts; the 0 in those rows is never compared.
    if (f.kind == Typed::Number) {
      EXPECT_EQ(f.value, c.firstValue) << c.line;
    }
    EXPECT_EQ(wholeInteger(c.line).kind, c.whole) << c.line;
  }
}

TEST(AskInteger, RefusesTyposAndRangeAndWaitsOverBlankLines) {
  // 12 and 0 fall on either side of 1 .. 9, and "4 junk" is taken as 4 because text after a
  // leading integer does not spoil it.
  Typing con({"abc", "", "12", "0", "4 junk"});
  EXPECT_EQ(askInteger(con, " n : ", 1, 9), 4);
  EXPECT_EQ(con.seen,
            (std::vector<std::string>{" n : abc", " Not an integer: abc (enter 1 .. 9)",
                                      " n : ",  // the blank line: no word, the next line answers
                                      "12", " Out of range: 12 (enter 1 .. 9)", " n : 0",
                                      " Out of range: 0 (enter 1 .. 9)", " n : 4 junk"}));
}

}  // namespace
}  // namespace korb
