// The snapshot histogram: the cell list against the plain all-pairs loop.
//
//   histogram_bench [benchmark options]     Google Benchmark cases (cell list only)
//   histogram_bench --compare [--atoms N] [--shear] [--xyz FILE] [--repeat K]
//       one generated configuration: times the cell list and the plain loop
//       in turn, K rounds, checks that both give identical IHIST and
//       RNEAR, and writes the positions for bench/histogram_bench.sh
//       (FILE: a text header "n a b c alpha beta gamma", then n lines of
//       fractional x y z and species).
//   histogram_bench --file07 [--atoms N] [--shear] [--write FILE] [--repeat K]
//       the same configuration written as a snapshot (file07.dat type), then
//       the whole analysis of the file07 command timed K times: read, pair
//       table, histogram, evaluation of every pair and the two table files.
//       With --write FILE it only writes the snapshot, for timing the program.
//   histogram_bench --srf-sites [--sites N] [--repeat K]
//       SRFcalc's site variant on N (default 21,000) random sites of three
//       kinds (boxes 1..801): the fast count (2 and 1 threads) and the plain
//       loop in turn, K rounds, and whether they agreed.
//   histogram_bench --mgf [--atoms N] [--repeat K]
//       N (default LNI = 32,109) atoms written as a MicroAVS file with its
//       control deck, then the MicroAVS command's work timed in process (read,
//       deck, pair table, histogram, g(r) of every pair) next to the snapshot
//       analysis of the same atoms, and the count alone next to the plain loop.
// Every time is printed as key=median with key_min and key_max over the
// rounds; figures compared with each other are taken in the same rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analyzer/analysis.h"
#include "analyzer/analyzer.h"
#include "analyzer/histogram.h"
#include "analyzer/pcf.h"
#include "analyzer/table_files.h"
#include "md/deck.h"
#include "md/mgf.h"
#include "md/read_fault.h"
#include "md/snapshot.h"
#include "md/writers.h"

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

