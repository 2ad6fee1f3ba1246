// Shared helpers of the md/ reader tests: a console that records what the
// readers write, fixture paths and scratch files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "md/read_fault.h"

namespace korb::md::test {

// Records every record written; the readers never ask the user anything.
class RecordingConsole : public Console {
 public:
  std::vector<std::string> records;
  void write(std::string_view record) override { records.emplace_back(record); }
  void prompt(std::string_view text) override { ADD_FAILURE() << "unexpected prompt: " << text; }
  std::string readLine() override {
    ADD_FAILURE() << "unexpected read of a typed line";
    return {};
  }
  void pause(std::string_view text) override { ADD_FAILURE() << "unexpected pause: " << text; }
};

// A fixture under tests/data/md/.
inline std::string fixture(std::string_view name) {
  return std::string(KORB_TEST_DATA) + "/md/" + std::string(name);
}

// A scratch directory removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("korb_md_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~ScratchDir() { std::filesystem::remove_all(dir_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes text to a file in the directory and returns its path.
  std::string file(const std::string& name, std::string_view text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

using Transcript = std::vector<std::string>;

// A read as the desktop programs take it: a fault is shown on `con` as
// they show it (and one that ends the run throws Stop). True when the read
// ran through.
template <class Read>
bool shown(Console& con, Read&& read) {
  try {
    read();
    return true;
  } catch (const ReadFault& f) {
    showFault(con, f);
    return false;
  }
}

}  // namespace korb::md::test
