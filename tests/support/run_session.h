// Runs a program in a folder as a batch job would (one of the two on a
// session script, or any command line): standard output and standard error
// together, and the exit status.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace korb::testing {

struct Outcome {
  int status;
  std::string out;
};

// Runs a shell command line in `dir`: its standard output and error
// together, and its exit status (-1 when it could not be started, 128 + the
// signal when a signal ended it).
inline Outcome runIn(const std::filesystem::path& dir, const std::string& command) {
  const std::string cmd = "cd '" + dir.string() + "' && " + command + " 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  if (f == nullptr) return {-1, out};
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int status = pclose(f);
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), out};
  return {WEXITSTATUS(status), out};
}

// Writes `script` as session.txt in `dir` and runs `program --script
// session.txt args` there.
inline Outcome runSession(const std::filesystem::path& dir, const std::string& program,
                          const std::string& script, const std::string& args = "") {
  std::ofstream(dir / "session.txt", std::ios::binary) << script;
  return runIn(dir, "'" + program + "' --script session.txt " + args);
}

}  // namespace korb::testing