// The times of repeated runs of one thing.
struct Times {
  std::vector<double> v;
  void add(double t) { v.push_back(t); }
  double median() const {
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n == 0 ? 0 : n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  double min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
  // "key=median key_min=min key_max=max"
  std::string keys(const std::string& key) const {
    char out[200];
    std::snprintf(out, sizeof out, "%s=%.6f %s_min=%.6f %s_max=%.6f", key.c_str(), median(),
                  key.c_str(), min(), key.c_str(), max());
    return out;
  }
};

void count(const md::RunRecord& run, Histograms& h, bool cells, int threads) {
  h.IHIST.fill(0);
  h.NRCUT(2) = 1001;
  if (cells)
    analyzer::countPairsCells(run, h, threads);
  else
    analyzer::countPairsReference(run, h);
}

bool sameCounts(const Histograms& a, const Histograms& b, int columns) {
  for (int ip = 1; ip <= columns; ++ip) {
    for (int k = 0; k <= analyzer::LTB; ++k)
      if (a.IHIST(k, ip) != b.IHIST(k, ip)) return false;
    if (a.RNEAR(ip) != b.RNEAR(ip)) return false;
  }
  return true;
}

int compare(int argc, char** argv) {
  int atoms = 32000, repeat = 5;
  bool shear = false;
  std::string xyz;
  int perCutoff = 0;  // 0: the program's own choice
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cells-per-cutoff" && i + 1 < argc)
      perCutoff = std::atoi(argv[++i]);
    else if (a == "--atoms" && i + 1 < argc)
      atoms = std::atoi(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else if (a == "--shear")
      shear = true;
    else if (a == "--xyz" && i + 1 < argc)
      xyz = argv[++i];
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
  if (perCutoff > 0)
    for (auto* h : {fast.get(), one.get()}) analyzer::setCellsPerCutoff(*h, perCutoff);
  Times cells2, cells1, plain;
  for (int k = 0; k < repeat; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    count(r, *fast, true, 2);
    cells2.add(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    count(r, *one, true, 1);
    cells1.add(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    count(r, *ref, false, 1);
    plain.add(seconds(t0));
  }

  bool same = sameCounts(*ref, *fast, 3) && sameCounts(*ref, *one, 3);
  long long pairs = 0;
  for (int ip = 1; ip <= 3; ++ip)
    for (int k = 0; k <= analyzer::LTB; ++k) pairs += ref->IHIST(k, ip);
  // Each distance kernel this processor has, on two threads.
  std::string kernels;
  const std::pair<analyzer::CellKernel, const char*> kinds[] = {
      {analyzer::CellKernel::Plain, "plain"},
      {analyzer::CellKernel::Avx2, "256-bit"},
      {analyzer::CellKernel::Avx512, "512-bit"}};
  for (const auto& [kernel, name] : kinds) {
    if (!analyzer::cellKernelAvailable(kernel)) continue;
    auto h = std::make_unique<Histograms>();
    analyzer::setCellKernel(*h, kernel);
    if (perCutoff > 0) analyzer::setCellsPerCutoff(*h, perCutoff);
    Times t;
    for (int k = 0; k < repeat; ++k) {
      const auto start = std::chrono::steady_clock::now();
      count(r, *h, true, 2);
      t.add(seconds(start));
    }
    same = same && sameCounts(*ref, *h, 3);
    char part[96];  // name:median:min:max
    std::snprintf(part, sizeof part, "%s%s:%.6f:%.6f:%.6f", kernels.empty() ? "" : ",", name,
                  t.median(), t.min(), t.max());
    kernels += part;
  }
  const analyzer::CellStats st = analyzer::lastCellStats(*one);
  // One line of key=value pairs, read by the script.
  std::printf(
      "atoms=%d cell=%s cells=%dx%dx%d reach=%d examined=%lld all_pairs=%lld counted=%lld "
      "%s %s %s kernels=%s cell_images=%s identical=%s\n",
      atoms, shear ? "sheared" : "orthogonal", st.cells[0], st.cells[1], st.cells[2], st.reach[0],
      st.examined, static_cast<long long>(atoms) * (atoms - 1) / 2, pairs,
      cells2.keys("cells_2threads").c_str(), cells1.keys("cells_1thread").c_str(),
      plain.keys("plain").c_str(), kernels.c_str(), st.shifts ? "yes" : "no", same ? "yes" : "NO");
  return same ? 0 : 1;
}

int file07(int argc, char** argv) {
  int atoms = 32000, repeat = 5;
  bool shear = false;
  std::string keep;  // --write FILE: only write the snapshot (for timing the program itself)
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--atoms" && i + 1 < argc)
      atoms = std::atoi(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--shear")
      shear = true;
    else if (a == "--write" && i + 1 < argc)
      keep = argv[++i];
    else {
      std::fprintf(stderr, "histogram_bench --file07: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (atoms < 2 || atoms > md::LNI) {
    std::fprintf(stderr, "histogram_bench: --atoms must be 2..%d\n", md::LNI);
    return 2;
  }
  const Snapshot g = generate(atoms, shear);
  md::Snapshot s;
  s.title = "histogram benchmark";
  s.elements = {"Na", "Cl"};
  s.counts = {g.run->NION(1), g.run->NION(2)};
  s.nrecrd = {1, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 6; ++k) s.cell[k] = g.run->CELL(k + 1);
  for (int a = 1; a <= atoms; ++a) {
    md::SnapshotAtom at;
    for (int k = 0; k < 3; ++k) at.xyz[k] = g.run->XYZ(k + 1, a);
    at.species = a <= atoms / 2 ? 1 : 2;
    s.atoms.push_back(at);
  }
  if (!keep.empty()) {
    std::ofstream(keep, std::ios::binary) << md::snapshotText(s);
    return 0;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "korb_histogram_bench";
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  fs::current_path(dir);  // the table files are written here
  std::ofstream("file07.dat", std::ios::binary) << md::snapshotText(s);

  auto state = std::make_unique<analyzer::Analyzer>();
  analyzer::startTables(*state);
  state->files.FNTAB(4) = "file07.dat";
  state->tables.ISOURCE = 7;
  state->tables.hist.NRCUT(2) = state->settings.NRPT;
  NullConsole con;
  Times whole, phase[4];
  bool ok = true;
  for (int k = 0; k < repeat; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    ok = md::readWhole([&] { analyzer::analyzeSnapshot(*state, con, analyzer::Stamp::now()); }) &&
         ok;
    whole.add(seconds(t0));
    // The same analysis again, step by step as analyzeSnapshot takes them,
    // each step timed: the phase split.
    analyzer::Analyzer& a = *state;
    auto t1 = std::chrono::steady_clock::now();
    a.tables.basis = analyzer::Basis::Species;
    ok = ok && md::readWhole([&] {
           md::readSnapshot(md::SnapshotPart::Whole, a.run, a.files.FNTAB(4), con);
         });
    phase[0].add(seconds(t1));
    t1 = std::chrono::steady_clock::now();
    analyzer::pairTable(analyzer::PairTableStep::Build, a.run, a.tables.pairs, con);
    a.tables.hist.IHIST.fill(0);
    analyzer::generalHistogram(a.run, a.tables.hist, con);
    phase[1].add(seconds(t1));
    t1 = std::chrono::steady_clock::now();
    analyzer::evaluatePairs(a.run, a.mc, a.settings, a.tables, con);
    phase[2].add(seconds(t1));
    t1 = std::chrono::steady_clock::now();
    ok = ok &&
         analyzer::writeAllPairTables(a.run, a.settings, a.tables, analyzer::Stamp::now(), con);
    phase[3].add(seconds(t1));
  }
  const auto bytes = fs::file_size("file07.dat");
  fs::current_path(old);
  fs::remove_all(dir);
  std::printf("atoms=%d cell=%s file07_bytes=%llu %s %s %s %s %s ok=%s\n", atoms,
              shear ? "sheared" : "orthogonal", static_cast<unsigned long long>(bytes),
              whole.keys("file07_analysis").c_str(), phase[0].keys("phase_read").c_str(),
              phase[1].keys("phase_histogram").c_str(), phase[2].keys("phase_evaluation").c_str(),
              phase[3].keys("phase_writing").c_str(), ok ? "yes" : "NO");
  return ok ? 0 : 1;
}

// Options of the Monte Carlo and MicroAVS cases: --sites/--atoms N, --repeat K.
bool options(int argc, char** argv, const char* size, int& n, int& repeat, int most) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == size && i + 1 < argc)
      n = std::atoi(argv[++i]);
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "histogram_bench %s: unknown argument %s\n", argv[1], a.c_str());
      return false;
    }
  }
  if (n < 3 || n > most) {
    std::fprintf(stderr, "histogram_bench: %s must be 3..%d\n", size, most);
    return false;
  }
  return true;
}

int srfSites(int argc, char** argv) {
  int sites = 21000, repeat = 5;
  if (!options(argc, argv, "--sites", sites, repeat, md::LSITE)) return 2;
  auto t = std::make_unique<md::SiteTables>();
  t->NSITE = 3;
  for (int k = 1; k <= 3; ++k) {
    t->SRANGE(1, k) = (k - 1) * sites / 3 + 1;
    t->SRANGE(2, k) = k * sites / 3;
    t->NSTOT(k) = t->SRANGE(2, k) - t->SRANGE(1, k) + 1;
  }
  // The density of the snapshot case: 32,000 atoms in an 80 A cell.
  const double edge = 80.0 * std::cbrt(sites / 32000.0);
  std::mt19937_64 rng(20150626);
  std::uniform_real_distribution<double> uni(0.0, 1.0);
  for (int i = 1; i <= sites; ++i)
    for (int k = 1; k <= 3; ++k) t->SXYZ(k, i) = uni(rng);
  const analyzer::PointSet ps = analyzer::sitePoints(*t);
  auto fast = std::make_unique<Histograms>();
  auto one = std::make_unique<Histograms>();
  auto ref = std::make_unique<Histograms>();
  Times cells2, cells1, plain;
  for (int k = 0; k < repeat; ++k) {
    for (auto* h : {fast.get(), one.get(), ref.get()}) h->IHIST.fill(0);
    auto t0 = std::chrono::steady_clock::now();
    analyzer::srfCount(ps, edge, edge, edge, 801, *fast, nullptr, 2);
    cells2.add(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    analyzer::srfCount(ps, edge, edge, edge, 801, *one, nullptr, 1);
    cells1.add(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    analyzer::srfCountReference(ps, edge, edge, edge, 801, *ref, nullptr);
    plain.add(seconds(t0));
  }
  const bool same = sameCounts(*ref, *fast, 6) && sameCounts(*ref, *one, 6);
  std::printf("sites=%d %s %s %s srf_identical=%s\n", sites,
              cells2.keys("srf_cells_2threads").c_str(), cells1.keys("srf_cells_1thread").c_str(),
              plain.keys("srf_plain").c_str(), same ? "yes" : "NO");
  return same ? 0 : 1;
}

int mgf(int argc, char** argv) {
  int atoms = md::LNI, repeat = 3;
  if (!options(argc, argv, "--atoms", atoms, repeat, md::LNI)) return 2;
  const Snapshot g = generate(atoms, false);
  md::MgfFile f;
  const double edge = g.run->CELL(1);
  f.box = {edge, edge, edge};
  for (int a = 1; a <= atoms; ++a)
    f.positions.push_back(
        {g.run->XYZ(1, a) * edge, g.run->XYZ(2, a) * edge, g.run->XYZ(3, a) * edge});
  md::Deck d;
  d.title = "histogram benchmark";
  d.steps = {1000, 100, 0, 0, 10};
  d.timeStep = {"", {2.0, 1.0, 10.0, 12.0}};
  d.elements = {{1, ' ', "Na", static_cast<double>(g.run->NION(1)), {1.0, 22.99, 0, 0, 0, 0}},
                {2, ' ', "Cl", static_cast<double>(g.run->NION(2)), {-1.0, 35.45, 0, 0, 0, 0}}};

  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "korb_histogram_bench_mgf";
  fs::create_directories(dir);
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  std::ofstream("bench.mgf", std::ios::binary) << md::mgfText(f);
  std::ofstream("file05.dat", std::ios::binary) << md::deckText(d);

  auto state = std::make_unique<analyzer::Analyzer>();
  analyzer::startTables(*state);
  analyzer::Analyzer& a = *state;
  NullConsole con;
  Times analysis;
  bool ok = true;
  for (int k = 0; k < repeat; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    // The MicroAVS command's work after its two dialogs.
    ok = ok && md::readWhole([&] { md::readMgf("bench.mgf", *a.mc.mgfRead); });
    md::takeMgf(*a.mc.mgfRead, a.run);
    md::DeckReader reader;
    ok = ok && md::readWhole([&] {
           if (md::readDeck(md::DeckEcho::Silent, reader, a.run, a.files.FNTAB(2), con) !=
               md::DeckResult::Read)
             throw md::ReadFault("bench deck", 0, 0, "no deck");
         });
    md::deriveSpans(a.run);
    analyzer::pairTable(analyzer::PairTableStep::Build, a.run, a.tables.pairs, con);
    a.tables.hist.NRCUT(2) = a.settings.NRPT;
    a.tables.hist.IHIST.fill(0);
    analyzer::generalHistogram(a.run, a.tables.hist, con);
    a.tables.basis = analyzer::Basis::Species;
    analyzer::evaluatePairs(a.run, a.mc, a.settings, a.tables, con);
    analysis.add(seconds(t0));
  }
  const auto bytes = fs::file_size("bench.mgf");
  // The count alone, next to the plain loop on the positions read.
  auto ref = std::make_unique<Histograms>();
  auto cells = std::make_unique<Histograms>();
  Times plain, counted;
  for (int k = 0; k < repeat; ++k) {
    for (auto* h : {ref.get(), cells.get()}) {
      h->NRCUT(2) = a.settings.NRPT;
      h->IHIST.fill(0);
    }
    auto t0 = std::chrono::steady_clock::now();
    analyzer::countPairsReference(a.run, *ref);
    plain.add(seconds(t0));
    t0 = std::chrono::steady_clock::now();
    analyzer::countPairsCells(a.run, *cells, 2);
    counted.add(seconds(t0));
  }
  const bool same = sameCounts(*ref, *cells, 3);
  fs::current_path(old);
  fs::remove_all(dir);
  std::printf("mgf_atoms=%d mgf_bytes=%llu %s %s %s mgf_identical=%s mgf_ok=%s\n", atoms,
              static_cast<unsigned long long>(bytes), analysis.keys("mgf_analysis").c_str(),
              counted.keys("mgf_cells_2threads").c_str(), plain.keys("mgf_plain").c_str(),
              same ? "yes" : "NO", ok ? "yes" : "NO");
  return same && ok ? 0 : 1;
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
    ->Args({32000, 0, 1, 1})
    ->Args({32000, 0, 1, 2})
    ->Args({32000, 0, 1, 3})
    ->Args({32000, 0, 1, 4})
    ->Args({32000, 0, 2, 2})
    ->Args({32000, 1, 2, 2})
    ->Args({4000, 0, 2, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0) return compare(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--file07") == 0) return file07(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--srf-sites") == 0) return srfSites(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "--mgf") == 0) return mgf(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
