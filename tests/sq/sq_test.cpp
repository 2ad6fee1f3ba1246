// The structure-factor transform against closed forms worked out here, the
// element tables against published values, and the identities the totals
// and the Bhatia-Thornton functions must keep.
#include "sq/sq.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

using korb::sq::Window;
constexpr double kPi = std::numbers::pi;

std::vector<double> transform(const std::vector<double>& g, double dr, double rho, Window w,
                              const std::vector<double>& q) {
  return korb::sq::partials({{0, 0, g.data()}}, static_cast<int>(g.size()), dr, rho, w, q)[0];
}

TEST(SqGrid, CountsWholeStepsUpToQmaxDespiteRounding) {
  struct Case {
    double qmax, dq;
    std::size_t n;
  } cases[] = {{20, 0.02, 1000}, {0.3, 0.1, 3}, {0.7, 0.1, 7}, {1.05, 0.1, 10}, {0.1, 0.1, 1}};
  for (const Case& c : cases) {
    const auto q = korb::sq::qGrid(c.qmax, c.dq);
    ASSERT_EQ(q.size(), c.n) << c.qmax << " " << c.dq;
    EXPECT_DOUBLE_EQ(q.front(), c.dq);
    EXPECT_NEAR(q.back(), static_cast<double>(c.n) * c.dq, 1e-12);
  }
}

TEST(SqTransform, AnIdealGasScattersOneEverywhere) {
  const auto q = korb::sq::qGrid(30, 0.1);
  for (Window w : {Window::None, Window::Lorch})
    for (double rho : {0.001, 0.05}) {
      const std::vector<double> g(300, 1.0);
      for (double s : transform(g, 0.05, rho, w, q)) EXPECT_EQ(s, 1.0);
    }
}

// One bin at r0 raised by h: S = 1 + 4 pi rho r0^2 h dr W(r0) sin(q r0) / (q r0),
// a damped sine of period 2 pi / r0.
TEST(SqTransform, ASingleShellGivesItsDampedSine) {
  const double dr = 0.05, rho = 0.02, h = 3.0;
  const int bins = 200;
  const std::vector<double> q = {0.1, 0.77, 2.0, 5.5, 13.0};
  for (Window w : {Window::None, Window::Lorch})
    for (int k0 : {10, 57, 150}) {
      std::vector<double> g(bins, 1.0);
      g[k0] += h;
      const double r0 = (k0 + 0.5) * dr, x = kPi * r0 / (bins * dr);
      const double win = w == Window::None ? 1.0 : std::sin(x) / x;
      const auto s = transform(g, dr, rho, w, q);
      for (std::size_t j = 0; j < q.size(); ++j) {
        const double want =
            1 + 4 * kPi * rho * r0 * r0 * h * dr * win * std::sin(q[j] * r0) / (q[j] * r0);
        EXPECT_NEAR(s[j], want, 1e-12) << "k0 " << k0 << " q " << q[j];
      }
    }
}

// Hard spheres without correlation beyond contact: g = 0 below sigma, 1
// above; S = 1 - 4 pi rho (sin(q s) - q s cos(q s)) / q^3. Fine bins make the
// midpoint sum agree to its own error.
TEST(SqTransform, AStepHoleMatchesTheIntegralInClosedForm) {
  const double dr = 0.001, rho = 0.03;
  const std::vector<double> q = {0.05, 0.5, 1.3, 2.9, 7.0, 19.0};
  for (double sigma : {1.0, 2.75}) {
    std::vector<double> g(10000, 1.0);
    for (int k = 0; (k + 0.5) * dr < sigma; ++k) g[k] = 0;
    const auto s = transform(g, dr, rho, Window::None, q);
    for (std::size_t j = 0; j < q.size(); ++j) {
      const double x = q[j] * sigma;
      const double want = 1 - 4 * kPi * rho * (std::sin(x) - x * std::cos(x)) / std::pow(q[j], 3);
      EXPECT_NEAR(s[j], want, 2e-5) << "sigma " << sigma << " q " << q[j];
    }
  }
}

