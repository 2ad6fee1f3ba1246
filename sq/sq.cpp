/*
 * Turns binned g(r) into structure factors and sets a computed curve beside a measured one. The q
 * grid comes first: the transform gives one row per pair on it, and the weights must be tabulated
 * on the same points before the rows are summed into a total. For two species the three partial
 * rows can be recombined into number and concentration functions instead. The reader of measured
 * curves enforces the ascending q that the comparison's interpolation relies on. No state is kept
 * between calls.
 */
#include "sq/sq.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "records/records.h"

namespace korb::sq {

std::vector<double> qGrid(double qmax, double dq) {
  // The 1e-9 saves a last point lost to rounding: 0.3 / 0.1 comes out just below 3 and would floor
  // to 2.
  const long long n = static_cast<long long>(std::floor(qmax / dq + 1e-9));
  std::vector<double> q;
  q.reserve(static_cast<std::size_t>(std::max(0LL, n)));
  // Starts at 1 because partials divides by q, and multiplies rather than adds dq so that rounding
  // errors do not pile up.
  for (long long j = 1; j <= n; ++j) q.push_back(static_cast<double>(j) * dq);
  return q;
}

double window(Window w, double r, double rmax) {
  if (w == Window::None) return 1.0;
  // The Lorch factor falls from 1 at r = 0 through 0.637 at rmax / 2 to 0 at rmax, which damps the
  // ripples of a sharp cut-off.
  const double x = std::numbers::pi * r / rmax;
  return x == 0 ? 1.0 : std::sin(x) / x;
}

// Rows come out in the order of `pairs`; a and b of a PartialG are not read here. A result meant
// for weightedTotal therefore needs its pairs in PairIndex order.
std::vector<std::vector<double>> partials(const std::vector<PartialG>& pairs, int bins, double dr,
                                          double rho, Window w, const std::vector<double>& q) {
  const std::size_t np = pairs.size(), nb = static_cast<std::size_t>(bins);
  const double rmax = bins * dr;
  // h_p(r_k) = 4 pi rho r_k (g - 1) W dr; the sum is then
  // sum_k h_p(r_k) sin(q r_k) / q.
  std::vector<double> r(nb), h(np * nb);
  for (std::size_t k = 0; k < nb; ++k) {
    r[k] = (static_cast<double>(k) + 0.5) * dr;
    // One r, not r^2: the other cancels against the r in sin(q r) / (q r).
    const double f = 4 * std::numbers::pi * rho * r[k] * window(w, r[k], rmax) * dr;
    // Each pair's bins lie together in h, so the sum below runs through contiguous memory.
    for (std::size_t p = 0; p < np; ++p) h[p * nb + k] = f * (pairs[p].g[k] - 1.0);
  }
  std::vector<std::vector<double>> s(np, std::vector<double>(q.size()));
  std::vector<double> sine(nb);
  for (std::size_t j = 0; j < q.size(); ++j) {
    for (std::size_t k = 0; k < nb; ++k) sine[k] = std::sin(q[j] * r[k]);
    for (std::size_t p = 0; p < np; ++p) {
      const double* hp = h.data() + p * nb;
      double sum = 0;
      for (std::size_t k = 0; k < nb; ++k) sum += hp[k] * sine[k];
      s[p][j] = 1.0 + sum / q[j];
    }
  }
  return s;
}

namespace {
double meanWeight(const std::vector<double>& c, const std::vector<double>& w) {
  double m = 0;
  for (std::size_t a = 0; a < c.size(); ++a) m += c[a] * w[a];
  return m;
}
}  // namespace

// The weights of all unordered pairs sum to 1: c = {0.5, 0.5} and w = {1, 3} give m = 2 and
// 0.0625, 0.375, 0.5625. The mean m must not be zero, which matters as neutron lengths can be
// negative.
double faberZimanWeight(const std::vector<double>& c, const std::vector<double>& w, int a, int b) {
  const double m = meanWeight(c, w);
  const double one = c[a] * c[b] * w[a] * w[b] / (m * m);
  return a == b ? one : 2 * one;
}

std::vector<double> weightedTotal(const std::vector<std::vector<double>>& s,
                                  const std::vector<double>& c,
                                  const std::vector<std::vector<double>>& wq) {
  const int n = static_cast<int>(c.size());
  const std::size_t nq = s.empty() ? 0 : s[0].size();
  const PairIndex index(n);
  std::vector<double> total(nq, 1.0), w(c.size());
  for (std::size_t j = 0; j < nq; ++j) {
    // Refilled at each q because X-ray weights vary with it, and the mean in the denominator with
    // them.
    for (int a = 0; a < n; ++a) w[a] = wq[a][j];
    for (int a = 0; a < n; ++a)
      for (int b = a; b < n; ++b)
        total[j] += faberZimanWeight(c, w, a, b) * (s[index(a, b)][j] - 1.0);
  }
  return total;
}

BhatiaThornton bhatiaThornton(const std::vector<double>& s11, const std::vector<double>& s12,
                              const std::vector<double>& s22, double c1) {
  const double c2 = 1 - c1;
  BhatiaThornton bt;
  for (std::size_t j = 0; j < s11.size(); ++j) {
    bt.nn.push_back(c1 * c1 * s11[j] + c2 * c2 * s22[j] + 2 * c1 * c2 * s12[j]);
    bt.nc.push_back(c1 * c2 * (c1 * (s11[j] - s12[j]) - c2 * (s22[j] - s12[j])));
    // Not normalised to 1: where the partials are all 1, cc is c1 c2 (0.25 at c1 = 0.5), nn is 1
    // and nc is 0.
    bt.cc.push_back(c1 * c2 * (1 + c1 * c2 * (s11[j] + s22[j] - 2 * s12[j])));
  }
  return bt;
}

double FormFactor::at(double q) const {
  const double s = q / (4 * std::numbers::pi);
  double f = c;
  for (int i = 0; i < 4; ++i) f += a[i] * std::exp(-b[i] * s * s);
  return f;
}

Measured readMeasured(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
  Measured m;
  long long lineNo = 0;
  // A line of a measured curve is two numbers and perhaps a comment: one
  // longer than this is not such a file (a device, a binary file) and is
  // refused without being kept.
  constexpr std::streamsize kLongest = 4096;
  std::string line(static_cast<std::size_t>(kLongest), '\0');
  for (;;) {
    in.getline(line.data(), kLongest);
    // Nothing read at the end means the last line had its newline; a last line without one is
    // still parsed and leaves the loop further down.
    if (in.eof() && in.gcount() == 0) break;
    ++lineNo;
    if (in.fail() && !in.eof())
      throw std::runtime_error(path + ": line " + std::to_string(lineNo) + " is longer than " +
                               std::to_string(kLongest - 1) +
                               " characters: not a measured curve q S(q)");
    // Stops at the terminator getline wrote, so remains of a longer earlier line stay out.
    const std::string text(line.data());
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first != std::string::npos && text[first] != '#') {
      std::istringstream fields(text);
      double q = 0, s = 0;
      std::string rest;
      // A third field passes only as a comment: "1.5 0.98 # run" is taken, "1.5 0.98 0.01"
      // refused.
      if (!(fields >> q >> s) || (fields >> rest && rest[0] != '#') || !std::isfinite(q) ||
          !std::isfinite(s))
        throw std::runtime_error(path + ": line " + std::to_string(lineNo) +
                                 ": not two numbers q S(q): \"" + rec::shownText(text, 80) + "\"");
      // Equal q are refused too, as compare divides by the distance of neighbouring points.
      if (!m.q.empty() && !(q > m.q.back()))
        throw std::runtime_error(path + ": line " + std::to_string(lineNo) +
                                 ": q does not increase");
      m.q.push_back(q);
      m.s.push_back(s);
    }
    if (in.eof()) break;
  }
  if (in.bad()) throw std::runtime_error(path + ": cannot be read: " + std::strerror(errno));
  if (m.q.size() < 2) throw std::runtime_error(path + ": fewer than two points q S(q)");
  return m;
}

