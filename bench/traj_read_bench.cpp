// Reads trajectories through the readers and nothing else, for timing the
// parse against the bare read of the file (bench/traj_read_bench.sh):
//   traj_read_bench [--skip] [--threads T] [--topology FILE] FILE...
//                                         read (or pass over) every frame (a large
//                                         frame parsed on T threads; the topology
//                                         names the atoms of binary files)
//   traj_read_bench --make FILE ATOMS FRAMES [DIGITS]
//                                         write a LAMMPS-style dump custom
//                                         (id type x y z, %.DIGITSg, default 6
//                                         as LAMMPS' own default format)
// Reading prints frames, atoms and a checksum of the positions, so that the
// compiler cannot drop the work.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "traj/reader.h"

namespace {

int make(const char* path, long atoms, long frames, int digits) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }
  const double box = 4.0 * std::cbrt(static_cast<double>(atoms) / 4.0) * 1.6;  // about KCl melt
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(0.0, box);
  char fmt[64];
  std::snprintf(fmt, sizeof fmt, "%%ld %%d %%.%dg %%.%dg %%.%dg\n", digits, digits, digits);
  for (long f = 0; f < frames; ++f) {
    std::fprintf(out,
                 "ITEM: TIMESTEP\n%ld\nITEM: NUMBER OF ATOMS\n%ld\nITEM: BOX BOUNDS pp pp pp\n"
                 "0 %.16e\n0 %.16e\n0 %.16e\nITEM: ATOMS id type x y z\n",
                 100 * f, atoms, box, box, box);
    for (long i = 1; i <= atoms; ++i)
      std::fprintf(out, fmt, i, i <= atoms / 2 ? 1 : 2, u(rng), u(rng), u(rng));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "--make") == 0)
    return make(argv[2], std::atol(argv[3]), std::atol(argv[4]), argc > 5 ? std::atoi(argv[5]) : 6);
  bool skip = false;
  korb::traj::OpenOptions opts;
  long long frames = 0;
  std::size_t atoms = 0;
  double sum = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--skip") == 0) {
        skip = true;
        continue;
      }
      if (std::strcmp(argv[i], "--topology") == 0 && i + 1 < argc) {
        opts.topology = argv[++i];
        continue;
      }
      if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
        opts.threads = std::atoi(argv[++i]);
        continue;
      }
      auto r = korb::traj::openTrajectory(argv[i], korb::traj::Format::Auto, opts);
      korb::traj::Frame f;
      if (skip) {
        while (r->skip()) ++frames;
        continue;
      }
      while (r->next(f)) {
        ++frames;
        atoms = f.atoms();
        // Eight sums side by side: one running sum would wait on each
        // addition's latency and cost more than some readers themselves.
        double part[8] = {};
        const std::size_t n = f.xyz.size();
        std::size_t j = 0;
        for (; j + 8 <= n; j += 8)
          for (int k = 0; k < 8; ++k) part[k] += f.xyz[j + k];
        for (; j < n; ++j) part[0] += f.xyz[j];
        for (double v : part) sum += v;
      }
    }
  } catch (const korb::traj::ReadError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%lld frames, %zu atoms, checksum %.6e\n", frames, atoms, sum);
  return 0;
}