TEST(SqTransform, TheLorchWindowFallsFromOneToZero) {
  struct Case {
    double r, want;
  } cases[] = {{0, 1}, {2.5, std::sin(kPi / 4) / (kPi / 4)}, {5, 2 / kPi}, {10, 0}};
  for (const Case& c : cases) {
    EXPECT_NEAR(korb::sq::window(Window::Lorch, c.r, 10), c.want, 1e-15) << c.r;
    EXPECT_EQ(korb::sq::window(Window::None, c.r, 10), 1.0);
  }
}

TEST(SqElements, TablesHoldThePublishedValuesAndRefuseWhatIsNoSymbol) {
  // Coherent lengths (fm) of natural K, Cl, O, H; form factors at q = 0 near Z.
  struct Case {
    const char* symbol;
    double b, z;
  } cases[] = {
      {"K", 3.67, 19}, {"Cl", 9.577, 17}, {"O", 5.803, 8}, {"H", -3.739, 1}, {"Na", 3.63, 11}};
  for (const Case& c : cases) {
    ASSERT_TRUE(korb::sq::neutronLength(c.symbol)) << c.symbol;
    EXPECT_NEAR(*korb::sq::neutronLength(c.symbol), c.b, 1e-3) << c.symbol;
    const auto f = korb::sq::formFactor(c.symbol);
    ASSERT_TRUE(f) << c.symbol;
    EXPECT_NEAR(f->at(0), c.z, 0.05) << c.symbol;
    EXPECT_LT(f->at(10), f->at(1)) << c.symbol;  // falls with q
  }
  for (const char* bad : {"", "X", "CL", "cl", "k", "Cla", "Kq", "1", "Xx"}) {
    EXPECT_FALSE(korb::sq::neutronLength(bad)) << bad;
    EXPECT_FALSE(korb::sq::formFactor(bad)) << bad;
  }
  // An element with a form factor but no measured neutron length.
  EXPECT_FALSE(korb::sq::neutronLength("Po"));
  EXPECT_TRUE(korb::sq::formFactor("Po"));
  const auto r = korb::sq::neutronWeights({"K", "A", "Po"}, {1.0});
  EXPECT_EQ(r.missing, (std::vector<std::string>{"A", "Po"}));
  EXPECT_TRUE(r.wq.empty());
}

TEST(SqTotals, KClNeutronWeightsAndWhatTheTotalKeeps) {
  const std::vector<double> c = {0.5, 0.5};
  const std::vector<double> w = {*korb::sq::neutronLength("K"), *korb::sq::neutronLength("Cl")};
  EXPECT_NEAR(korb::sq::faberZimanWeight(c, w, 0, 0), 0.077, 5e-4);
  EXPECT_NEAR(korb::sq::faberZimanWeight(c, w, 0, 1), 0.401, 5e-4);
  EXPECT_NEAR(korb::sq::faberZimanWeight(c, w, 1, 1), 0.523, 5e-4);

  // Partials of three species; the total by hand over ordered pairs.
  const korb::sq::PairIndex index(3);
  ASSERT_EQ(index.count(), 6);
  std::vector<std::vector<double>> s(6);
  for (int k = 0; k < 6; ++k) s[k] = {1.0 + 0.1 * (k + 1), 1.0 - 0.05 * k * k};
  const std::vector<double> c3 = {0.2, 0.3, 0.5};
  const std::vector<std::vector<double>> wq = {{2, 2}, {-1, -1}, {4, 3}};
  const auto total = korb::sq::weightedTotal(s, c3, wq);
  for (int j = 0; j < 2; ++j) {
    double num = 0, mean = 0;
    for (int a = 0; a < 3; ++a) {
      mean += c3[a] * wq[a][j];
      for (int b = 0; b < 3; ++b)
        num += c3[a] * c3[b] * wq[a][j] * wq[b][j] * (s[index(a, b)][j] - 1);
    }
    EXPECT_NEAR(total[j], 1 + num / (mean * mean), 1e-14) << j;
  }
  // Equal weights make the total S_NN.
  const std::vector<std::vector<double>> s2 = {{1.3, 0.2}, {0.7, 1.1}, {1.6, 0.9}};
  const auto equal = korb::sq::weightedTotal(s2, {0.3, 0.7}, {{5, 5}, {5, 5}});
  const auto bt = korb::sq::bhatiaThornton(s2[0], s2[1], s2[2], 0.3);
  for (int j = 0; j < 2; ++j) EXPECT_NEAR(equal[j], bt.nn[j], 1e-14);
}

