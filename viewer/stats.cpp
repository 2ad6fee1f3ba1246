#include "viewer/stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/growing_table.h"
#include "base/team.h"
#include "base/text.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

// The naive error of the mean of the m = n / b means of consecutive blocks
// of b values (a remainder of fewer than b values at the end is left out),
// from the m block sums of the values' deviations from the first value (so
// a quantity that does not change, the cell of a constant-volume run, gives
// exactly zero, not the rounding noise of its magnitude).
double levelErrorOfSums(const double* sums, long n, long b, long& m) {
  m = n / b;
  if (m < 2) return 0;
  double total = 0;
  for (long j = 0; j < m; ++j) total += sums[j];
  const double mean = total / static_cast<double>(m * b);
  double var = 0;
  for (long j = 0; j < m; ++j) {
    const double d = sums[j] / static_cast<double>(b) - mean;
    var += d * d;
  }
  var /= static_cast<double>(m);
  return std::sqrt(var / static_cast<double>(m - 1));
}

// Blocking over the deviations d[0..n-1] of a column from its first
// value (overwritten: they become the block sums). Each level's block sums
// are made from the level below by adding pairs, so every value is read
// once per level's worth of work halved.
double blocking(double* sums, long n, int* blockSize, bool* noPlateau) {
  double best = 0, previous = 0;
  long previousBlocks = 0;
  int bestSize = 1;
  bool rising = false;
  long lastSize = 1;
  for (long b = 1; n / b >= kMinBlocks || b == 1; b *= 2) {
    if (b > 1) {
      // Blocks of b from pairs of blocks of b / 2; a block left over at the
      // end goes, as the values past the last whole block always did.
      const long m = n / b;
      for (long j = 0; j < m; ++j) sums[j] = sums[2 * j] + sums[2 * j + 1];
    }
    long m = 0;
    const double e = levelErrorOfSums(sums, n, b, m);
    if (b > 1) {
      // The estimate from m blocks is uncertain by about e / sqrt(2 (m - 1)).
      const double spread = previous / std::sqrt(2.0 * static_cast<double>(previousBlocks - 1));
      rising = e > previous + spread;
    }
    if (e > best) {
      best = e;
      bestSize = static_cast<int>(b);
    }
    previous = e;
    previousBlocks = m;
    lastSize = b;
    if (m < 2) break;
  }
  if (blockSize) *blockSize = bestSize;
  // Still rising at the top: the last doubling raised the estimate beyond
  // its uncertainty and gave the largest of all (a last level that only
  // wobbles below an earlier maximum has found the plateau).
  if (noPlateau) *noPlateau = rising && bestSize == static_cast<int>(lastSize);
  return best;
}

// The column as deviations from its first value: the figures below are
// formed from them, and the blocking turns them into its block sums.
void deviations(const double* x, long stride, long n, double* d) {
  if (n > 0) {
    const double x0 = x[0];
    for (long k = 0; k < n; ++k) d[k] = x[k * stride] - x0;
  }
}

SeriesStats statsWith(const double* t, const double* y, long ystride, long n, double* d) {
  SeriesStats s;
  s.n = n;
  if (n < 1) return s;
  // Deviations from the first value, as in levelErrorOfSums.
  deviations(y, ystride, n, d);
  const double y0 = y[0];
  double my = 0, mt = 0;
  for (long k = 0; k < n; ++k) {
    my += d[k];
    mt += t[k];
  }
  my /= static_cast<double>(n);
  mt /= static_cast<double>(n);
  double syy = 0, stt = 0, sty = 0;
  for (long k = 0; k < n; ++k) {
    const double dy = d[k] - my, dt = t[k] - mt;
    syy += dy * dy;
    stt += dt * dt;
    sty += dt * dy;
  }
  s.mean = y0 + my;
  s.sd = n > 1 ? std::sqrt(syy / static_cast<double>(n - 1)) : 0;
  // The change the fitted line makes over the records shown.
  s.drift = stt > 0 ? sty / stt * (t[n - 1] - t[0]) : 0;
  s.error = blocking(d, n, &s.blockSize, &s.noPlateau);
  return s;
}