Comparison compare(const Measured& m, const std::vector<double>& q,
                   const std::vector<double>& ours) {
  Comparison c;
  double diff2 = 0, meas2 = 0;
  std::size_t i = 0;
  for (std::size_t j = 0; j < q.size(); ++j) {
    // Points outside the measured range are skipped, not extrapolated.
    if (q[j] < m.q.front() || q[j] > m.q.back()) continue;
    while (i + 2 < m.q.size() && m.q[i + 1] < q[j]) ++i;
    // i only moves forward, so q must ascend. With measured q 1, 2, 4 and s 0.5, 1, 2, our q = 3
    // stops at i = 1 and gives t = 0.5, v = 1.5.
    const double t = (q[j] - m.q[i]) / (m.q[i + 1] - m.q[i]);
    const double v = m.s[i] + t * (m.s[i + 1] - m.s[i]);
    c.at.push_back(static_cast<int>(j));
    c.measured.push_back(v);
    c.ours.push_back(ours[j]);
    diff2 += (ours[j] - v) * (ours[j] - v);
    meas2 += v * v;
  }
  if (c.at.empty())
    throw std::runtime_error("the measured curve (q " + std::to_string(m.q.front()) + " to " +
                             std::to_string(m.q.back()) + ") has no point of our q grid");
  if (!(meas2 > 0)) throw std::runtime_error("the measured curve is zero on our q grid");
  // Relative to the measured curve: ours 1.1 against 1.0 at every point gives 0.1.
  c.rFactor = std::sqrt(diff2 / meas2);
  return c;
}

}  // namespace korb::sq
