// Any bytes as a session script of the analyzer, run by the scripted front
// end on a copy of the bundled example: the script parser and every menu,
// dialog and key path it reaches either act or end the run with a message
// (a stop, a script that does not fit), never with a crash.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "analyzer/analyzer.h"
#include "plot/script/script_platform.h"

namespace {

namespace fs = std::filesystem;

// The example's data in a folder of this process, so that the commands find
// their files and write their tables there; removed when the fuzzer ends.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("korb_fuzz_script_" + std::to_string(getpid()));
  Scratch() {
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(KORB_EXAMPLES))
      if (e.is_regular_file())
        fs::copy_file(e.path(), dir / e.path().filename(), fs::copy_options::overwrite_existing);
    fs::current_path(dir);
  }
  ~Scratch() {
    std::error_code ec;
    fs::current_path(dir.parent_path(), ec);
    fs::remove_all(dir, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const Scratch scratch;
  std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  auto state = std::make_unique<analyzer::Analyzer>();
  plot::Program program{
      "korb-qel04",
      [&](plot::Platform& p) { return analyzer::initialSettings(p, *state); },
      [&](plot::Platform& p) { analyzer::mainProgram(p, *state, {}); },
  };
  plot::ScriptPlatform platform(script, out, err, "", nullptr);
  platform.run(program);
  return 0;
}