// Room for the deviations of one column, reused from one column to the
// next and, for a long history, on 2 MB pages: a fresh buffer of a million
// values on small pages costs more in page faults than the sums.
using Scratch = Growing<double, 1, md::LHIST>;

SeriesStats statsOf(const Viewer& w, int c, Scratch& scratch) {
  long s1, s2;
  plotRange(w, s1, s2);
  scratch.hold(s2 - s1 + 1);
  return statsWith(w.hist->HTIME.at(s1), &w.hist->HSEL(c, s1), 1, s2 - s1 + 1, scratch.data());
}

SeriesStats statsOf(const Viewer& w, int c) {
  Scratch scratch;
  return statsOf(w, c, scratch);
}

// "%.6g" in a field of `w`: the quantities span pressures of 0.3 GPa to
// fields of 1e9 V/m, so no one fixed-point layout fits them all.
std::string num(double v, int w) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.6g", w, v);
  return buf;
}

std::string trimmed(const std::string& s) {
  return std::string(trim(s));
}

}  // namespace

double blockingError(const double* x, long n, int* blockSize, bool* noPlateau) {
  std::vector<double> d(static_cast<std::size_t>(std::max(n, 0L)));
  deviations(x, 1, n, d.data());
  return blocking(d.data(), n, blockSize, noPlateau);
}

SeriesStats seriesStats(const double* t, const double* y, long ystride, long n) {
  std::vector<double> d(static_cast<std::size_t>(std::max(n, 0L)));
  return statsWith(t, y, ystride, n, d.data());
}

std::vector<std::string> statisticsRecords(const Viewer& w) {
  std::vector<std::string> out;
  const int nsel = std::clamp(w.run.NSEL, 0, 8);
  if (nsel < 1) return out;
  long s1, s2;
  plotRange(w, s1, s2);
  out.push_back(" Statistics of records " + std::to_string(s1) + " - " + std::to_string(s2) +
                " (error of the mean by block averaging; drift = slope x time span)");
  out.push_back("  name            mean          s.d.   error(mean)         drift  unit");
  // The quantities are independent: half of them on a second thread.
  std::array<SeriesStats, 8> all;
  team::run(2, [&](int t) {
    Scratch scratch;
    for (int c = 1 + t; c <= nsel; c += 2)
      all[static_cast<std::size_t>(c - 1)] = statsOf(w, c, scratch);
  });
  bool flagged = false;
  for (int c = 1; c <= nsel; ++c) {
    const SeriesStats& s = all[static_cast<std::size_t>(c - 1)];
    std::string line(" ");
    line.append(fixedText(w.v.SLABEL(c), 7))
        .append(num(s.mean, 14))
        .append(num(s.sd, 14))
        .append(num(s.error, 14))
        .append(s.noPlateau ? "*" : " ")
        .append(num(s.drift, 13))
        .append("  ")
        .append(trimmed(w.v.SUNIT(c)));
    flagged = flagged || s.noPlateau;
    out.push_back(line);
  }
  if (flagged)
    out.push_back(
        " * still rising at the largest blocks: the records are correlated longer;"
        " the error may be larger");
  return out;
}

std::vector<std::string> statisticsLines(const Viewer& w, int c) {
  const SeriesStats s = statsOf(w, c);
  const std::string unit = trimmed(w.v.SUNIT(c));
  char buf[3][96];
  std::snprintf(buf[0], sizeof buf[0], "%s %.6g +- %.2g%s", trimmed(w.v.SLABEL(c)).c_str(), s.mean,
                s.error, s.noPlateau ? "*" : "");
  std::snprintf(buf[1], sizeof buf[1], "s.d. %.4g", s.sd);
  std::snprintf(buf[2], sizeof buf[2], "drift %.3g %s", s.drift, unit.c_str());
  return {buf[0], buf[1], buf[2]};
}

}  // namespace korb::viewer
