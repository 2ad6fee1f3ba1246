// Mean squared displacements over every time origin: what diffusion
// coefficients and the Einstein-Helfand conductivity are read from. For a
// series of N positions r(0) .. r(N-1) (unwrapped, equally spaced in time)
// and a lag m,
//   msd(m) = 1 / (N - m) sum over k = 0 .. N - m - 1 of |r(k + m) - r(k)|^2,
// every origin k taken. The plain double loop costs N^2; the same sums
// split as S1(m) - 2 S2(m), S2 the positions' autocorrelation by a fast
// Fourier transform, cost N log N and give the same values to rounding.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace korb::transport {

// The plain double loop over origins: the reference. `xyz` holds N
// positions, three each; lags 0 .. maxLag (< N).
std::vector<double> msdPlain(const double* xyz, int frames, int maxLag);

// The cross term of two series a and b (the collective displacements of
// two species, whose product gives the Onsager coefficients):
//   c(m) = 1 / (N - m) sum_k (a(k + m) - a(k)) . (b(k + m) - b(k)),
// by the plain double loop; c = msd when a = b.
std::vector<double> crossPlain(const double* a, const double* b, int frames, int maxLag);

// The transform's length for series of N: at least 2N (zero padding makes
// the correlation the plain one, not a circular one), even, and a product
// of 2, 3 and 5 only, where the transform is fast whatever N is.
int paddedLength(int frames);

// The FFT form for series of one length, reusing its transform plan and
// scratch from one series to the next (one per thread).
class MsdFft {
 public:
  explicit MsdFft(int frames);
  ~MsdFft();
  MsdFft(const MsdFft&) = delete;
  MsdFft& operator=(const MsdFft&) = delete;
  int frames() const { return frames_; }

  // What many series of this length add up to (a species' atoms): the sum
  // of their power spectra, whose one inverse transform is the sum of
  // their autocorrelations, and for positions the sum of their S1 terms.
  struct Sum {
    int maxLag = 0;
    std::vector<double> power;  // half spectrum
    std::vector<double> ends;   // S1 sums, lags 0 .. maxLag (used by positions only)
    Sum& operator+=(const Sum& o);
  };
  Sum sum(int maxLag) const;
  // One series of positions (three coordinates a frame, `stride` doubles
  // from one frame to the next) into `s`, for the MSD.
  void addPositions(const double* xyz, std::size_t stride, Sum& s);
  // One series of vectors (velocities, currents) into `s`, for their
  // autocorrelation.
  void addVectors(const double* v, std::size_t stride, Sum& s);
  // The sum's MSD, (S1 - 2 S2) / (N - m), and autocorrelation, S2 / (N - m),
  // at lags 0 .. maxLag: sums over the series, not means.
  std::vector<double> msdOf(const Sum& s);
  std::vector<double> correlationOf(const Sum& s);

  // msd(0 .. maxLag) of one series (N positions, three each) added into
  // `sum` (sized maxLag + 1).
  void add(const double* xyz, int maxLag, double* sum);
  // The cross term of a and b (see crossPlain) added into `sum`, the same
  // way: the two correlations a(k) . b(k + m) and b(k) . a(k + m) from one
  // product of the two transforms.
  void addCross(const double* a, const double* b, int maxLag, double* sum);

 private:
  struct Plan;
  void power(const double* v, std::size_t stride, bool relative, Sum& s);
  std::vector<double> inverse(const Sum& s);
  int frames_;
  std::unique_ptr<Plan> plan_;
};

}  // namespace korb::transport
