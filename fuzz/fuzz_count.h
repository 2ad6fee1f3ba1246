// What the trajectory fuzz targets do with a reader they opened: up to 64
// frames read (every other one skipped when asked) and each counted as
// korb-rdf counts it (the cell reduced, its checks, the images), so that
// whatever a reader lets through reaches the engine. The program's own
// refusals are the only exceptions let out of here: a reader's ReadError.
#pragma once

#include <memory>
#include <string>

#include "rdf/program.h"
#include "traj/reader.h"

namespace korb::fuzz {

inline void countFrames(traj::Reader& r, const std::string& name, bool skipping) {
  static rdf::Options o = [] {
    rdf::Options x;
    x.rmax = 6;
    x.dr = 0.25;
    x.bins = 24;
    x.threads = 2;
    x.files = {"fuzz"};
    return x;
  }();
  rdf::FrameWork work(o);
  rdf::Computed c;
  traj::Frame f;
  for (int k = 0; k < 64; ++k) {
    if (skipping && (k & 1)) {
      if (!r.skip()) break;
      continue;
    }
    if (!r.next(f)) break;
    rdf::FrameInfo info;
    info.number = k + 1;
    info.file = name;
    info.inFile = r.framesRead();
    info.kinds = r.kinds();
    try {
      if (c.species.empty()) work.first(f, info, c);
      work.count(f, info, c);
    } catch (const rdf::InputError&) {
    } catch (const rdf::UsageError&) {
    }
  }
}

}  // namespace korb::fuzz
