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

struct MsdFft::Plan {
  Eigen::FFT<double> fft;
  std::vector<double> series, other, back, square;
  std::vector<std::complex<double>> spectrum, otherSpectrum;
};

MsdFft::MsdFft(int frames) : frames_(frames), plan_(new Plan) {
  // Zero-padded to twice the length: the transform's correlation is then
  // the plain one, not a circular one.
  plan_->series.assign(2 * static_cast<std::size_t>(frames), 0.0);
  plan_->square.resize(static_cast<std::size_t>(frames));
}

MsdFft::~MsdFft() = default;

void MsdFft::add(const double* xyz, int maxLag, double* sum) {
  Plan& p = *plan_;
  const int n = frames_;
  // S2(m) = 1 / (N - m) sum_k r(k) . r(k + m), one coordinate at a time.
  std::vector<double> s2(static_cast<std::size_t>(maxLag) + 1, 0.0);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < n; ++k) p.series[static_cast<std::size_t>(k)] = xyz[3 * k + c] - xyz[c];
    std::fill(p.series.begin() + n, p.series.end(), 0.0);
    p.fft.fwd(p.spectrum, p.series);
    for (auto& z : p.spectrum) z = std::norm(z);
    p.fft.inv(p.back, p.spectrum);
    for (int m = 0; m <= maxLag; ++m)
      s2[static_cast<std::size_t>(m)] += p.back[static_cast<std::size_t>(m)];
  }
  // S1(m) = 1 / (N - m) sum_k (|r(k)|^2 + |r(k + m)|^2), by taking the two
  // ends off the running sum lag by lag.
  double q = 0;
  for (int k = 0; k < n; ++k) {
    const double x = xyz[3 * k] - xyz[0], y = xyz[3 * k + 1] - xyz[1], z = xyz[3 * k + 2] - xyz[2];
    p.square[static_cast<std::size_t>(k)] = x * x + y * y + z * z;
    q += 2 * p.square[static_cast<std::size_t>(k)];
  }
  // Lag 0 is no displacement at all: left at 0 rather than at the
  // rounding of two equal sums.
  for (int m = 1; m <= maxLag; ++m) {
    q -= p.square[static_cast<std::size_t>(m - 1)] + p.square[static_cast<std::size_t>(n - m)];
    const double count = n - m;
    sum[m] += (q - 2 * s2[static_cast<std::size_t>(m)]) / count;
  }
}

void MsdFft::addCross(const double* a, const double* b, int maxLag, double* sum) {
  Plan& p = *plan_;
  const int n = frames_;
  p.other.assign(2 * static_cast<std::size_t>(n), 0.0);
  // Both series relative to their first positions: the differences stay.
  // S2(m) = 1 / (N - m) sum_k (a(k) . b(k + m) + b(k) . a(k + m)).
  std::vector<double> s2(static_cast<std::size_t>(maxLag) + 1, 0.0);
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < n; ++k) {
      p.series[static_cast<std::size_t>(k)] = a[3 * k + c] - a[c];
      p.other[static_cast<std::size_t>(k)] = b[3 * k + c] - b[c];
    }
    std::fill(p.series.begin() + n, p.series.end(), 0.0);
    p.fft.fwd(p.spectrum, p.series);
    p.fft.fwd(p.otherSpectrum, p.other);
    for (std::size_t f = 0; f < p.spectrum.size(); ++f)
      p.spectrum[f] = 2.0 * std::real(std::conj(p.spectrum[f]) * p.otherSpectrum[f]);
    p.fft.inv(p.back, p.spectrum);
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
  for (int m = 1; m <= maxLag; ++m) {
    q -= p.square[static_cast<std::size_t>(m - 1)] + p.square[static_cast<std::size_t>(n - m)];
    sum[m] += (q - s2[static_cast<std::size_t>(m)]) / (n - m);
  }
}

}  // namespace korb::transport
