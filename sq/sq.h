// Structure factors from partial pair-distribution functions: the
// Faber-Ziman partials by a direct sine transform of g(r) - 1, their
// neutron- and X-ray-weighted totals and, for two species, the
// Bhatia-Thornton number-concentration functions.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/pairs.h"

namespace korb::sq {

enum class Window { None, Lorch };

// q_j = j dq for j = 1 .. floor(qmax / dq + 1e-9).
std::vector<double> qGrid(double qmax, double dq);

// The partial g of a pair sampled at the bin centres r_k = (k + 0.5) dr,
// k = 0 .. bins-1 (so rmax = bins dr).
struct PartialG {
  int a = 0, b = 0;  // species indices, a <= b
  const double* g = nullptr;
};

// S_ab(q_j) = 1 + 4 pi rho sum_k r_k^2 (g(r_k) - 1) W(r_k) sin(q_j r_k) / (q_j r_k) dr
// for every pair, rho the number density of all atoms (Å^-3). Result
// [pair][j]. One sine per (q, r) shared by all the pairs.
std::vector<std::vector<double>> partials(const std::vector<PartialG>& pairs, int bins, double dr,
                                          double rho, Window w, const std::vector<double>& q);

// W(r) of the window at r for a cut-off rmax.
double window(Window w, double r, double rmax);

// The partial S of the unordered pair {a, b} from a table holding every
// pair once, in the one pair order of every program (base/pairs.h).
class PairIndex {
 public:
  explicit PairIndex(int species) : n_(species) {}
  int operator()(int a, int b) const { return pairColumn(a, b); }
  int count() const { return pairCount(n_); }
  // The rows in the order outputs list the pairs: (0,0), (0,1), ...,
  // (0,n-1), (1,1), (1,2), ..., each species with those after it.
  std::vector<int> listed() const {
    std::vector<int> rows;
    for (int a = 0; a < n_; ++a)
      for (int b = a; b < n_; ++b) rows.push_back(pairColumn(a, b));
    return rows;
  }

 private:
  int n_;
};

// Faber-Ziman weight of the unordered pair {a, b} in the total: the sum over
// its ordered forms of c_a c_b w_a w_b / (sum c w)^2.
double faberZimanWeight(const std::vector<double>& c, const std::vector<double>& w, int a, int b);

// S(q) = 1 + sum over ordered (a, b) of c_a c_b w_a w_b (S_ab - 1) / (sum c w)^2.
// `s` holds every pair in PairIndex order; weights per species and q
// (`wq[a][j]`), constant weights repeated.
std::vector<double> weightedTotal(const std::vector<std::vector<double>>& s,
                                  const std::vector<double>& c,
                                  const std::vector<std::vector<double>>& wq);

struct BhatiaThornton {
  std::vector<double> nn, nc, cc;
};
// From S_11, S_12, S_22 and c1 (c2 = 1 - c1).
BhatiaThornton bhatiaThornton(const std::vector<double>& s11, const std::vector<double>& s12,
                              const std::vector<double>& s22, double c1);

// Scattering data of the elements (the species name must be an element
// symbol spelled as usual: "K", "Cl").
// Coherent neutron scattering length, fm, natural isotopic abundance.
std::optional<double> neutronLength(const std::string& symbol);
// The standard atomic weight (g/mol), for masses a file does not give.
std::optional<double> atomicWeight(const std::string& symbol);
// The mass of a species a file does not give: the one `given` names
// (--masses NAME=M), else its element's standard atomic weight.
std::optional<double> massOf(const std::string& name,
                             const std::vector<std::pair<std::string, double>>& given);
// The neutral atom's X-ray form factor, four Gaussians and a constant in
// s = sin(theta) / lambda = q / 4 pi.
struct FormFactor {
  double a[4], b[4], c;
  double at(double q) const;
};
std::optional<FormFactor> formFactor(const std::string& symbol);

// Weights and their description for one radiation, or the species without
// data; `wq` is empty then.
struct Radiation {
  std::vector<std::vector<double>> wq;  // [species][j]
  std::vector<std::string> missing;     // species without an entry
  std::string described;                // "K b=3.67 fm, Cl b=9.577 fm"
};
Radiation neutronWeights(const std::vector<std::string>& species, const std::vector<double>& q);
Radiation xrayWeights(const std::vector<std::string>& species, const std::vector<double>& q);

// A measured curve, q ascending.
struct Measured {
  std::vector<double> q, s;
};
// Reads two columns, `#` lines and blank lines skipped; throws
// std::runtime_error naming the line of a fault.
Measured readMeasured(const std::string& path);
// The measured curve interpolated linearly onto the points of `q` inside its
// range, beside ours there. Throws std::runtime_error when no point of `q`
// lies inside or the measured curve is zero there.
struct Comparison {
  std::vector<int> at;  // indices into the q grid
  std::vector<double> measured, ours;
  double rFactor = 0;  // sqrt(sum (ours - measured)^2 / sum measured^2)
};
Comparison compare(const Measured& m, const std::vector<double>& q,
                   const std::vector<double>& ours);

}  // namespace korb::sq
