#include "md/mgf.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "md/read_fault.h"
#include "records/records.h"

namespace korb::md {
namespace {

struct Layouts {
  rec::Layout text40{"(A40)"};
  rec::Layout record3{"(5X,I10)"};
  rec::Layout box{"(14X,3F10.5)"};
  rec::Layout text10{"(A10)"};
  rec::Layout count{"(I10)"};
  rec::Layout atom{"(F11.6,1X,F11.6,1X,F11.6,4(1X,F5.2))"};
};

const Layouts& layouts() {
  static const Layouts l;
  return l;
}

// The largest file the format can hold, with room to spare: eight header
// records and LNI atom records, twice over. A larger file is not a
// MicroAVS file of ours; reading it whole would only fill memory.
constexpr std::size_t kMaxBytes = 2 * std::size_t{LNI + 16} * 82;

class MgfRead {
 public:
  MgfRead(const std::string& name, MgfPositions& t) : t_(t), in_(name) {}

  void run() {
    in_.open(kMaxBytes);
    records();
  }

 private:
  // Only the first three numbers of a record are used (the box, the
  // count, an atom's x, y, z); a last atom record that stops after z is
  // complete.
  void read(const std::string& what, const rec::Layout& layout,
            std::initializer_list<rec::In> targets) {
    in_.read(what, layout, targets, 3);
  }

  void records() {
    const Layouts& L = layouts();
    std::string text;
    read("record 1", L.text40, {rec::in(text)});
    read("record 2", L.text40, {rec::in(text)});
    int unused = 0;
    read("record 3", L.record3, {rec::in(unused)});
    read("the box record", L.box, {rec::in(t_.CELL.at(1), 3)});
    // The positions are divided by the box: an edge of nothing would make
    // them infinite and the histograms empty.
    in_.refuseUnusableCell(t_.CELL.at(1));
    for (int r = 5; r <= 7; ++r) read("record " + std::to_string(r), L.text10, {rec::in(text)});
    // The count is an integer in 10 columns wherever its digits stand:
    // blanks inside a numeric field are ignored.
    read("the atom count", L.count, {rec::in(t_.N)});
    if (t_.N < 0 || t_.N > LNI) {
      in_.refuse(std::to_string(t_.N) + " atom records; the position table holds 0 to " +
                 std::to_string(LNI) + " (LNI)");
    }
    for (int i = 1; i <= t_.N; ++i) {
      float xyz[3] = {}, more[4] = {};
      read("atom record " + std::to_string(i), L.atom, {rec::in(xyz, 3), rec::in(more, 4)});
      for (int c = 1; c <= 3; ++c) t_.XYZ(c, i) = static_cast<double>(xyz[c - 1]) / t_.CELL(c);
    }
  }

  MgfPositions& t_;
  RecordReader in_;
};

}  // namespace

void readMgf(const std::string& name, MgfPositions& into) {
  MgfRead(name, into).run();
}

void takeMgf(const MgfPositions& from, RunRecord& run) {
  for (int c = 1; c <= 3; ++c) run.CELL(c) = from.CELL(c);
  for (int i = 1; i <= from.N; ++i)
    for (int c = 1; c <= 3; ++c) run.XYZ(c, i) = from.XYZ(c, i);
}

}  // namespace korb::md
