// The mean squared displacement over every origin: the FFT form against
// the plain double loop, and against closed forms.
#include "transport/msd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace korb::transport {
namespace {

// A random walk of `frames` steps of Gaussian displacements (sigma per
// axis), starting far from the origin as unwrapped positions do.
std::vector<double> walk(int frames, double sigma, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, sigma);
  std::vector<double> xyz = {412.5, -37.25, 1093.0};
  for (int k = 1; k < frames; ++k)
    for (int c = 0; c < 3; ++c) xyz.push_back(xyz[3 * (k - 1) + c] + step(rng));
  return xyz;
}

// Equal to the plain loop within 1e-9 relative, for lengths whose
// transforms take different factorisations (primes, powers of two).
TEST(Msd, FftEqualsThePlainLoop) {
  for (const int frames : {2, 3, 17, 64, 97, 250, 1000}) {
    const std::vector<double> xyz = walk(frames, 0.7, static_cast<unsigned>(frames));
    const int maxLag = frames - 1;
    const std::vector<double> want = msdPlain(xyz.data(), frames, maxLag);
    std::vector<double> got(static_cast<std::size_t>(maxLag) + 1, 0.0);
    MsdFft fft(frames);
    fft.add(xyz.data(), maxLag, got.data());
    EXPECT_EQ(got[0], 0.0) << frames;
    for (int m = 1; m <= maxLag; ++m)
      ASSERT_NEAR(got[m], want[m], 1e-9 * want[m]) << frames << " lag " << m;
    // A second series into the same sums, with the same plan.
    fft.add(xyz.data(), maxLag, got.data());
    for (int m = 1; m <= maxLag; ++m) ASSERT_NEAR(got[m], 2 * want[m], 2e-9 * want[m]);
  }
}

// The cross term of two series against its plain loop, and of a series
// with itself the MSD.
TEST(Msd, CrossTermEqualsThePlainLoop) {
  for (const int frames : {5, 64, 151}) {
    const std::vector<double> a = walk(frames, 0.5, 11u + static_cast<unsigned>(frames));
    const std::vector<double> b = walk(frames, 0.9, 99u + static_cast<unsigned>(frames));
    const int maxLag = frames / 2;
    const std::vector<double> want = crossPlain(a.data(), b.data(), frames, maxLag);
    std::vector<double> got(static_cast<std::size_t>(maxLag) + 1, 0.0), self = got, msd = got;
    MsdFft fft(frames);
    fft.addCross(a.data(), b.data(), maxLag, got.data());
    fft.addCross(a.data(), a.data(), maxLag, self.data());
    fft.add(a.data(), maxLag, msd.data());
    double scale = 0;
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (int m = 1; m <= maxLag; ++m) {
      ASSERT_NEAR(got[m], want[m], 1e-9 * scale) << frames << " lag " << m;
      ASSERT_NEAR(self[m], msd[m], 1e-9 * msd[m]) << frames << " lag " << m;
    }
  }
}

// Many series summed into one spectrum (a species' atoms) give the sum of
// their plain loops, read from rows of positions and velocities (six
// numbers a frame); the velocities' autocorrelation likewise. Lengths whose
// doubled size is not a product of 2, 3 and 5 are padded to one that is.
TEST(Msd, SummedSeriesEqualTheirPlainLoops) {
  for (const auto& [frames, padded] :
       {std::pair{7, 16}, std::pair{97, 200}, std::pair{1000, 2000}, std::pair{50021, 101250}})
    EXPECT_EQ(paddedLength(frames), padded) << frames;
  for (const int frames : {5, 97, 300}) {
    const int maxLag = frames - 1, series = 4;
    std::vector<double> wantMsd(frames, 0.0), wantVacf(frames, 0.0);
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < series; ++i) {
      const std::vector<double> r = walk(frames, 0.4, 7u * frames + i);
      const std::vector<double> v = walk(frames, 1.3, 5u * frames + i);
      const std::vector<double> plain = msdPlain(r.data(), frames, maxLag);
      std::vector<double> row;
      for (int k = 0; k < frames; ++k) {
        row.insert(row.end(), r.begin() + 3 * k, r.begin() + 3 * k + 3);
        row.insert(row.end(), v.begin() + 3 * k, v.begin() + 3 * k + 3);
      }
      rows.push_back(row);
      for (int m = 0; m <= maxLag; ++m) {
        wantMsd[m] += plain[m];
        double c = 0;
        for (int k = 0; k + m < frames; ++k)
          for (int a = 0; a < 3; ++a) c += v[3 * k + a] * v[3 * (k + m) + a];
        wantVacf[m] += c / (frames - m);
      }
    }
    MsdFft fft(frames);
    MsdFft::Sum msd = fft.sum(maxLag), vacf = fft.sum(maxLag), other = fft.sum(maxLag);
    // Two partial sums added, as threads' are.
    for (int i = 0; i < series; ++i) {
      fft.addPositions(rows[i].data(), 6, i % 2 ? msd : other);
      fft.addVectors(rows[i].data() + 3, 6, vacf);
    }
    msd += other;
    const std::vector<double> gotMsd = fft.msdOf(msd), gotVacf = fft.correlationOf(vacf);
    double scale = 0;
    for (double c : wantVacf) scale = std::max(scale, std::fabs(c));
    for (int m = 0; m <= maxLag; ++m) {
      ASSERT_NEAR(gotMsd[m], wantMsd[m], 1e-9 * wantMsd[m] + 1e-12) << frames << " lag " << m;
      ASSERT_NEAR(gotVacf[m], wantVacf[m], 1e-9 * scale) << frames << " lag " << m;
    }
  }
}

// Ballistic motion: |v|^2 m^2 exactly; standing still: 0.
TEST(Msd, BallisticAndStationary) {
  const int frames = 200;
  std::vector<double> moving, still;
  for (int k = 0; k < frames; ++k) {
    moving.insert(moving.end(), {3.0 + 0.5 * k, -1.0 - 0.25 * k, 7.0 + 0.125 * k});
    still.insert(still.end(), {3.0, -1.0, 7.0});
  }
  std::vector<double> a(frames, 0.0), b(frames, 0.0);
  MsdFft fft(frames);
  fft.add(moving.data(), frames - 1, a.data());
  fft.add(still.data(), frames - 1, b.data());
  const double v2 = 0.25 + 0.0625 + 0.015625;
  for (int m = 0; m < frames; ++m) {
    EXPECT_NEAR(a[m], v2 * m * m, 1e-9 * (1 + v2 * m * m)) << m;
    EXPECT_NEAR(b[m], 0.0, 1e-12) << m;
  }
}

// Random walks of known D: MSD = 6 D t, here 3 sigma^2 per step, within
// the statistical error of many walks (mean over 400 walks of 500 steps:
// the relative spread at lag m is about sqrt(4 m / (3 * 400 * 500))).
TEST(Msd, RandomWalksDiffuseAsTheyShould) {
  const int frames = 500, walks = 400, maxLag = 50;
  const double sigma = 0.3;
  std::vector<double> sum(maxLag + 1, 0.0);
  MsdFft fft(frames);
  for (int w = 0; w < walks; ++w) {
    const std::vector<double> xyz = walk(frames, sigma, 1000u + static_cast<unsigned>(w));
    fft.add(xyz.data(), maxLag, sum.data());
  }
  for (int m = 1; m <= maxLag; ++m) {
    const double want = 3 * sigma * sigma * m;
    const double spread = want * std::sqrt(4.0 * m / (3.0 * walks * frames));
    EXPECT_NEAR(sum[m] / walks, want, 5 * spread) << m;
  }
}

}  // namespace
}  // namespace korb::transport
