// The structure-factor transform: 10 pairs (four species), 200 bins of g(r)
// onto 1,000 q values, as korb-rdf --sq and the analyzer run it (one sine
// per q and r shared by the pairs), beside the same transform called pair
// by pair (every sine computed once per pair).
//
//   sq_bench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sq/sq.h"

namespace {

struct Input {
  std::vector<std::vector<double>> g;
  std::vector<korb::sq::PartialG> pairs;
  std::vector<double> q = korb::sq::qGrid(20, 0.02);
  Input() {
    const int bins = 200;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b) {
        std::vector<double> t(bins);
        for (int k = 0; k < bins; ++k) {
          const double r = (k + 0.5) * 0.05;
          t[k] = r < 2 ? 0 : 1 + std::exp(-(r - 3)) * std::cos(2 * r + a + b);
        }
        g.push_back(std::move(t));
      }
    int k = 0;
    for (int a = 0; a < 4; ++a)
      for (int b = a; b < 4; ++b, ++k) pairs.push_back({a, b, g[k].data()});
  }
};

void TenPairsTogether(benchmark::State& state) {
  const Input in;
  for (auto _ : state) {
    auto s = korb::sq::partials(in.pairs, 200, 0.05, 0.025, korb::sq::Window::None, in.q);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(TenPairsTogether)->Unit(benchmark::kMicrosecond);

void TenPairsOneByOne(benchmark::State& state) {
  const Input in;
  for (auto _ : state)
    for (const auto& p : in.pairs) {
      auto s = korb::sq::partials({p}, 200, 0.05, 0.025, korb::sq::Window::None, in.q);
      benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(TenPairsOneByOne)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
