// The analyzer's settings: its name and date for the table headers, the
// radius grid of the histograms, and the pair-list file of the command line.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "analyzer/limits.h"
#include "base/fixed_array.h"

namespace korb::analyzer {

// The radius of box k in nm, k = 0 .. LTB - 1: box k lies at 0.01 k length
// units, the product going through single precision exactly as the
// histogram files were written with. The same for every run: one table in
// the program's read-only data, made by the compiler, rather than 80 KB of
// every program state filled (20 fresh pages) at start.
class BoxRadii {
 public:
  double operator()(long k) const { return kTable[slot(k)]; }
  const double* data() const { return kTable.data(); }
  // Pointer to radius k, for routines that take a run of them.
  const double* at(long k) const { return kTable.data() + slot(k); }

 private:
  static std::size_t slot(long k) { return checkedSlot(k, 0, LTB - 1); }
  static constexpr std::array<double, LTB> kTable = [] {
    std::array<double, LTB> t{};
    for (int k = 0; k < LTB; ++k) {
      const float r = static_cast<float>(static_cast<double>(10 * k) * 0.001);
      t[static_cast<std::size_t>(k)] = static_cast<double>(r) * 0.1;
    }
    return t;
  }();
};

struct Settings {
  std::string PROGNAME;  // 10 characters
  std::string PROGDATE;  // 10 characters
  int NRPT = 0;          // default number of histogram boxes in use
  int IAUTO = 0;         // 1: pair choice from the pair-list file
  std::string PLNAME;    // pair-list file, whole (padded to 50 when shorter)
  BoxRadii RBOX;         // radius of box k in nm
  double DRBOX = 0;      // box width in the cell's length unit
};

}  // namespace korb::analyzer
