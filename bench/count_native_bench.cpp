// The counting engine alone, built from the same sources with -O3
// -march=native (this program links its own copy of count/): the plain
// all-pairs loop compiled for speed next to the cell list, in turn, on the
// positions histogram_bench --compare writes. The speed-up of the cell list
// then compares two loops the compiler was free to make fast, not the
// plain loop of the portable build.
//
//   count_native_bench FILE [--repeat K]
//
// FILE: "n a b c alpha beta gamma", then n lines "x y z species"
// (fractional, species 1 or 2). Boxes of 0.01 up to box 1001, distances up
// to 100.04, as the analyzer counts. Prints one line of key=value pairs:
// medians with _min and _max over K rounds (default 5), and whether the two
// gave the same counts.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "count/count.h"

namespace {

using namespace korb;

struct Spread {
  double median, min, max;
};

Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}

bool same(const count::Columns& a, const count::Columns& b) {
  return a.counts == b.counts && a.nearest == b.nearest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: count_native_bench FILE [--repeat K]\n");
    return 2;
  }
  int repeat = 5;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "count_native_bench: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  std::ifstream in(argv[1]);
  int n = 0;
  double cell[6] = {};
  in >> n;
  for (double& c : cell) in >> c;
  std::vector<double> xyz;
  std::vector<int> species;
  for (int i = 0; i < n && in; ++i) {
    double x, y, z;
    int s;
    in >> x >> y >> z >> s;
    xyz.insert(xyz.end(), {x, y, z});
    species.push_back(s);
  }
  if (!in || n < 2) {
    std::fprintf(stderr, "count_native_bench: %s is not a position file\n", argv[1]);
    return 1;
  }
  // The species stand in two consecutive runs of atoms, as the analyzer's
  // tables hold them.
  const int first2 =
      static_cast<int>(std::find(species.begin(), species.end(), 2) - species.begin());
  count::Points pts;
  pts.xyz = xyz.data();
  pts.kinds = {{0, first2}, {first2, n}};
  constexpr double kDegree = M_PI / 180;
  const double ca = std::cos(cell[3] * kDegree), cb = std::cos(cell[4] * kDegree),
               cg = std::cos(cell[5] * kDegree);
  const bool oblique = std::fabs(ca) > 0.001 || std::fabs(cb) > 0.001 || std::fabs(cg) > 0.001;
  const count::Metric m{cell[0], cell[1], cell[2], ca, cb, cg, oblique};
  count::Boxing b;
  b.hi = 1001;
  b.longest = 100.04;

  count::Counter plainCounter, cellCounter;
  count::Columns plain, cells;
  std::vector<double> tPlain, tCells;
  bool identical = true;
  const auto since = [](std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int k = 0; k < repeat; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    plainCounter.reference(pts, m, b, plain);
    tPlain.push_back(since(t0));
    t0 = std::chrono::steady_clock::now();
    cellCounter.cells(pts, m, b, 2, cells);
    tCells.push_back(since(t0));
    identical = identical && same(plain, cells);
  }
  const Spread p = spreadOf(tPlain), c = spreadOf(tCells);
  std::printf(
      "native_plain=%.6f native_plain_min=%.6f native_plain_max=%.6f "
      "native_cells_2threads=%.6f native_cells_2threads_min=%.6f native_cells_2threads_max=%.6f "
      "native_identical=%s\n",
      p.median, p.min, p.max, c.median, c.min, c.max, identical ? "yes" : "NO");
  return identical ? 0 : 1;
}
