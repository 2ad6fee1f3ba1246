#include "shell/first_shell.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace korb::shell {

// Why the search looks the way it does.
//
// The same search serves tables of very different grain: the analyzer's
// rows of 0.001 nm from one snapshot (some thirty pairs a row at the top of
// a K-Cl peak, so that neighbouring rows scatter by 20 to 35 per cent) and
// korb-rdf's bins of 0.05 A over a hundred frames (thousands of pairs a
// row, a per cent of noise), in any length unit (A, nm, reduced units), for
// peaks from the broad first shell of a melt to the narrow intramolecular
// peak of a water molecule (g = 40 within two bins). So no width is a
// length: each is counted in rows and chosen from the table.
//  - The peak is searched on g smoothed with a Gaussian of the least width
//    that brings its counting noise at the peak to 2 per cent, but never
//    wider than a third of the peak's own half width at half height (a
//    Gaussian of a third of a peak's width lowers it by some 5 per cent and
//    does not move it). Narrow peaks and well-counted tables are thus
//    searched as they stand; the noisy rows of one snapshot get the
//    smoothing their noise needs.
//  - A peak is "clear" when the curve climbs to at least 1.2 and then falls
//    by a fifth of that height, farther than its noise, before it climbs
//    higher: the noise of an ideal-gas-like curve around 1 never does that,
//    a real first shell always does. Fewer than ten pairs counted up to the
//    shell are no shell at all, whatever the curve looks like.
//  - The minimum is the lowest point of the same lightly smoothed curve
//    between the peak and the first rise after it that the noise cannot
//    make (three times the noise of both points: the counts' own, or the
//    error of g from blocks of frames where the table has one, which also
//    holds what makes frames alike). A fraction of the peak's height would
//    ask an intramolecular peak (g = 40) for a rise of 4 that the next
//    shell never makes.
//  - A trough that is empty (the gap after an intramolecular peak, the gap
//    between the shells of a crystal) gives its first empty row: the shell
//    ends there, and the coordination number is complete from there on.
//  - Where the bottom of the trough is flat within the noise over five rows
//    or more, the lowest point wanders with the noise: a parabola laid
//    through the raw rows of that flat bottom (and only those: a wider one
//    follows the trough's uneven flanks) gives its vertex instead.
// The coordination number is read from the raw running sum at the row
// found: the sum is smooth already, and it is the value the table shows.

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

// The smoothed g of row k and its variance: a row of n pairs holds g with
// a relative error of 1 / sqrt(n), or the table's own error where larger.
struct Point {
  double g = 0, var = 0;
};

double rowVariance(const ShellRows& rows, int j) {
  double v = rows.counts[j] > 0 ? rows.g[j] * rows.g[j] / rows.counts[j] : 0;
  if (rows.err && std::isfinite(rows.err[j])) v = std::max(v, rows.err[j] * rows.err[j]);
  return v;
}

Point smoothPoint(const ShellRows& rows, int k, const Kernel& ker) {
  double sum = 0, weight = 0, var = 0;
  const int lo = std::max(0, k - ker.half), hi = std::min(rows.n - 1, k + ker.half);
  for (int j = lo; j <= hi; ++j) {
    const double w = ker.w[std::abs(j - k)];
    sum += w * rows.g[j];
    weight += w;
    var += w * w * rowVariance(rows, j);
  }
  if (!(weight > 0)) return {};
  return {sum / weight, var / (weight * weight)};
}

// A change from a to b that the noise of both cannot make.
bool beyondNoise(const Point& a, const Point& b, double change, double sigmas) {
  return change > sigmas * std::sqrt(a.var + b.var);
}

// The vertex of the least-squares parabola through the raw rows lo..hi,
// rounded to a row; -1 when they do not make an upward parabola with its
// vertex among them.
int parabolaVertex(const ShellRows& rows, int lo, int hi) {
  const double at = 0.5 * (lo + hi);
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
  if (!(std::fabs(d) > 0)) return -1;
  const double c1 = det3(s0, t0, s2, s1, t1, s3, s2, t2, s4) / d;
  const double c2 = det3(s0, s1, t0, s1, s2, t1, s2, s3, t2) / d;
  if (!(c2 > 0)) return -1;
  const double vertex = at - c1 / (2 * c2);
  if (!(vertex >= lo && vertex <= hi)) return -1;
  return static_cast<int>(std::lround(vertex));
}

