// The first coordination shell of a pair: where g(r) has its first peak,
// where the first minimum after it lies, and how many neighbours the running
// coordination number has gathered there. What a user would otherwise read
// off the graph by eye, found the same way every time, by the analyzer's
// shell table and by korb-rdf alike.
#pragma once

namespace korb::shell {

struct ShellResult {
  enum Kind {
    NoPairs,    // nothing counted for the pair
    NoPeak,     // counts, but no peak that stands out of the noise
    NoMinimum,  // a peak, but g(r) does not rise again before the table ends
    Found,
  };
  Kind kind = NoPairs;
  double rPeak = 0, gPeak = 0;  // nm; g of the smoothed curve
  double rMin = 0, gMin = 0;    // nm; g of the smoothed curve
  double cnMin = 0;             // running coordination number at rMin (raw table)
};

// One entry's evaluated rows k = 0..n-1, as the tables hold them.
struct ShellRows {
  const double* r = nullptr;       // radius of the row, nm, evenly spaced
  const double* g = nullptr;       // g(r)
  const double* cn = nullptr;      // running coordination number
  const double* counts = nullptr;  // pairs counted in the row
  int n = 0;
};

// How the shell is searched (see shell.cpp for why these values).
struct ShellSearch {
  double sigmaPeakNm = 0.005;    // Gaussian smoothing for the peak search
  double sigmaMinNm = 0.010;     // wider smoothing for the shallow minimum
  double minPeak = 1.2;          // a clear peak rises at least this high ...
  double peakFall = 0.2;         // ... and falls by this fraction of its height after it
  double minRise = 0.1;          // a minimum is confirmed by a rise of at least this
  double minRiseFraction = 0.1;  // ... or this fraction of peak minus minimum
  double minPairs = 10;          // fewer pairs counted up to the shell: no clear peak
  double sigmas = 3;             // a fall or rise must exceed its counting noise this often
  double troughNm = 0.04;        // half width of the parabola laid through the trough
};

// The first shell of one entry. The tables are only read: the smoothing is
// for the search alone.
ShellResult firstShell(const ShellRows& rows, const ShellSearch& how = {});

// Gaussian smoothing of row k of y[0..n-1] with a width of `sigmaRows` rows,
// cut at four widths and normalised over the rows that exist (so the ends
// are not pulled towards zero).
double smoothedAt(const double* y, int n, int k, double sigmaRows);

}  // namespace korb::shell
