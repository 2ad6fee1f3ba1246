// One of our snapshots (file07.dat type, any of its layouts) as a one-frame
// trajectory, read by the snapshot reader the analyzer uses; a series of
// snapshots is a list of files, one reader each.
#include <cmath>

#include "base/console.h"
#include "md/run_record.h"
#include "md/snapshot.h"
#include "traj/formats.h"
#include "traj/text_fields.h"

namespace korb::traj {
namespace {

class SnapshotReader final : public Reader {
 public:
  SnapshotReader(const std::string& path, const OpenOptions& opts)
      : Reader(path), run_(std::make_unique<md::RunRecord>()) {
    kinds_.names = opts.knownKinds;
  }

  bool next(Frame& f) override {
    if (done_) return false;
    read(f);
    done_ = true;
    ++frames_;
    return true;
  }
  bool skip() override {
    Frame scratch;
    return next(scratch);
  }
  const Kinds& kinds() const override { return kinds_; }

 private:
  int kindOf(const std::string& name) {
    const int k = kinds_.index(name);
    if (k < 0) throw ReadError(path_, 1, 0, Kinds::tooMany());
    return k;
  }

  void read(Frame& f) {
    // What the snapshot reader says on the way (its format, defects) is the
    // analyzer's; here only its fault counts, as the one frame's.
    NullConsole quiet;
    md::RunRecord& r = *run_;
    try {
      md::readSnapshot(md::SnapshotPart::Whole, r, path_, quiet);
    } catch (ReadError& e) {
      e.frame = 1;
      throw;
    }

    // The cell as the analyzer measures it: cosines within 0.001 of zero
    // make an orthogonal box.
    const bool oblique = std::fabs(r.CELL(4)) > 0.001 || std::fabs(r.CELL(5)) > 0.001 ||
                         std::fabs(r.CELL(6)) > 0.001;
    try {
      f.cell = oblique ? lattice::cellFromCosines(r.CELL(1), r.CELL(2), r.CELL(3), r.CELL(4),
                                                  r.CELL(5), r.CELL(6))
                       : lattice::cellFromCosines(r.CELL(1), r.CELL(2), r.CELL(3), 0.0, 0.0, 0.0);
    } catch (const std::invalid_argument& e) {
      throw ReadError(path_, 1, 0, std::string("the cell of the snapshot: ") + e.what());
    }
    f.timestep = -1;
    f.kind.clear();
    f.xyz.clear();
    // Atoms of the species' ranges, species by species; those the header
    // leaves outside every range belong to no species and are left out, as
    // the analyzer leaves them out.
    const auto& h = f.cell.h;
    for (int k = 1; k <= r.NSPEC; ++k) {
      const int first = r.ISPAN(1, k), last = r.ISPAN(2, k);
      if (last < first) continue;
      std::string name(trim(r.ELMT(k)));
      if (name.empty()) name = std::to_string(k);
      const auto kind = static_cast<std::uint16_t>(kindOf(name));
      for (int i = first; i <= last; ++i) {
        const double x = r.XYZ(1, i), y = r.XYZ(2, i), z = r.XYZ(3, i);
        f.kind.push_back(kind);
        f.xyz.push_back(x * h[0][0] + y * h[1][0] + z * h[2][0]);
        f.xyz.push_back(y * h[1][1] + z * h[2][1]);
        f.xyz.push_back(z * h[2][2]);
      }
    }
    if (f.kind.empty()) throw ReadError(path_, 1, 0, "the snapshot holds no atoms");
  }

  std::unique_ptr<md::RunRecord> run_;
  Kinds kinds_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<Reader> openSnapshot(const std::string& path, const OpenOptions& opts) {
  return std::make_unique<SnapshotReader>(path, opts);
}

}  // namespace korb::traj
