// One pass of the history viewer over a given history file, as the menu's
// group 1 runs it: the history read of seven quantities, then the History
// window with seven strips and the time axis. For bench/history_bench.sh.
//
//   viewer_bench FILE      prints "records N read S draw S pass S"
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "md/history.h"
#include "md/read_fault.h"
#include "plot/script/script_platform.h"
#include "viewer/stats.h"
#include "viewer/viewer.h"

int main(int argc, char** argv) {
  using namespace korb;
  using Clock = std::chrono::steady_clock;
  if (argc != 2) {
    std::fprintf(stderr, "usage: viewer_bench FILE\n");
    return 2;
  }
  auto w = std::make_unique<viewer::Viewer>();  // the tables, allocated once at start-up
  w->files.FNTAB(8) = argv[1];
  w->run.IRECRD(5) = 10;
  w->run.dtime = 2e-15;
  viewer::startState(*w);
  const int group[7] = {1, 2, 14, 17, 19, 20, 21};
  w->run.NSEL = 7;
  for (int c = 1; c <= 7; ++c) {
    w->run.ISEL(c) = group[c - 1];
    w->v.SLABEL(c) = w->v.HLABEL(group[c - 1]);
    w->v.SUNIT(c) = w->v.HUNIT(group[c - 1]);
  }
  w->v.IGROUP = 1;
  std::istringstream script;
  std::ostringstream out, err;
  plot::ScriptPlatform p(script, out, err, "", nullptr);
  plot::Toolkit tk(p, w->toolkit);

  const auto t0 = Clock::now();
  const bool whole = md::readWhole([&] { md::readHistory(w->run, *w->hist, w->files.FNTAB(8)); });
  const auto t1 = Clock::now();
  viewer::historyWindow(tk, *w);
  const auto t2 = Clock::now();
  const auto table = viewer::statisticsRecords(*w);
  const auto t3 = Clock::now();
  auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
  std::printf("records %d read %.3f draw %.3f statistics %.3f pass %.3f\n", w->run.NRECRD(5) + 1,
              s(t0, t1), s(t1, t2), s(t2, t3), s(t0, t3));
  if (!whole) std::fprintf(stderr, "%s", out.str().c_str());
  return whole ? 0 : 1;
}
