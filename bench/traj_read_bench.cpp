// Reads trajectories through the readers and nothing else, for timing the
// parse against the bare read of the file (bench/traj_read_bench.sh):
//   traj_read_bench [--skip] FILE...
// Prints frames, atoms and a checksum of the positions, so the compiler
// cannot drop the work.
#include <cstdio>
#include <cstring>
#include <string>

#include "traj/reader.h"

int main(int argc, char** argv) {
  bool skip = false;
  long long frames = 0;
  std::size_t atoms = 0;
  double sum = 0;
  try {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--skip") == 0) {
        skip = true;
        continue;
      }
      auto r = korb::traj::openTrajectory(argv[i], korb::traj::Format::Auto, {});
      korb::traj::Frame f;
      if (skip) {
        while (r->skip()) ++frames;
        continue;
      }
      while (r->next(f)) {
        ++frames;
        atoms = f.atoms();
        for (double v : f.xyz) sum += v;
      }
    }
  } catch (const korb::traj::ReadError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("%lld frames, %zu atoms, checksum %.6e\n", frames, atoms, sum);
  return 0;
}
