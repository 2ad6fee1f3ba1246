#include "shell/first_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korb::shell {

// Why the search looks the way it does.
//
// The tables have rows of 0.001 nm. One snapshot of a thousand ions puts
// some thirty pairs into a row at the top of a K-Cl peak and fewer than ten
// into a row at its minimum, so neighbouring rows scatter by 20 to 35 per
// cent: the highest raw row can lie 0.01 nm away from the peak, and a raw
// walk would take the first dip of noise for the minimum. The search
// therefore runs on g(r) smoothed with a Gaussian:
//  - sigma 0.005 nm for the peak (about 18 rows' worth of counts, a few per
//    cent of noise at a peak; it lowers the height of a peak 0.05 nm wide by
//    only some 4 per cent and barely moves it);
//  - sigma 0.010 nm for the minimum, which is broad and shallow and holds few
//    counts: there the wider kernel costs nothing in position and halves the
//    noise again.
// A peak is "clear" when the smoothed curve climbs to at least 1.2 and then
// falls by a fifth of that height before it climbs higher: the noise of an
// ideal-gas-like curve around 1 (a few per cent after smoothing) never does
// that, a real first shell always does. Fewer than ten pairs counted up to
// the shell are no shell at all, whatever the curve looks like.
// The minimum is the lowest point of the smoothed curve after the peak,
// confirmed once the curve rises again by 0.1 (or a tenth of the depth from
// the peak, when that is more), which is well above the smoothed noise; a
// flat run at the lowest value (the empty gap between the shells of a
// crystal) gives its middle. The coordination number is read from the raw
// running sum at that row: the sum is smooth already, and it is the value
// the RCN table shows there.

namespace {

constexpr int kMaxHalf = 400;  // rows of a kernel side (sigma up to 100 rows)

struct Kernel {
  int half = 0;
  double w[kMaxHalf + 1] = {};
};

void makeKernel(Kernel& k, double sigmaRows) {
  if (!(sigmaRows > 0)) {
    k.half = 0;
    k.w[0] = 1;
    return;
  }
  k.half = std::min(kMaxHalf, static_cast<int>(std::ceil(4 * sigmaRows)));
  for (int j = 0; j <= k.half; ++j) k.w[j] = std::exp(-0.5 * (j / sigmaRows) * (j / sigmaRows));
}

double smooth(const double* y, int n, int k, const Kernel& ker) {
  double sum = 0, weight = 0;
  const int lo = std::max(0, k - ker.half), hi = std::min(n - 1, k + ker.half);
  for (int j = lo; j <= hi; ++j) {
    const double w = ker.w[std::abs(j - k)];
    sum += w * y[j];
    weight += w;
  }
  return weight > 0 ? sum / weight : 0;
}

// The smoothed g of row k and its counting variance: a row of n pairs
// holds g with a relative error of 1 / sqrt(n).
struct Point {
  double g = 0, var = 0;
};

Point smoothPoint(const ShellRows& rows, int k, const Kernel& ker) {
  double sum = 0, weight = 0, var = 0;
  const int lo = std::max(0, k - ker.half), hi = std::min(rows.n - 1, k + ker.half);
  for (int j = lo; j <= hi; ++j) {
    const double w = ker.w[std::abs(j - k)];
    sum += w * rows.g[j];
    weight += w;
    if (rows.counts[j] > 0) var += w * w * rows.g[j] * rows.g[j] / rows.counts[j];
  }
  if (!(weight > 0)) return {};
  return {sum / weight, var / (weight * weight)};
}

// A change from a to b that the counting noise of both cannot make.
bool beyondNoise(const Point& a, const Point& b, double change, double sigmas) {
  return change > sigmas * std::sqrt(a.var + b.var);
}

// The vertex of the least-squares parabola through the raw rows around a
// minimum row: the smoothed curve is flat there, so its lowest row wanders
// with the noise while a parabola over the whole trough does not. The row
// itself when the rows do not make an upward parabola with its vertex
// inside them.
int troughVertex(const ShellRows& rows, int at, int half) {
  const int lo = std::max(0, at - half), hi = std::min(rows.n - 1, at + half);
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (int j = lo; j <= hi; ++j) {
    const double x = j - at, y = rows.g[j];
    s0 += 1, s1 += x, s2 += x * x, s3 += x * x * x, s4 += x * x * x * x;
    t0 += y, t1 += x * y, t2 += x * x * y;
  }
  // Normal equations of y = c0 + c1 x + c2 x^2, by Cramer's rule.
  const auto det3 = [](double a, double b, double c, double d, double e, double f, double g,
                       double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  };
  const double d = det3(s0, s1, s2, s1, s2, s3, s2, s3, s4);
  if (!(std::fabs(d) > 0)) return at;
  const double c1 = det3(s0, t0, s2, s1, t1, s3, s2, t2, s4) / d;
  const double c2 = det3(s0, s1, t0, s1, s2, t1, s2, s3, t2) / d;
  if (!(c2 > 0)) return at;
  const double vertex = -c1 / (2 * c2);
  if (!(vertex > lo - at && vertex < hi - at)) return at;
  return at + static_cast<int>(std::lround(vertex));
}

}  // namespace

