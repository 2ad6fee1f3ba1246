// What the shared readers need of the program around them: a main text
// window to write records to, and a way to stop the program.
#pragma once

#include <string>
#include <string_view>

namespace korb {

// A program stop. Thrown by stopProgram() and caught by the front end at
// the top of the program, which shows the message and the code and ends the
// process (exit status 0 for a normal end, 1 after an error). Tests catch it
// to observe a stop without the process ending.
struct Stop {
  std::string message;  // may be empty
  std::string code;     // stop code, e.g. "9898"; empty for none
  bool error = true;    // false for a normal end (Exit, "End program", Quit)
};

[[noreturn]] inline void stopProgram(std::string message, std::string code = {},
                                     bool error = true) {
  throw Stop{std::move(message), std::move(code), error};
}

// The main text window: records are written to it whole; a prompt leaves
// its line open for the typed answer.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view record) = 0;
  virtual void prompt(std::string_view text) = 0;
  // A line typed by the user (unit 5). Blocks until the user answers.
  virtual std::string readLine() = 0;
  // The run time's pause: prompts in the main window and waits for Enter.
  virtual void pause(std::string_view text) = 0;

  // A command ended without its result (a file that cannot be read, input
  // refused): the program goes on, but the run must not end as if all had
  // gone well, or a batch job would take the missing tables for success.
  void markFailed() { ++failures_; }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

// A console that shows nothing and answers every question with an empty
// line: for benchmarks and set-up code that only wants the tables filled.
class NullConsole : public Console {
 public:
  void write(std::string_view) override {}
  void prompt(std::string_view) override {}
  std::string readLine() override { return {}; }
  void pause(std::string_view) override {}
};

}  // namespace korb
