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
  // Radii are those of rows, in the rows' own unit; g of the smoothed curve
  // the search ran on.
  double rPeak = 0, gPeak = 0;
  double rMin = 0, gMin = 0;
  double cnMin = 0;  // running coordination number at rMin (raw table)
};

// One entry's evaluated rows k = 0..n-1, as the tables hold them.
struct ShellRows {
  const double* r = nullptr;       // radius of the row, evenly spaced, any unit
  const double* g = nullptr;       // g(r)
  const double* cn = nullptr;      // running coordination number
  const double* counts = nullptr;  // pairs counted in the row
  int n = 0;
  // The error of g of each row where the table knows one (from blocks of
  // frames: it holds what the counts alone do not, frames that are alike);
  // null, or a row's value not a number, where it does not.
  const double* err = nullptr;
};

// How the shell is searched (see first_shell.cpp for why these values).
// Every width is in rows, chosen from the table itself: none is a length.
struct ShellSearch {
  double minPeak = 1.2;      // a clear peak rises at least this high ...
  double peakFall = 0.2;     // ... and falls by this fraction of its height after it
  double minPairs = 10;      // fewer pairs counted up to the shell: no clear peak
  double sigmas = 3;         // a fall or rise must exceed its noise this often
  double peakNoise = 0.02;   // the smoothing sought: this relative noise at the peak ...
  double widthShare = 0.34;  // ... with a width of at most this share of the peak's own
};

// The first shell of one entry. The tables are only read: the smoothing is
// for the search alone.
ShellResult firstShell(const ShellRows& rows, const ShellSearch& how = {});

// Gaussian smoothing of row k of y[0..n-1] with a width of `sigmaRows` rows,
// cut at four widths and normalised over the rows that exist (so the ends
// are not pulled towards zero).
double smoothedAt(const double* y, int n, int k, double sigmaRows);

}  // namespace korb::shell
