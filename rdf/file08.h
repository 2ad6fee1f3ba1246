// The averaged result in the analyzer's own files: file08.dat (the summed
// histograms of the frames, counted by the analyzer's box rules: boxes of
// 0.01 Å, each unordered atom pair once in its minimum image, distances up
// to rmax), a file07.dat snapshot whose header gives species, counts and
// the cell, and a file05.dat control deck. korb-qel04's file08 command then
// shows the average in its graph windows and Display Menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "count/count.h"
#include "traj/frame.h"

namespace korb::rdf {

class File08Export {
 public:
  // Boxes 1..nrcut (0.01 Å each) are counted.
  File08Export(int nrcut, int threads);
  // One frame: positions grouped by species (Cartesian, Å) and its cell.
  void add(const count::Points& pts, const traj::Cell& cell);
  // The three texts (file08.dat, file07.dat, file05.dat), or false and why
  // the system does not fit the analyzer.
  bool texts(const std::vector<std::string>& species, const std::vector<long long>& atoms,
             std::string out[3], std::string* why) const;

 private:
  int nrcut_;
  int threads_;
  long long frames_ = 0;
  double volumeSum_ = 0;
  traj::Cell firstCell_;
  std::vector<double> firstFrac_;    // the first frame's positions, fractional
  std::vector<int> firstSpecies_;    // 1-based
  std::vector<std::int64_t> ihist_;  // [column][box 0..nrcut]
  int columns_ = 0;
  count::Counter counter_;
  count::Columns cols_;
  std::vector<double> frac_;
};

}  // namespace korb::rdf
