// The trajectory count alone (Counter::images, as korb-rdf counts a frame):
// the frames of a dump read once, then counted in turn, K rounds; prints
// the time a frame (median, min, max over the rounds), the pairs examined
// and in range a frame, and the cost a pair of each. With --minimum the
// same frames are counted as the analyzer counts a snapshot (Counter::cells:
// fractional coordinates, each unordered pair once in its minimum image),
// for the cost a pair of both engines side by side.
//
//   images_bench FILE [--rmax R] [--dr D] [--threads T] [--repeat K] [--cells C]
//                [--minimum 1]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "count/count.h"
#include "traj/reader.h"

namespace {

using namespace korb;

struct Grouped {
  std::vector<double> xyz;
  count::Points points;
  lattice::Cell cell;
};

Grouped grouped(const traj::Frame& f, std::size_t kinds) {
  Grouped g;
  g.cell = f.cell;
  std::vector<int> n(kinds, 0);
  for (auto k : f.kind) ++n[k];
  int at = 0;
  for (std::size_t s = 0; s < kinds; ++s) {
    g.points.kinds.push_back({at, at + n[s]});
    at += n[s];
  }
  g.xyz.resize(3 * static_cast<std::size_t>(at));
  std::vector<int> fill(kinds);
  for (std::size_t s = 0; s < kinds; ++s) fill[s] = g.points.kinds[s].begin;
  for (std::size_t i = 0; i < f.kind.size(); ++i) {
    const int to = fill[f.kind[i]]++;
    for (int c = 0; c < 3; ++c) g.xyz[3 * static_cast<std::size_t>(to) + c] = f.xyz[3 * i + c];
  }
  g.points.xyz = g.xyz.data();
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: images_bench FILE [--rmax R] [--dr D] [--threads T] "
                 "[--repeat K] [--cells C]\n");
    return 2;
  }
  double rmax = 10, dr = 0.05;
  int threads = 1, repeat = 5, cells = 0, minimum = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const double v = std::atof(argv[i + 1]);
    if (a == "--rmax")
      rmax = v;
    else if (a == "--dr")
      dr = v;
    else if (a == "--threads")
      threads = static_cast<int>(v);
    else if (a == "--repeat")
      repeat = static_cast<int>(v);
    else if (a == "--cells")
      cells = static_cast<int>(v);
    else if (a == "--minimum")
      minimum = static_cast<int>(v);
  }
  std::vector<Grouped> frames;
  try {
    auto r = traj::openTrajectory(argv[1], traj::Format::Auto, {});
    traj::Frame f;
    while (r->next(f)) frames.push_back(grouped(f, r->kinds().names.size()));
  } catch (const traj::ReadError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (frames.empty()) return 1;
  const int bins = static_cast<int>(rmax / dr + 0.5);
  count::Counter counter;
  if (cells > 0) counter.setCellsPerCutoff(cells);
  count::Columns out;
  // The analyzer's way: fractional positions (mapped once, as the
  // analyzer's snapshot holds them) and the cell's metric.
  std::vector<std::vector<double>> frac(frames.size());
  std::vector<count::Metric> metric(frames.size());
  if (minimum) {
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Grouped& g = frames[f];
      frac[f].resize(g.xyz.size());
      for (std::size_t p = 0; p + 2 < g.xyz.size(); p += 3)
        lattice::fractional(g.cell, &g.xyz[p], &frac[f][p]);
      const lattice::Parameters q = lattice::parametersOf(g.cell);
      metric[f] = {q.a,
                   q.b,
                   q.c,
                   q.cosAlpha,
                   q.cosBeta,
                   q.cosGamma,
                   q.cosAlpha != 0 || q.cosBeta != 0 || q.cosGamma != 0};
    }
  }
  count::Boxing boxing;
  boxing.scale = 1.0 / dr;
  boxing.lo = 0;
  boxing.hi = bins - 1;
  boxing.longest = rmax;
  std::vector<double> perFrame;
  long long examined = 0, inRange = 0;
  for (int k = 0; k < repeat; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    long long e = 0, n = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Grouped& g = frames[f];
      if (minimum) {
        count::Points pts = g.points;
        pts.xyz = frac[f].data();
        if (!counter.cells(pts, metric[f], boxing, threads, out)) return 1;
      } else if (!counter.images(g.points, g.cell, 1.0 / dr, bins, threads, out)) {
        return 1;
      }
      e += counter.stats().examined;
      for (std::int64_t c : out.counts) n += c;
    }
    perFrame.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
        static_cast<double>(frames.size()));
    examined = e, inRange = n;
  }
  std::sort(perFrame.begin(), perFrame.end());
  const double med = perFrame[perFrame.size() / 2];
  const double nf = static_cast<double>(frames.size());
  std::printf(
      "engine=%s frames=%zu atoms=%zu threads=%d cells=%d,%d,%d frame_ms=%.3f min=%.3f "
      "max=%.3f "
      "examined=%.0f in_range=%.0f ns_per_examined=%.3f ns_per_in_range=%.3f\n",
      minimum ? "minimum-image" : "images", frames.size(), frames[0].xyz.size() / 3, threads,
      counter.stats().cells[0], counter.stats().cells[1], counter.stats().cells[2], 1e3 * med,
      1e3 * perFrame.front(), 1e3 * perFrame.back(), examined / nf, inRange / nf,
      1e9 * med / (examined / nf), 1e9 * med / (inRange / nf));
  return 0;
}
