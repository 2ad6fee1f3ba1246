// Runs one of the programs on a session script in a folder, as a batch job
// would: standard output and standard error together, and the exit status.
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

// Writes `script` as session.txt in `dir` and runs `program --script
// session.txt args` there.
inline Outcome runSession(const std::filesystem::path& dir, const std::string& program,
                          const std::string& script, const std::string& args = "") {
  std::ofstream(dir / "session.txt", std::ios::binary) << script;
  const std::string cmd = "cd '" + dir.string() + "' && '" + program + "' --script session.txt " +
                          args + " 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  if (f == nullptr) return {-1, out};
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int status = pclose(f);
  return {WEXITSTATUS(status), out};
}

}  // namespace korb::testing
