// Any bytes as a trajectory: the first byte chooses the reader (detected,
// LAMMPS dump, XYZ; a byte range or the whole file; reading or skipping),
// the rest is the file. Every frame read is then counted as korb-rdf counts
// it (the cell reduced, its checks, the images), so that whatever a reader
// lets through reaches the engine. Only the program's own refusals may
// come out: any other exception, a crash, a leak or an out-of-bounds
// access is a finding.
#include <algorithm>
#include <memory>

#include "fuzz/fuzz_count.h"
#include "fuzz/fuzz_support.h"
#include "traj/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korb;
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const std::string& name = fuzz::inputFile(data + 1, size - 1);
  static const traj::Format formats[3] = {traj::Format::Auto, traj::Format::LammpsDump,
                                          traj::Format::Xyz};
  const traj::Format format = formats[how % 3];
  const bool ranged = (how & 4) != 0 && format != traj::Format::Auto;
  const bool skipping = (how & 8) != 0;
  traj::OpenOptions opts;
  if (how & 16) opts.box = lattice::cellFromParameters(12, 11, 10, 80, 95, 100);
  if (how & 32) opts.typeNames = {{1, "K"}, {2, "Cl"}};

  try {
    std::unique_ptr<traj::Reader> r =
        ranged ? traj::openTrajectoryRange(name, format, opts, (size - 1) / 3, (size - 1) * 2 / 3)
               : traj::openTrajectory(name, format, opts);
    fuzz::countFrames(*r, name, skipping);
  } catch (const traj::ReadError&) {
  }
  return 0;
}
