// Any bytes as a run's control deck and principal-data history, split at the
// first line "%%" (without one, all of it is the history), and a whole
// scripted talvo2 session on them in a folder of this process: run
// summary, group plots with the statistics key, a Fourier transform, a
// range, saves with thinning. Every path either acts or ends the run with a
// message (a stop, a script that no longer fits), never with a crash.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "plot/script/script_platform.h"
#include "viewer/viewer.h"

namespace {

namespace fs = std::filesystem;

// The session: every kind of pass once, most of them saved.
constexpr const char* kSession =
    "type 1\nkeys S\ntype 1\ntype 1\n"          // group 1, statistics, saved whole
    "type 2\ntype 1\ntype 6\n"                  // group 2 saved every 10th record
    "type 7\ntype 2\ntype 1\ntype 7\ntype 3\n"  // transform of the pressure, saved in steps of 3
    "type 0\ntype 2\ntype 4\ntype 1\n"          // a range, then group 3
    "type 3\ntype 2\n"
    "type 4\ntype 1\ntype 1\n"
    "type 5\ntype 2\n"
    "type 9\n";

// The example's snapshot (the deck and the history come from the input).
struct Scratch : korb::fuzz::ScratchFolder {
  Scratch() : ScratchFolder("viewer") {
    copy(fs::path(KORB_EXAMPLES) / "file07.dat", "file07.dat");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  static const Scratch scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view deck, history = input;
  if (const std::size_t cut = input.find("\n%%\n"); cut != std::string_view::npos) {
    deck = input.substr(0, cut + 1);
    history = input.substr(cut + 4);
  }
  fuzz::writeFile("file05.dat", deck);
  fuzz::writeFile("file09v.dat", history);
  for (const char* saved :
       {"history1.dat", "history2.dat", "history3.dat", "history4.dat", "history5.dat"})
    ::unlink(saved);

  std::istringstream script(kSession);
  std::ostringstream out, err;
  // One viewer for the whole run, its state made new for each input; only
  // the history tables (a million records, which every read overwrites as
  // far as it reads) are kept: allocating them per input would cost more
  // than the session.
  static const auto viewer = std::make_unique<viewer::Viewer>();
  std::destroy_at(&viewer->run);
  std::construct_at(&viewer->run);
  viewer->files = md::FileNames();
  viewer->deck = md::DeckReader();
  viewer->v = viewer::ViewerState();
  viewer->toolkit = plot::ToolkitState();
  plot::Program program{
      "talvo2",
      [](plot::Platform&) { return true; },
      [&](plot::Platform& p) { viewer::mainProgram(p, *viewer); },
  };
  plot::ScriptPlatform platform(script, out, err, "", nullptr);
  platform.run(program);
  return 0;
}
