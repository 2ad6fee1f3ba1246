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

// Keeps what the snapshot reader writes, so that its complaint can become
// the reason of a ReadError.
class KeptConsole final : public Console {
 public:
  void write(std::string_view record) override { records.emplace_back(record); }
  void prompt(std::string_view record) override { records.emplace_back(record); }
  std::string readLine() override { return {}; }
  void pause(std::string_view) override {}
  std::vector<std::string> records;
};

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
  // The snapshot reader's message "<file>, line N: reason" (its first
  // record naming the file) as a ReadError.
  [[noreturn]] void refuse(const KeptConsole& con) const {
    const std::string prefix = " " + path_;
    for (std::size_t i = 0; i < con.records.size(); ++i) {
      const std::string& r = con.records[i];
      if (r.compare(0, prefix.size(), prefix) != 0) continue;
      std::string_view rest = std::string_view(r).substr(prefix.size());
      long long line = 0;
      if (rest.starts_with(", line ")) {
        rest.remove_prefix(7);
        const std::size_t colon = rest.find(':');
        std::int64_t v = 0;
        if (colon != std::string_view::npos && parseInteger(rest.substr(0, colon), v)) line = v;
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon);
      }
      if (rest.starts_with(":")) rest.remove_prefix(1);
      std::string reason(trim(rest));
      if (i + 1 < con.records.size() && con.records[i + 1].starts_with("   \""))
        reason += " (" + std::string(trim(con.records[i + 1])) + ")";
      throw ReadError(path_, 1, line, reason);
    }
    std::string all;
    for (const std::string& r : con.records)
      if (!trim(r).empty()) {
        if (!all.empty()) all += ' ';
        all += trim(r);
      }
    throw ReadError(path_, 1, 0, all.empty() ? "not a readable snapshot" : all);
  }

  int kindOf(const std::string& name) {
    const int k = kinds_.index(name);
    if (k < 0) throw ReadError(path_, 1, 0, Kinds::tooMany());
    return k;
  }

  void read(Frame& f) {
    KeptConsole con;
    md::RunRecord& r = *run_;
    bool ok = false;
    try {
      ok = md::readSnapshot(md::SnapshotPart::Whole, r, path_, con);
    } catch (const Stop& stop) {
      throw ReadError(path_, 1, 0, stop.message);
    }
    if (!ok) refuse(con);

    // The cell as the analyzer measures it: cosines within 0.001 of zero
    // make an orthogonal box.
    const bool oblique = std::fabs(r.CELL(4)) > 0.001 || std::fabs(r.CELL(5)) > 0.001 ||
                         std::fabs(r.CELL(6)) > 0.001;
    try {
      f.cell = oblique ? cellFromCosines(r.CELL(1), r.CELL(2), r.CELL(3), r.CELL(4), r.CELL(5),
                                         r.CELL(6))
                       : cellFromCosines(r.CELL(1), r.CELL(2), r.CELL(3), 0.0, 0.0, 0.0);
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
