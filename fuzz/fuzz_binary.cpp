// Any bytes as a binary trajectory: the first byte chooses the reader
// (detected, XTC, TRR, DCD, NetCDF; a byte range or the whole file;
// reading or skipping), the next two the atom count of the topology (a
// frame of that many atoms, written once for each count), the rest is the
// file. Every frame read is counted as korb-rdf counts it. Only the
// program's own refusals may come out: any other exception, a crash, a leak
// or an out-of-bounds access is a finding.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "fuzz/fuzz_count.h"
#include "fuzz/fuzz_support.h"
#include "traj/reader.h"

namespace {

// An XYZ frame of `atoms` atoms, two species, in a cell: the topology.
const std::string& topologyOf(int atoms) {
  static std::map<int, std::string> written;
  auto [it, fresh] = written.emplace(atoms, "");
  if (fresh) {
    it->second =
        "/tmp/korb_fuzz_top_" + std::to_string(getpid()) + "_" + std::to_string(atoms) + ".xyz";
    FILE* f = std::fopen(it->second.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "%d\nLattice=\"20 0 0 0 20 0 0 0 20\" Properties=species:S:1:pos:R:3\n", atoms);
    for (int i = 0; i < atoms; ++i) std::fprintf(f, "%s 1 1 1\n", i % 2 ? "Cl" : "K");
    std::fclose(f);
  }
  return it->second;
}

struct Cleanup {
  ~Cleanup() {
    for (int n = 1; n <= 4096; ++n) {
      const std::string p =
          "/tmp/korb_fuzz_top_" + std::to_string(getpid()) + "_" + std::to_string(n) + ".xyz";
      ::unlink(p.c_str());
    }
  }
} cleanup;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  if (size < 3) return 0;
  const std::uint8_t how = data[0];
  const int atoms = 1 + (data[1] | data[2] << 8) % 4096;
  const std::string& name = fuzz::inputFile(data + 3, size - 3);
  static const traj::Format formats[5] = {traj::Format::Auto, traj::Format::Xtc, traj::Format::Trr,
                                          traj::Format::Dcd, traj::Format::NetCdf};
  const traj::Format format = formats[how % 5];
  const bool ranged = (how & 8) != 0;
  const bool skipping = (how & 16) != 0;
  traj::OpenOptions opts;
  opts.topology = topologyOf(atoms);
  opts.dynamics = (how & 32) != 0;
  if (how & 64) opts.box = lattice::cellFromParameters(12, 11, 10, 80, 95, 100);

  try {
    std::unique_ptr<traj::Reader> r =
        ranged ? traj::openTrajectoryRange(name, format, opts, (size - 3) / 3, (size - 3) * 2 / 3)
               : traj::openTrajectory(name, format, opts);
    fuzz::countFrames(*r, name, skipping);
  } catch (const traj::ReadError&) {
  }
  return 0;
}
