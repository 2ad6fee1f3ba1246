// Reading fixed-column records: rec::read against a string stream per
// record, side by side, on one million records of eight F10.3 fields (the
// shape of a history file). Figures are bytes of record text per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "records/records.h"

namespace {

using namespace korb;

constexpr int kRecords = 1000000;

// The records, each ended by '\n', built once.
const std::string& records() {
  static const std::string data = [] {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> value(-9999.0, 9999.0);
    std::string s;
    s.reserve(static_cast<std::size_t>(kRecords) * 81);
    double v[8];
    const rec::Layout layout("(8F10.3)");
    for (int r = 0; r < kRecords; ++r) {
      for (double& x : v) x = value(rng);
      rec::write(s, layout, {std::span<const double>(v, 8)});
    }
    return s;
  }();
  return data;
}

// Calls f(record) for every record of the text.
template <typename F>
void forEachRecord(const std::string& text, F&& f) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!nl) nl = end;
    f(std::string_view(p, static_cast<std::size_t>(nl - p)));
    p = nl + 1;
  }
}

void BM_RecRead(benchmark::State& state) {
  const std::string& text = records();
  const rec::Layout layout("(8F10.3)");
  double v[8];
  for (auto _ : state) {
    double sum = 0;
    forEachRecord(text, [&](std::string_view r) {
      rec::read(r, layout, {rec::in(v, 8)});
      sum += v[7];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RecRead)->Unit(benchmark::kMillisecond);

// The same into floats (the 4-byte reals of the control deck).
void BM_RecReadFloat(benchmark::State& state) {
  const std::string& text = records();
  const rec::Layout layout("(8F10.3)");
  float v[8];
  for (auto _ : state) {
    float sum = 0;
    forEachRecord(text, [&](std::string_view r) {
      rec::read(r, layout, {rec::in(v, 8)});
      sum += v[7];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_RecReadFloat)->Unit(benchmark::kMillisecond);

// The records as a file in /tmp, written once; removed at exit.
const char* recordsFile() {
  static const std::string name = [] {
    const std::string& text = records();
    char tmpl[] = "/tmp/records_bench-XXXXXX";
    int fd = mkstemp(tmpl);
    bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    std::string n = ok ? tmpl : "";
    static struct Remover {
      std::string n;
      ~Remover() {
        if (!n.empty()) std::remove(n.c_str());
      }
    } remover{n};
    return n;
  }();
  return name.empty() ? nullptr : name.c_str();
}

// Opening alone: the file read into memory (one read(2) into a buffer of
// its size); mostly the kernel's copy and the first touch of new pages.
void BM_InFileOpen(benchmark::State& state) {
  const char* name = recordsFile();
  if (!name) return state.SkipWithError("cannot write the temporary file");
  for (auto _ : state) {
    rec::InFile f(name);
    benchmark::DoNotOptimize(f.atEnd());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(records().size()));
}
BENCHMARK(BM_InFileOpen)->Unit(benchmark::kMillisecond);

// The whole way from a file: InFile reads it, read() takes records from it.
void BM_RecReadInFile(benchmark::State& state) {
  const char* name = recordsFile();
  if (!name) return state.SkipWithError("cannot write the temporary file");
  const rec::Layout layout("(8F10.3)");
  double v[8];
  for (auto _ : state) {
    rec::InFile f(name);
    double sum = 0;
    while (!f.atEnd()) {
      rec::read(f, layout, {rec::in(v, 8)});
      sum += v[7];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(records().size()));
}
BENCHMARK(BM_RecReadInFile)->Unit(benchmark::kMillisecond);

// Baseline: a string stream per record, >> into the eight doubles.
void BM_StringStream(benchmark::State& state) {
  const std::string& text = records();
  double v[8];
  for (auto _ : state) {
    double sum = 0;
    forEachRecord(text, [&](std::string_view r) {
      std::istringstream in{std::string(r)};
      for (double& x : v) in >> x;
      sum += v[7];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_StringStream)->Unit(benchmark::kMillisecond);

// Reference point: std::from_chars on each field's digits after skipping its
// leading blanks (no blanks inside, no implied decimals; what a reader that
// ignores the fixed-column rules would cost).
void BM_FromCharsPerField(benchmark::State& state) {
  const std::string& text = records();
  double v[8];
  for (auto _ : state) {
    double sum = 0;
    forEachRecord(text, [&](std::string_view r) {
      for (int k = 0; k < 8; ++k) {
        const char* p = r.data() + k * 10;
        const char* e = p + 10;
        while (p < e && *p == ' ') ++p;
        std::from_chars(p, e, v[k]);
      }
      sum += v[7];
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_FromCharsPerField)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
