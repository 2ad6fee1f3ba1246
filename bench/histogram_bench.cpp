// The snapshot histogram: the cell list against the plain all-pairs loop.
//
//   histogram_bench [benchmark options]     Google Benchmark cases (cell list only)
//   histogram_bench --compare [--atoms N] [--shear] [--xyz FILE] [--repeat K]
//       one generated configuration: times the cell list (best of K runs) and
//       the plain loop (once), checks that both give identical IHIST and
//       RNEAR, and writes the positions for bench/histogram_bench.sh
//       (FILE: a text header "n a b c alpha beta gamma", then n lines of
//       fractional x y z and species).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "analyzer/histogram.h"

namespace {

using namespace korb;
using analyzer::Histograms;

struct Snapshot {
  std::unique_ptr<md::RunRecord> run = std::make_unique<md::RunRecord>();
  double angles[3] = {90, 90, 90};
};

// Two species of n/2 atoms each at random positions in an 80 A cell (a
// sheared one: gamma 75, beta 82 degrees).
Snapshot generate(int n, bool shear) {
  Snapshot s;
  md::RunRecord& r = *s.run;
  r.NSPEC = 2;
  r.ELMT(1) = "Na  ";
  r.ELMT(2) = "Cl  ";
  r.NION(1) = n / 2;
  r.NION(2) = n - n / 2;
  r.NION(0) = n;
  r.ISPAN(1, 1) = 1;
  r.ISPAN(2, 1) = n / 2;
  r.ISPAN(1, 2) = n / 2 + 1;
  r.ISPAN(2, 2) = n;
  const double edge = 80.0 * std::cbrt(n / 32000.0);
  for (int k = 1; k <= 3; ++k) r.CELL(k) = edge;
  if (shear) {
    s.angles[1] = 82;
    s.angles[2] = 75;
    r.CELL(5) = std::cos(s.angles[1] * M_PI / 180);
    r.CELL(6) = std::cos(s.angles[2] * M_PI / 180);
  }
  std::mt19937_64 rng(20150626);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  for (int a = 1; a <= n; ++a)
    for (int k = 1; k <= 3; ++k) r.XYZ(k, a) = uni(rng);
  return s;
}

double seconds(const std::chrono::steady_clock::time_point& t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void count(const md::RunRecord& run, Histograms& h, bool cells, int threads) {
  h.IHIST.fill(0);
  h.NRCUT(2) = 1001;
  if (cells)
    analyzer::countPairsCells(run, h, threads);
  else
    analyzer::countPairsReference(run, h);
}

int compare(int argc, char** argv) {
  int atoms = 32000, repeat = 5;
  bool shear = false;
  std::string xyz;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--atoms" && i + 1 < argc) atoms = std::atoi(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc) repeat = std::atoi(argv[++i]);
    else if (a == "--shear") shear = true;
    else if (a == "--xyz" && i + 1 < argc) xyz = argv[++i];
    else {
      std::fprintf(stderr, "histogram_bench --compare: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (atoms < 2 || atoms > md::LNI) {
    std::fprintf(stderr, "histogram_bench: --atoms must be 2..%d\n", md::LNI);
    return 2;
  }
  Snapshot s = generate(atoms, shear);
  const md::RunRecord& r = *s.run;
  if (!xyz.empty()) {
    std::ofstream f(xyz);
    char line[160];
    std::snprintf(line, sizeof line, "%d %.17g %.17g %.17g %.17g %.17g %.17g\n", atoms, r.CELL(1),
                  r.CELL(2), r.CELL(3), s.angles[0], s.angles[1], s.angles[2]);
    f << line;
    for (int a = 1; a <= atoms; ++a) {
      std::snprintf(line, sizeof line, "%.17g %.17g %.17g %d\n", r.XYZ(1, a), r.XYZ(2, a),
                    r.XYZ(3, a), a <= atoms / 2 ? 1 : 2);
      f << line;
    }
  }

  auto fast = std::make_unique<Histograms>();
  auto one = std::make_unique<Histograms>();
  auto ref = std::make_unique<Histograms>();
  double best2 = 1e30, best1 = 1e30;
  for (int k = 0; k < repeat; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    count(r, *fast, true, 2);
    best2 = std::min(best2, seconds(t0));
    t0 = std::chrono::steady_clock::now();
    count(r, *one, true, 1);
    best1 = std::min(best1, seconds(t0));
  }
  auto t0 = std::chrono::steady_clock::now();
  count(r, *ref, false, 1);
  const double plain = seconds(t0);

  bool same = true;
  long long pairs = 0;
  for (int ip = 1; ip <= 3; ++ip) {
    for (int k = 0; k <= analyzer::LTB; ++k) {
      same = same && fast->IHIST(k, ip) == ref->IHIST(k, ip) && one->IHIST(k, ip) == ref->IHIST(k, ip);
      pairs += ref->IHIST(k, ip);
    }
    same = same && fast->RNEAR(ip) == ref->RNEAR(ip) && one->RNEAR(ip) == ref->RNEAR(ip);
  }
  const analyzer::CellStats st = analyzer::lastCellStats(*one);
  // One line of key=value pairs, read by the script.
  std::printf("atoms=%d cell=%s cells=%dx%dx%d reach=%d examined=%lld all_pairs=%lld counted=%lld "
              "cells_2threads=%.6f cells_1thread=%.6f plain=%.6f identical=%s\n",
              atoms, shear ? "sheared" : "orthogonal", st.cells[0], st.cells[1], st.cells[2],
              st.reach[0], st.examined, static_cast<long long>(atoms) * (atoms - 1) / 2, pairs,
              best2, best1, plain, same ? "yes" : "NO");
  return same ? 0 : 1;
}

void cellList(benchmark::State& state) {
  const int atoms = static_cast<int>(state.range(0));
  const bool shear = state.range(1) != 0;
  const int threads = static_cast<int>(state.range(2));
  const int perCutoff = static_cast<int>(state.range(3));
  Snapshot s = generate(atoms, shear);
  auto h = std::make_unique<Histograms>();
  analyzer::setCellsPerCutoff(*h, perCutoff);
  for (auto _ : state) {
    count(*s.run, *h, true, threads);
    benchmark::DoNotOptimize(h->IHIST(500, 2));
  }
  state.counters["examined"] = static_cast<double>(analyzer::lastCellStats(*h).examined);
}
BENCHMARK(cellList)
    ->ArgNames({"atoms", "shear", "threads", "cells_per_cutoff"})
    ->Args({32000, 0, 2, 1})
    ->Args({32000, 0, 2, 2})
    ->Args({32000, 0, 2, 3})
    ->Args({32000, 0, 1, 2})
    ->Args({32000, 1, 2, 2})
    ->Args({4000, 0, 2, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0) return compare(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
