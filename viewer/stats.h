// Statistics of a plotted history: mean, standard deviation, drift and the
// statistical error of the mean, which the samples of an MD run, correlated
// from record to record, do not give by the textbook formula.
#pragma once

#include <string>
#include <vector>

namespace korb::viewer {

struct Viewer;

struct SeriesStats {
  long n = 0;
  double mean = 0;
  double sd = 0;     // sample standard deviation (n - 1)
  double drift = 0;  // least-squares slope times the time span
  double error = 0;  // error of the mean by block averaging
  // The blocking estimates still rose at the largest blocks used: the
  // records are correlated over more than those blocks, and the error may
  // be larger than shown.
  bool noPlateau = false;
  int blockSize = 1;  // records per block of the estimate taken
};

// Blocks of the error estimate: the largest blocks used still leave this
// many of them.
inline constexpr long kMinBlocks = 8;

// Statistics of y(k * ystride) at times t(k), k = 0..n-1.
SeriesStats seriesStats(const double* t, const double* y, long ystride, long n);

// The error of the mean of x(0..n-1) by blocking (Flyvbjerg and Petersen):
// the naive error sqrt(var / (m - 1)) of the m block means, for blocks of
// 1, 2, 4, ... records while at least kMinBlocks blocks remain; the largest
// of these is taken. Sets *blockSize to the block size it came from and
// *noPlateau when the last doubling still raised the estimate by more than
// its own statistical uncertainty.
double blockingError(const double* x, long n, int* blockSize = nullptr, bool* noPlateau = nullptr);

// Statistics of every plotted quantity over the plotted records, one
// record per quantity under a heading, for the main text window.
std::vector<std::string> statisticsRecords(const Viewer& w);

// Short lines for the History window (per quantity c: the mean with its
// error, the s.d., the drift with the unit).
std::vector<std::string> statisticsLines(const Viewer& w, int c);

}  // namespace korb::viewer