TEST(SqBhatiaThornton, IdentitiesOfTheNumberConcentrationFunctions) {
  struct Case {
    double s11, s12, s22, c1;
  } cases[] = {{1, 1, 1, 0.5}, {1, 1, 1, 0.2}, {2.1, 0.4, 1.7, 0.5}, {0.3, 1.9, 0.8, 0.35}};
  for (const Case& k : cases) {
    const double c2 = 1 - k.c1;
    const auto bt = korb::sq::bhatiaThornton({k.s11}, {k.s12}, {k.s22}, k.c1);
    const auto swapped = korb::sq::bhatiaThornton({k.s22}, {k.s12}, {k.s11}, c2);
    // Naming the species the other way round turns S_NC over only.
    EXPECT_NEAR(swapped.nn[0], bt.nn[0], 1e-14);
    EXPECT_NEAR(swapped.cc[0], bt.cc[0], 1e-14);
    EXPECT_NEAR(swapped.nc[0], -bt.nc[0], 1e-14);
    // Back to the partials: with u = S_11 - S_12, v = S_22 - S_12,
    // S_NC / c1 c2 = c1 u - c2 v, S_CC / c1 c2 - 1 = c1 c2 (u + v), S_NN = S_12 + c1^2 u + c2^2 v.
    const double x = bt.nc[0] / (k.c1 * c2), d = (bt.cc[0] / (k.c1 * c2) - 1) / (k.c1 * c2);
    const double u = x + c2 * d, v = k.c1 * d - x;
    const double s12 = bt.nn[0] - k.c1 * k.c1 * u - c2 * c2 * v;
    EXPECT_NEAR(s12, k.s12, 1e-12);
    EXPECT_NEAR(s12 + u, k.s11, 1e-12);
    EXPECT_NEAR(s12 + v, k.s22, 1e-12);
    if (k.s11 == 1 && k.s12 == 1 && k.s22 == 1) {  // no correlation at all
      EXPECT_NEAR(bt.nn[0], 1, 1e-14);
      EXPECT_NEAR(bt.nc[0], 0, 1e-14);
      EXPECT_NEAR(bt.cc[0], k.c1 * c2, 1e-14);
    }
  }
}

std::string measuredFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("korb_sq_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path) << text;
  return path.string();
}

TEST(SqCompare, InterpolatesInsideTheMeasuredRangeAndGivesTheRFactor) {
  // Measured: 1 + 0.1 q on a coarse grid (linear, so interpolation is exact);
  // ours: 1.05 times it, so R = 0.05, over the grid points in [0.5, 2].
  const auto m = korb::sq::readMeasured(
      measuredFile("lin", "# q S\n0.5 1.05\n\n  # a comment\n1.0 1.1\n2.0 1.2  # last\n"));
  const auto q = korb::sq::qGrid(3, 0.25);
  std::vector<double> ours;
  for (double x : q) ours.push_back(1.05 * (1 + 0.1 * x));
  const auto c = korb::sq::compare(m, q, ours);
  EXPECT_EQ(c.at, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));  // q = 0.5 .. 2.0
  for (std::size_t i = 0; i < c.at.size(); ++i)
    EXPECT_NEAR(c.measured[i], 1 + 0.1 * q[c.at[i]], 1e-14);
  EXPECT_NEAR(c.rFactor, 0.05, 1e-12);
  EXPECT_EQ(korb::sq::compare(m, q, std::vector<double>(ours.size(), 0)).rFactor, 1.0);
}

TEST(SqCompare, RefusesCurvesItCannotUse) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"1 1\n2 x\n", "line 2"},
      {"1 1\n2\n", "line 2"},
      {"1 1\n1 2\n", "q does not increase"},
      {"# only\n1 1\n", "fewer than two points"},
      {"1 1 1\n2 2\n", "line 1"},
  };
  for (const Case& c : cases) {
    try {
      korb::sq::readMeasured(measuredFile("bad", c.text));
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  const auto far = korb::sq::readMeasured(measuredFile("far", "50 1\n60 1\n"));
  EXPECT_THROW(korb::sq::compare(far, {1, 2}, {1, 1}), std::runtime_error);
  EXPECT_THROW(korb::sq::readMeasured("/nonexistent/measured.dat"), std::runtime_error);
}

}  // namespace
