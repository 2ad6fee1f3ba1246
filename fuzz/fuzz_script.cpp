// Any bytes as a session script of the analyzer, run by the scripted front
// end on a copy of the bundled example: the script parser and every menu,
// dialog and key path it reaches either act or end the run with a message
// (a stop, a script that does not fit), never with a crash.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "analyzer/analyzer.h"
#include "fuzz/fuzz_support.h"
#include "plot/script/script_platform.h"

namespace {

namespace fs = std::filesystem;

// The example's data, so that the commands find their files.
struct Scratch : korb::fuzz::ScratchFolder {
  Scratch() : ScratchFolder("script") {
    for (const auto& e : fs::directory_iterator(KORB_EXAMPLES))
      if (e.is_regular_file()) copy(e.path(), e.path().filename().string());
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
