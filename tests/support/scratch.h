// Scratch folders and whole files for the tests that run programs.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korb::testing {

// An empty folder `name` under the system's temporary folder (emptied
// first when an earlier run left it).
inline std::filesystem::path freshDir(const std::string& name) {
  const std::filesystem::path d = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

// A file's bytes, all of them ("" when it cannot be read).
inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace korb::testing