// The first clear peak of g smoothed with `ker`, searched from row `from`:
// the running maximum, taken once the curve has fallen far enough below
// it, farther than its noise.
struct Peak {
  bool found = false;
  int row = -1;
  Point top{-1, 0};
  double halfWidth = 0;  // rows from half height on the rising side to the top
};

Peak clearPeak(const ShellRows& rows, int from, const Kernel& ker, const ShellSearch& how) {
  Peak p;
  for (int k = from; k < rows.n; ++k) {
    const Point s = smoothPoint(rows, k, ker);
    if (s.g > p.top.g) {
      p.top = s;
      p.row = k;
    } else if (p.top.g >= how.minPeak && s.g < p.top.g * (1 - how.peakFall) &&
               beyondNoise(p.top, s, p.top.g - s.g, how.sigmas)) {
      p.found = true;
      break;
    }
  }
  if (!p.found) return p;
  // From the first row at half its height: noise on the rise can only make
  // the peak look wider, which allows more smoothing, never less.
  int k = from;
  while (k < p.row && smoothPoint(rows, k, ker).g < 0.5 * p.top.g) ++k;
  p.halfWidth = p.row - k + 0.5;
  return p;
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
  if (!(rows.r[n - 1] > rows.r[0])) return out;

  // The least smoothing that brings the peak's noise down to peakNoise,
  // within widthShare of the peak's own width; none where the rows are
  // counted well enough already.
  static constexpr double kWidths[] = {0, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96};
  Kernel ker, tried;
  Peak peak;
  double sigma = 0;
  for (const double width : kWidths) {
    makeKernel(tried, width);
    const Peak p = clearPeak(rows, std::max(0, first - tried.half), tried, how);
    if (p.found && peak.found && width > how.widthShare * p.halfWidth) break;
    if (!p.found) {
      if (peak.found) break;
      continue;
    }
    peak = p;
    ker = tried;
    sigma = width;
    if (std::sqrt(p.top.var) <= how.peakNoise * p.top.g) break;
  }
  if (!peak.found) return out;
  const int iM = peak.row;

  // The first minimum after it, confirmed by a rise beyond the noise. The
  // lowest of many noisy points lies lower than one: after m independent
  // points (rows a kernel's width apart) by some sqrt(2 ln m) of their
  // noise, which the rise must exceed as well, or a flat noisy tail would
  // end in a "minimum" of its own noise.
  const double independent = 2 * sigma + 1;
  auto looks = [&](int apart) { return std::sqrt(2 * std::log(1 + apart / independent)); };
  Point low;
  int lo = -1;
  bool minimum = false;
  for (int k = iM; k < n; ++k) {
    const Point s = smoothPoint(rows, k, ker);
    if (lo < 0 || s.g < low.g) {
      low = s;
      lo = k;
    } else if (beyondNoise(low, s, s.g - low.g, how.sigmas + looks(k - iM))) {
      minimum = true;
      break;
    }
  }
  int iMin = n - 1;
  if (minimum) {
    iMin = lo;
    if (rows.counts[lo] == 0) {
      // An empty trough: its first empty row.
      while (iMin - 1 > iM && rows.counts[iMin - 1] == 0) --iMin;
    } else {
      // The trough's bottom, flat within the noise: its rows on each side.
      const double band = how.sigmas * std::sqrt(2 * low.var);
      int a = lo, b = lo;
      while (a - 1 > iM && smoothPoint(rows, a - 1, ker).g <= low.g + band) --a;
      while (b + 1 < n && smoothPoint(rows, b + 1, ker).g <= low.g + band) ++b;
      if (b - a + 1 >= 5) {
        const int v = parabolaVertex(rows, a, b);
        if (v >= 0) iMin = v;
      }
    }
  }
  double pairs = 0;
  for (int k = first; k <= iMin; ++k) pairs += rows.counts[k];
  if (pairs < how.minPairs) return out;

  out.kind = minimum ? ShellResult::Found : ShellResult::NoMinimum;
  out.rPeak = rows.r[iM];
  out.gPeak = peak.top.g;
  if (minimum) {
    out.rMin = rows.r[iMin];
    out.gMin = smooth(rows.g, n, iMin, ker);
    out.cnMin = rows.cn[iMin];
  }
  return out;
}

}  // namespace korb::shell
