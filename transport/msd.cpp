/*
 * Computes mean squared displacements, cross terms and autocorrelations of equally spaced series,
 * by a plain double loop and by Fourier transform. For many series, sum() makes an empty
 * accumulator, addPositions() or addVectors() adds one series at a time, partial sums can be
 * joined with +=, and msdOf() or correlationOf() then needs a single inverse transform. add() and
 * addCross() handle one series or one pair in a single call. The MsdFft methods overwrite the
 * plan's shared scratch arrays, and lags have to stay below the number of frames.
 */
#include "transport/msd.h"

#include <unsupported/Eigen/FFT>

namespace korb::transport {

std::vector<double> msdPlain(const double* xyz, int frames, int maxLag) {
  std::vector<double> out(static_cast<std::size_t>(maxLag) + 1, 0.0);
  for (int m = 0; m <= maxLag; ++m) {
    double sum = 0;
    for (int k = 0; k + m < frames; ++k) {
      const double* a = xyz + 3 * k;
      const double* b = xyz + 3 * (k + m);
      const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
      sum += dx * dx + dy * dy + dz * dz;
    }
    out[static_cast<std::size_t>(m)] = sum / (frames - m);
  }
  return out;
}

std::vector<double> crossPlain(const double* a, const double* b, int frames, int maxLag) {
  // The loop starts at lag 1, so lag 0 keeps this 0: no displacement, no product.
  std::vector<double> out(static_cast<std::size_t>(maxLag) + 1, 0.0);
  for (int m = 1; m <= maxLag; ++m) {
    double sum = 0;
    for (int k = 0; k + m < frames; ++k)
      for (int c = 0; c < 3; ++c)
        sum += (a[3 * (k + m) + c] - a[3 * k + c]) * (b[3 * (k + m) + c] - b[3 * k + c]);
    out[static_cast<std::size_t>(m)] = sum / (frames - m);
  }
  return out;
}

// Tries odd parts 3^i 5^j and doubles each until it reaches 2N, keeping the smallest hit. For 13
// frames, least is 26: the powers of two give 32, then 15 * 2 gives 30, and 30 is returned.
// Starting at p3 * 2 keeps the result even.
int paddedLength(int frames) {
  const long long least = 2LL * std::max(frames, 1);
  long long best = 1LL << 62;
  for (long long p5 = 1; p5 < best; p5 *= 5)
    for (long long p3 = p5; p3 < best; p3 *= 3)
      for (long long n = p3 * 2; n < best; n *= 2)
        if (n >= least) {
          best = n;
          break;
        }
  return static_cast<int>(best);
}

struct MsdFft::Plan {
  Eigen::FFT<double> fft;
  int length = 0;
  std::vector<double> series, other, back, square;
  std::vector<std::complex<double>> spectrum, otherSpectrum;
};

MsdFft::MsdFft(int frames) : frames_(frames), plan_(new Plan) {
  // Real input then gives only length / 2 + 1 bins, the size that sum() allots to power.
  plan_->fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
  plan_->length = paddedLength(frames);
  // The padding stays zero: only the first N entries are ever written.
  plan_->series.assign(static_cast<std::size_t>(plan_->length), 0.0);
  plan_->square.resize(static_cast<std::size_t>(frames));
}

// Defined here, where Plan is complete, because unique_ptr needs the full type to delete it.
MsdFft::~MsdFft() = default;

MsdFft::Sum& MsdFft::Sum::operator+=(const Sum& o) {
  // The sizes are taken from the left side, so both sums must come from the same series length and
  // the same maxLag.
  for (std::size_t f = 0; f < power.size(); ++f) power[f] += o.power[f];
  for (std::size_t m = 0; m < ends.size(); ++m) ends[m] += o.ends[m];
  return *this;
}

MsdFft::Sum MsdFft::sum(int maxLag) const {
  Sum s;
  s.maxLag = maxLag;
  s.power.assign(static_cast<std::size_t>(plan_->length) / 2 + 1, 0.0);
  s.ends.assign(static_cast<std::size_t>(maxLag) + 1, 0.0);
  return s;
}

void MsdFft::power(const double* v, std::size_t stride, bool relative, Sum& s) {
  Plan& p = *plan_;
  const int n = frames_;
  for (int c = 0; c < 3; ++c) {
    // Positions relative to the first: every displacement stays as it is
    // and the sums stay small next to what they are subtracted from.
    const double origin = relative ? v[c] : 0.0;
    for (int k = 0; k < n; ++k) p.series[static_cast<std::size_t>(k)] = v[stride * k + c] - origin;
    // The zeros beyond frame N take part in the transform; they keep products from wrapping round
    // the end.
    p.fft.fwd(p.spectrum, p.series);
    for (std::size_t f = 0; f < s.power.size(); ++f) s.power[f] += std::norm(p.spectrum[f]);
  }
}

void MsdFft::addPositions(const double* xyz, std::size_t stride, Sum& s) {
  power(xyz, stride, true, s);
  // S1(m) = sum_k (|r(k)|^2 + |r(k + m)|^2) over the N - m origins, by
  // taking the two ends off the running sum lag by lag.
  Plan& p = *plan_;
  const int n = frames_;
  double q = 0;
  for (int k = 0; k < n; ++k) {
    const double* r = xyz + stride * k;
    const double x = r[0] - xyz[0], y = r[1] - xyz[1], z = r[2] - xyz[2];
    p.square[static_cast<std::size_t>(k)] = x * x + y * y + z * z;
    q += 2 * p.square[static_cast<std::size_t>(k)];
  }
  s.ends[0] += q;
  // With x = 0, 1, 2, 3 the squares are 0, 1, 4, 9 and q starts at 28. Lag 1 takes off 0 + 9,
  // leaving 19 = (0 + 1 + 4) + (1 + 4 + 9). S2(1) is 8, so msdOf() gets (19 - 16) / 3 = 1.
  for (int m = 1; m <= s.maxLag; ++m) {
    q -= p.square[static_cast<std::size_t>(m - 1)] + p.square[static_cast<std::size_t>(n - m)];
    s.ends[static_cast<std::size_t>(m)] += q;
  }
}

void MsdFft::addVectors(const double* v, std::size_t stride, Sum& s) {
  power(v, stride, false, s);
}

std::vector<double> MsdFft::inverse(const Sum& s) {
  Plan& p = *plan_;
  p.spectrum.resize(s.power.size());
  for (std::size_t f = 0; f < s.power.size(); ++f) p.spectrum[f] = s.power[f];
  // Eigen scales the inverse by 1 / length, so the result is directly the sum over k of v(k) . v(k
  // + m). Negative lags land at the far end of back and are not returned.
  p.fft.inv(p.back, p.spectrum, p.length);
  return {p.back.begin(), p.back.begin() + s.maxLag + 1};
}

std::vector<double> MsdFft::msdOf(const Sum& s) {
  std::vector<double> out = inverse(s);
  // Lag 0 is no displacement at all: 0 rather than the rounding of two
  // equal sums.
  out[0] = 0;
  for (int m = 1; m <= s.maxLag; ++m)
    out[static_cast<std::size_t>(m)] =
        (s.ends[static_cast<std::size_t>(m)] - 2 * out[static_cast<std::size_t>(m)]) /
        (frames_ - m);
  return out;
}

std::vector<double> MsdFft::correlationOf(const Sum& s) {
  std::vector<double> out = inverse(s);
  for (int m = 0; m <= s.maxLag; ++m) out[static_cast<std::size_t>(m)] /= frames_ - m;
  return out;
}

void MsdFft::add(const double* xyz, int maxLag, double* sum) {
  // The parameter sum hides the method of that name, hence this->.
  Sum s = this->sum(maxLag);
  addPositions(xyz, 3, s);
  const std::vector<double> msd = msdOf(s);
  for (int m = 0; m <= maxLag; ++m) sum[m] += msd[static_cast<std::size_t>(m)];
}

void MsdFft::addCross(const double* a, const double* b, int maxLag, double* sum) {
  Plan& p = *plan_;
  const int n = frames_;
  p.other.assign(static_cast<std::size_t>(p.length), 0.0);
  // Both series relative to their first positions: the differences stay.
  // S2(m) = 1 / (N - m) sum_k (a(k) . b(k + m) + b(k) . a(k + m)).
  std::vector<double> s2(static_cast<std::size_t>(maxLag) + 1, 0.0);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < n; ++k) {
      p.series[static_cast<std::size_t>(k)] = a[3 * k + c] - a[c];
      p.other[static_cast<std::size_t>(k)] = b[3 * k + c] - b[c];
    }
    p.fft.fwd(p.spectrum, p.series);
    p.fft.fwd(p.otherSpectrum, p.other);
    // The product alone gives one direction of the correlation; twice its real part adds the
    // mirrored one, which S2 needs.
    for (std::size_t f = 0; f < p.spectrum.size(); ++f)
      p.spectrum[f] = 2.0 * std::real(std::conj(p.spectrum[f]) * p.otherSpectrum[f]);
    p.fft.inv(p.back, p.spectrum, p.length);
    for (int m = 0; m <= maxLag; ++m)
      s2[static_cast<std::size_t>(m)] += p.back[static_cast<std::size_t>(m)];
  }
  // S1(m) = 1 / (N - m) sum_k (a(k) . b(k) + a(k + m) . b(k + m)).
  double q = 0;
  for (int k = 0; k < n; ++k) {
    double dot = 0;
    for (int c = 0; c < 3; ++c) dot += (a[3 * k + c] - a[c]) * (b[3 * k + c] - b[c]);
    p.square[static_cast<std::size_t>(k)] = dot;
    q += 2 * dot;
  }
  // Lag 0 is skipped, so sum[0] is left as the caller had it.
  for (int m = 1; m <= maxLag; ++m) {
    q -= p.square[static_cast<std::size_t>(m - 1)] + p.square[static_cast<std::size_t>(n - m)];
    sum[m] += (q - s2[static_cast<std::size_t>(m)]) / (n - m);
  }
}

}  // namespace korb::transport
