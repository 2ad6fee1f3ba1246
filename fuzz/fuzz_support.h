// What the fuzz targets share: the input as a file (the readers open files
// by name), a console that drops what it is given, and a working folder of
// the process for the targets that run whole sessions.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

// A folder of this fuzzing process, made the working directory, so that
// the sessions find their files and write their tables there; removed when
// the fuzzer ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& target)
      : dir_(std::filesystem::temp_directory_path() /
             ("korb_fuzz_" + target + "_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path(dir_.parent_path(), ec);
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A copy of `from` in the folder, named `as`.
  void copy(const std::filesystem::path& from, const std::string& as) const {
    std::filesystem::copy_file(from, dir_ / as, std::filesystem::copy_options::overwrite_existing);
  }

 private:
  std::filesystem::path dir_;
};

// `bytes` as the file `name` in the working folder.
inline void writeFile(const char* name, std::string_view bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace korb::fuzz
