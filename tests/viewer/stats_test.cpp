// Statistics of a plotted history: mean, standard deviation, drift and the
// blocking error of the mean on series whose answers are known, and where
// the viewer shows them.
#include "viewer/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "plot/script/script_platform.h"
#include "viewer/viewer.h"

namespace korb::viewer {
namespace {

TEST(SeriesStats, MeanDeviationAndDriftOfKnownSeries) {
  // y = 3 + 2 t on t = 0..10 (step 0.1), plus an alternating +-0.5: the
  // line's drift over the span, the mean of the line, and the alternation
  // does not tilt the fit (an even count of records).
  std::vector<double> t, y;
  for (int k = 0; k < 100; ++k) {
    t.push_back(0.1 * k);
    y.push_back(3 + 2 * t.back() + (k % 2 ? 0.5 : -0.5));
  }
  const SeriesStats s = seriesStats(t.data(), y.data(), 1, 100);
  EXPECT_EQ(s.n, 100);
  EXPECT_NEAR(s.mean, 3 + 2 * 4.95, 1e-12);
  EXPECT_NEAR(s.drift, 2 * 9.9, 0.02 * 2 * 9.9);
  // Var of a line over 100 even steps plus the alternation, n - 1 divisor.
  double ss = 0;
  for (double v : y) ss += (v - s.mean) * (v - s.mean);
  EXPECT_NEAR(s.sd, std::sqrt(ss / 99), 1e-12);

  // A constant (the cell of a constant-volume run): exactly no spread,
  // error or drift, whatever its size; the stride steps over other columns.
  std::vector<double> wide(3 * 50, 34.404);
  const SeriesStats c = seriesStats(t.data(), wide.data(), 3, 50);
  EXPECT_EQ(c.mean, 34.404);
  EXPECT_EQ(c.sd, 0.0);
  EXPECT_EQ(c.error, 0.0);
  EXPECT_EQ(c.drift, 0.0);
  EXPECT_FALSE(c.noPlateau);
}

// Correlated noise, an AR(1) series x(k) = phi x(k-1) + e(k): the error of
// the mean is sd sqrt((1 + phi) / (1 - phi) / n), larger than the naive
// sd / sqrt(n) by sqrt(19) for phi = 0.9. Blocking finds it; for
// uncorrelated noise it gives the naive figure.
TEST(SeriesStats, BlockingErrorOfCorrelatedNoise) {
  struct Case {
    double phi;
    long n;
  } cases[] = {{0.0, 1 << 14}, {0.9, 1 << 16}};
  for (const Case& k : cases) {
    std::mt19937 gen(7);
    std::normal_distribution<double> e(0, 1);
    std::vector<double> x(static_cast<std::size_t>(k.n)), t(x.size());
    double v = 0;
    for (long i = 0; i < k.n; ++i) {
      v = k.phi * v + e(gen);
      x[static_cast<std::size_t>(i)] = 100 + v;
      t[static_cast<std::size_t>(i)] = static_cast<double>(i);
    }
    const SeriesStats s = seriesStats(t.data(), x.data(), 1, k.n);
    const double sdTrue = 1 / std::sqrt(1 - k.phi * k.phi);
    const double want = sdTrue * std::sqrt((1 + k.phi) / (1 - k.phi) / static_cast<double>(k.n));
    EXPECT_NEAR(s.sd, sdTrue, 0.05 * sdTrue) << k.phi;
    EXPECT_NEAR(s.error, want, 0.25 * want) << k.phi;
    EXPECT_FALSE(s.noPlateau) << k.phi;
    if (k.phi > 0) {
      EXPECT_GT(s.error, 3 * s.sd / std::sqrt(static_cast<double>(k.n)));
      EXPECT_GT(s.blockSize, 8);
    }
  }
}

TEST(SeriesStats, ShortCorrelationBeyondTheBlocksIsFlagged) {
  // A slow sine under the noise: 64 records of one half-period. Blocks of at
  // most 8 records cannot hold its correlation, which the flag says.
  std::vector<double> t, y;
  for (int k = 0; k < 64; ++k) {
    t.push_back(k);
    y.push_back(std::sin(3.14159265 * k / 64) + (k % 2 ? 0.01 : -0.01));
  }
  const SeriesStats s = seriesStats(t.data(), y.data(), 1, 64);
  EXPECT_TRUE(s.noPlateau);
  EXPECT_EQ(s.blockSize, 8);  // 64 / 8 = 8 blocks: the last level taken
  int size = 0;
  bool flat = true;
  EXPECT_EQ(blockingError(y.data(), 64, &size, &flat), s.error);
  EXPECT_TRUE(flat);
}

// The blocking error straight from its definition: at each block size b,
// the means of the n / b whole blocks, their spread, sqrt(var / (m - 1));
// the largest over b = 1, 2, 4, ... while kMinBlocks blocks remain.
double plainBlocking(const std::vector<double>& x, long stride, int* size) {
  const long n = static_cast<long>(x.size()) / stride;
  double best = 0;
  *size = 1;
  for (long b = 1; n / b >= kMinBlocks || b == 1; b *= 2) {
    const long m = n / b;
    if (m < 2) break;
    std::vector<double> means;
    for (long j = 0; j < m; ++j) {
      double sum = 0;
      for (long k = j * b; k < (j + 1) * b; ++k) sum += x[static_cast<std::size_t>(k * stride)];
      means.push_back(sum / static_cast<double>(b));
    }
    double mean = 0;
    for (double v : means) mean += v;
    mean /= static_cast<double>(m);
    double var = 0;
    for (double v : means) var += (v - mean) * (v - mean);
    const double e = std::sqrt(var / static_cast<double>(m) / static_cast<double>(m - 1));
    if (e > best) best = e, *size = static_cast<int>(b);
  }
  return best;
}

TEST(SeriesStats, LevelByLevelBlockingMatchesTheDefinition) {
  // Lengths that leave remainders at every level, strides of the history
  // table, correlated and uncorrelated series, large offsets.
  struct Case {
    long n;
    long stride;
    double phi, offset;
  } cases[] = {{7, 1, 0.0, 0},      {64, 1, 0.5, 0},     {1000, 8, 0.9, -623.4},
               {4097, 8, 0.99, 1e6}, {12345, 3, 0.7, 34.404}, {1 << 16, 8, 0.95, 1094.86}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << " phi " << c.phi);
    std::mt19937 gen(11);
    std::normal_distribution<double> e(0, 1);
    std::vector<double> x(static_cast<std::size_t>(c.n * c.stride), -1);
    double v = 0;
    for (long i = 0; i < c.n; ++i) {
      v = c.phi * v + e(gen);
      x[static_cast<std::size_t>(i * c.stride)] = c.offset + v;
    }
    std::vector<double> t(static_cast<std::size_t>(c.n));
    for (long i = 0; i < c.n; ++i) t[static_cast<std::size_t>(i)] = static_cast<double>(i);
    int want = 0;
    const double plain = plainBlocking(x, c.stride, &want);
    const SeriesStats s = seriesStats(t.data(), x.data(), c.stride, c.n);
    EXPECT_NEAR(s.error, plain, 1e-9 * plain + 1e-300);
    EXPECT_EQ(s.blockSize, want);
  }
}

// ---------------------------------------------------------------- in the viewer

// Seven quantities over 64 records: quantity c is c + an alternation of
// +-0.1 c; quantity 4 is constant.
std::unique_ptr<Viewer> run64() {
  auto w = std::make_unique<Viewer>();
  w->run.NSPEC = 2;
  w->run.ELMT(1) = "K   ";
  w->run.ELMT(2) = "Cl  ";
  w->run.NRECRD(5) = 64;
  startState(*w);
  w->run.NSEL = 7;
  const int group[7] = {1, 2, 14, 17, 19, 20, 21};
  for (int c = 1; c <= 7; ++c) {
    w->v.SLABEL(c) = w->v.HLABEL(group[c - 1]);
    w->v.SUNIT(c) = w->v.HUNIT(group[c - 1]);
  }
  w->v.ICHOICE = 1;
  w->hist->hold(65);
  for (long i = 1; i <= 65; ++i) {
    w->hist->HTIME(i) = static_cast<double>(i) * 1e-14;
    for (int c = 1; c <= 7; ++c)
      w->hist->HSEL(c, i) = c == 4 ? 1.52 : c + (i % 2 ? 0.1 * c : -0.1 * c);
  }
  return w;
}

struct Session {
  std::istringstream script;
  std::ostringstream out, err;
  plot::ScriptPlatform p;
  explicit Session(const std::string& s) : script(s), p(script, out, err, "", nullptr) {
    p.setKeepPictures(true);
  }
};

TEST(HistoryStatistics, TableInTheMainWindowAndBesideTheStripsOnTheKey) {
  for (const char* keys : {"", "keys s\n", "keys {Home}x\n"}) {
    auto w = run64();
    Session s(std::string(keys) + "type 2\n");
    plot::Toolkit tk(s.p, w->toolkit);
    historyPass(tk, *w);
    const std::string out = s.out.str();
    EXPECT_NE(out.find(" Statistics of records 1 - 64 "), std::string::npos) << out;
    EXPECT_NE(out.find("  name            mean          s.d.   error(mean)         drift  unit\n"
                       "   Temp.             1      0.100791     0.0125988   -0.00923077  K\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find(" Density          1.52             0             0             0  g cm-3\n"),
        std::string::npos)
        << out;
    // The question stays open over the keys; then the answer.
    EXPECT_NE(out.find(" Save data ? 1=Yes / 2=No   2\n"), std::string::npos) << out;
    // Beside strip 1 (rows 9..71): painted in the background only when S
    // was pressed, not for other keys.
    const plot::Raster& r = *s.p.keptPicture(0);
    const bool shown = std::string(keys) == "keys s\n";
    EXPECT_EQ(r.at(500, 40), shown ? 15 : 0) << keys;
    EXPECT_EQ(r.at(403, 40), 0) << keys;  // the strips' own columns end before it
  }
}

}  // namespace
}  // namespace korb::viewer