double smoothedAt(const double* y, int n, int k, double sigmaRows) {
  Kernel ker;
  makeKernel(ker, sigmaRows);
  return smooth(y, n, k, ker);
}

ShellResult firstShell(const ShellRows& rows, const ShellSearch& how) {
  ShellResult out;
  const int n = rows.n;
  if (n < 3) return out;
  int first = -1;
  for (int k = 0; k < n; ++k)
    if (rows.counts[k] > 0) {
      first = k;
      break;
    }
  if (first < 0) return out;
  out.kind = ShellResult::NoPeak;

  const double step = (rows.r[n - 1] - rows.r[0]) / (n - 1);
  if (!(step > 0)) return out;
  Kernel peakKernel, minKernel;
  makeKernel(peakKernel, how.sigmaPeakNm / step);
  makeKernel(minKernel, how.sigmaMinNm / step);

  // The first clear peak: the running maximum, taken once the curve has
  // fallen far enough below it, farther than its counting noise.
  Point top{-1, 0};
  int iM = -1;
  bool peak = false;
  for (int k = std::max(0, first - peakKernel.half); k < n; ++k) {
    const Point s = smoothPoint(rows, k, peakKernel);
    if (s.g > top.g) {
      top = s;
      iM = k;
    } else if (top.g >= how.minPeak && s.g < top.g * (1 - how.peakFall) &&
               beyondNoise(top, s, top.g - s.g, how.sigmas)) {
      peak = true;
      break;
    }
  }
  if (!peak) return out;

  // The first minimum after it, confirmed by a rise beyond the noise; a
  // flat run at the lowest value gives its middle.
  Point low;
  int lo = -1, hi = -1;
  bool minimum = false;
  for (int k = iM; k < n; ++k) {
    const Point s = smoothPoint(rows, k, minKernel);
    if (lo < 0 || s.g < low.g) {
      low = s;
      lo = hi = k;
    } else if (s.g == low.g && hi == k - 1) {
      hi = k;
    } else if (s.g > low.g + std::max(how.minRise, how.minRiseFraction * (top.g - low.g)) &&
               beyondNoise(low, s, s.g - low.g, how.sigmas)) {
      minimum = true;
      break;
    }
  }
  int iMin = n - 1;
  if (minimum) {
    iMin = (lo + hi) / 2;
    if (lo == hi)
      iMin = troughVertex(rows, iMin, static_cast<int>(std::lround(how.troughNm / step)));
  }
  double pairs = 0;
  for (int k = first; k <= iMin; ++k) pairs += rows.counts[k];
  if (pairs < how.minPairs) return out;

  out.kind = minimum ? ShellResult::Found : ShellResult::NoMinimum;
  out.rPeak = rows.r[iM];
  out.gPeak = top.g;
  if (minimum) {
    out.rMin = rows.r[iMin];
    out.gMin = smooth(rows.g, n, iMin, minKernel);
    out.cnMin = rows.cn[iMin];
  }
  return out;
}

}  // namespace korb::shell
