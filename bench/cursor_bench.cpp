// The g(r) graph's cursor: time per cursor step in scripted mode on a
// 1001-point curve (erase and redraw the tick, the status line in the
// window's text row, the key wait). A user holding a key down must never
// see the cursor lag.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "analyzer/graphs.h"
#include "plot/baked_fonts.h"
#include "plot/script/script_platform.h"

namespace {

using namespace korb;

std::unique_ptr<analyzer::Analyzer> curve() {
  auto a = std::make_unique<analyzer::Analyzer>();
  analyzer::startTables(*a);
  a->tables.pairs.PAIRLBL(1) = "Cl-Na";
  a->tables.hist.NRCUT(2) = 1001;
  for (int i = 1; i <= 1001; ++i) {
    const double r = a->settings.RBOX(i - 1);
    a->tables.pcf.PCF(i, 1) = 1 + 2 * std::exp(-std::pow((r - 0.28) / 0.03, 2)) * std::cos(9 * r);
    a->tables.pcf.RCN(i, 1) = 6 * r;
  }
  return a;
}

void BM_CursorSteps(benchmark::State& state) {
  auto a = curve();
  const int steps = static_cast<int>(state.range(0));
  // Forward and back so the cursor walks the whole curve, never clamped.
  std::string keys;
  for (int i = 0; i < steps; ++i) keys += (i / 500) % 2 == 0 ? '3' : '1';
  std::string script;
  for (std::size_t at = 0; at < keys.size(); at += 1000)
    script += "keys " + keys.substr(at, 1000) + "\n";
  script += "keys Q\n";
  plot::BakedGlyphs glyphs;
  for (auto _ : state) {
    std::istringstream in(script);
    std::ostringstream out, err;
    plot::ScriptPlatform p(in, out, err, "", &glyphs);
    plot::Program prog{"bench", {}, [&](plot::Platform& pl) {
                         a->graph.ICURS = 1;
                         plot::Toolkit tk(pl);
                         analyzer::PcfGraph(1, tk, *a);
                       }};
    p.run(prog);
  }
  state.SetItemsProcessed(state.iterations() * steps);
  // Seconds per cursor step (shown with its unit, e.g. "15us").
  state.counters["per_step"] = benchmark::Counter(
      steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CursorSteps)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
