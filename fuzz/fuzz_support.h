// What the reader fuzz targets share: the input as a file (the readers open
// files by name) and a console that drops what it is given.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/console.h"

namespace korb::fuzz {

class NullConsole : public Console {
 public:
  void write(std::string_view record) override { written += record.size(); }
  void prompt(std::string_view) override {}
  std::string readLine() override { return {}; }
  void pause(std::string_view) override {}
  std::size_t written = 0;
};

// One scratch file per fuzzing process, rewritten for every input and
// removed when the fuzzer ends.
struct ScratchFile {
  std::string path = "/tmp/korb_fuzz_" + std::to_string(getpid()) + ".dat";
  ~ScratchFile() { ::unlink(path.c_str()); }
};

inline const std::string& inputFile(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace korb::fuzz
