// Benchmarks of the MD file readers on generated files.
//
//   md_bench [benchmark options]      the Google Benchmark cases below
//   md_bench --read-history FILE      one read of FILE, as the viewer does it,
//                                     for bench/history_bench.sh
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "md/deck.h"
#include "md/file_names.h"
#include "md/history.h"
#include "md/read_fault.h"
#include "md/snapshot.h"
#include "tools/md_models.h"

namespace {

using namespace korb;

// Writes text to a file in the system's temporary directory and returns its path. The stream is a
// temporary, so it is flushed and closed at the end of that statement, before a caller opens the
// path. A second call with the same name overwrites the first file.
std::string scratchFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / ("korb_md_bench_" + name);
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// Records are numbered from 1. Width and count both go into the name, as in wide_100000.dat, so
// the two history cases never share a file.
std::string historyFile(bool wide, long records) {
  tools::MeltModel m;
  std::string text;
  for (long i = 1; i <= records; ++i)
    md::appendHistoryRecord(text, tools::meltHistoryRecord(m, i), wide);
  return scratchFile(std::string(wide ? "wide_" : "narrow_") + std::to_string(records) + ".dat",
                     text);
}

// Google Benchmark may call this several times while it settles the iteration count. Generating
// the file and allocating the tables come before the loop and so stay out of the timing.
void historyRead(benchmark::State& state, bool wide) {
  const long records = state.range(0);
  const std::string path = historyFile(wide, records);
  auto r = std::make_unique<md::RunRecord>();
  auto h = std::make_unique<md::HistoryTables>();
  md::FileNames fn;
  fn.FNTAB(8) = path;
  r->IRECRD(5) = 10;
  r->dtime = 2e-15;
  r->NSEL = 8;
  // Selects quantities 5, 10, ... 40, one for each of the NSEL = 8 columns.
  for (int c = 1; c <= 8; ++c) r->ISEL(c) = c * 5;
  NullConsole con;
  for (auto _ : state) {
    if (!md::readWhole([&] { md::readHistory(*r, *h, fn.FNTAB(8)); }))
      state.SkipWithError("history read failed");
    // Uses one element of the filled table, so that the optimizer cannot treat the read's result
    // as unused.
    benchmark::DoNotOptimize(h->HSEL(8, records));
  }
  state.SetItemsProcessed(state.iterations() * records);
  // The size must be taken before the file is removed, since file_size throws on a missing path.
  state.SetBytesProcessed(state.iterations() * static_cast<long>(std::filesystem::file_size(path)));
  std::filesystem::remove(path);
}

void BM_HistoryWide(benchmark::State& state) {
  historyRead(state, true);
}
void BM_HistoryNarrow(benchmark::State& state) {
  historyRead(state, false);
}
// The argument reaches historyRead as state.range(0), the number of records.
BENCHMARK(BM_HistoryWide)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryNarrow)->Arg(100000)->Unit(benchmark::kMillisecond);

// A snapshot near the atom limit: 15^3 rock-salt cells, 27000 atoms.
void BM_SnapshotFull(benchmark::State& state) {
  tools::MeltModel m;
  // 15^3 = 3375 cells of 8 ions each give the 27000 atoms.
  m.cellsPerEdge = 15;
  const bool longAtoms = state.range(0) != 0;
  const std::string path =
      scratchFile("snapshot.dat", md::snapshotText(tools::meltSnapshot(m, longAtoms, 1)));
  auto r = std::make_unique<md::RunRecord>();
  md::FileNames fn;
  fn.FNTAB(4) = path;
  NullConsole con;
  for (auto _ : state)
    if (!md::readWhole([&] { md::readSnapshot(md::SnapshotPart::Whole, *r, fn.FNTAB(4), con); }))
      state.SkipWithError("snapshot read failed");
  // NION(0) is filled by the read itself, so it is taken after the loop; the rate is then atoms
  // per second.
  state.SetItemsProcessed(state.iterations() * r->NION(0));
  std::filesystem::remove(path);
}
// Argument 0 runs with longAtoms false, 1 with it true.
BENCHMARK(BM_SnapshotFull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Deck(benchmark::State& state) {
  const std::string path =
      scratchFile("deck.dat", md::deckText(tools::meltDeck(tools::MeltModel{})));
  auto r = std::make_unique<md::RunRecord>();
  md::FileNames fn;
  fn.FNTAB(2) = path;
  NullConsole con;
  for (auto _ : state) {
    md::DeckReader reader;  // a fresh reader opens the file again
    bool read = false;
    // Two conditions must hold: no read fault, and a result of DeckResult::Read. readWhole stands
    // on the left of || so that the lambda has set the flag before it is tested; a fault leaves it
    // false.
    if (!md::readWhole([&] {
          read = md::readDeck(md::DeckEcho::Silent, reader, *r, fn.FNTAB(2), con) ==
                 md::DeckResult::Read;
        }) ||
        !read)
      state.SkipWithError("deck read failed");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_Deck)->Unit(benchmark::kMicrosecond);

// One read of a given history file. The tables are allocated first, as
// the viewer allocates them once at start-up; that time is shown apart.
int readHistoryOnce(const char* path) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  auto r = std::make_unique<md::RunRecord>();
  auto h = std::make_unique<md::HistoryTables>();
  const auto t1 = Clock::now();
  md::FileNames fn;
  fn.FNTAB(8) = path;
  r->IRECRD(5) = 10;
  r->dtime = 2e-15;
  r->NSEL = 8;
  for (int c = 1; c <= 8; ++c) r->ISEL(c) = c * 5;
  // Messages go to stderr, which leaves stdout with the single line of figures.
  struct Print : NullConsole {
    void write(std::string_view s) override {
      // A string_view need not end in a null byte, hence the explicit length.
      std::fprintf(stderr, "%.*s\n", static_cast<int>(s.size()), s.data());
    }
  } con;
  bool whole = true;
  // Catches the fault here so that it can be reported; the figures are still printed afterwards,
  // and the exit status becomes 1.
  try {
    md::readHistory(*r, *h, fn.FNTAB(8));
  } catch (const md::ReadFault& f) {
    md::report(con, f);
    whole = false;
  }
  const auto t2 = Clock::now();
  // NRECRD(5) is one less than the count printed: 99999 prints as 100000.
  std::printf("records %d read %.3f tables %.3f\n", r->NRECRD(5) + 1,
              std::chrono::duration<double>(t2 - t1).count(),
              std::chrono::duration<double>(t1 - t0).count());
  return whole ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before Initialize, because Google Benchmark would reject --read-history as an
  // unrecognized argument.
  if (argc == 3 && std::strcmp(argv[1], "--read-history") == 0) return readHistoryOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
