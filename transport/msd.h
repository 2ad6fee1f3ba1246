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

// The FFT form for series of one length, reusing its transform plan and
// scratch from one series to the next (one per thread).
class MsdFft {
 public:
  explicit MsdFft(int frames);
  ~MsdFft();
  MsdFft(const MsdFft&) = delete;
  MsdFft& operator=(const MsdFft&) = delete;
  // msd(0 .. maxLag) of one series (N positions, three each) added into
  // `sum` (sized maxLag + 1). Positions are taken relative to the first,
  // which leaves every displacement as it is and keeps the two sums small
  // next to what they are subtracted from.
  void add(const double* xyz, int maxLag, double* sum);
  // The cross term of a and b (see crossPlain) added into `sum`, the same
  // way: the two correlations a(k) . b(k + m) and b(k) . a(k + m) from one
  // product of the two transforms.
  void addCross(const double* a, const double* b, int maxLag, double* sum);

 private:
  struct Plan;
  int frames_;
  std::unique_ptr<Plan> plan_;
};

}  // namespace korb::transport
