// korb-rdf's export to the analyzer's files on its own: the summed
// histograms against a count made here pair by pair, the snapshot and deck
// headers against the system they describe, and the systems the analyzer
// cannot take.
#include "rdf/file08.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace korb::rdf {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;

// One frame: atoms grouped by species, Cartesian Å.
struct Frame {
  traj::Cell cell;
  std::vector<double> xyz;
  std::vector<int> kind;  // per atom, 0-based
  count::Points points() const {
    count::Points p;
    p.xyz = xyz.data();
    int begin = 0;
    for (std::size_t a = 0; a <= kind.size(); ++a)
      if (a == kind.size() || (a > 0 && kind[a] != kind[a - 1])) {
        p.kinds.push_back({begin, static_cast<int>(a)});
        begin = static_cast<int>(a);
      }
    return p;
  }
};

traj::Cell cellOf(const Mat& h) {
  traj::Cell c;
  c.h = h;
  return c;
}

// `counts` atoms of each species at pseudo-random fractional positions in
// [lo, hi) (outside 0..1: unwrapped positions, as readers may give).
Frame randomFrame(const Mat& h, const std::vector<int>& counts, std::uint64_t seed, double lo = 0,
                  double hi = 1) {
  Frame f;
  f.cell = cellOf(h);
  auto uniform = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (std::size_t s = 0; s < counts.size(); ++s)
    for (int n = 0; n < counts[s]; ++n) {
      const double u[3] = {uniform(), uniform(), uniform()};
      for (int k = 0; k < 3; ++k) f.xyz.push_back(u[0] * h[0][k] + u[1] * h[1][k] + u[2] * h[2][k]);
      f.kind.push_back(static_cast<int>(s));
    }
  return f;
}

// Fractional coordinates of x, by Cramer's rule on the edge vectors.
std::array<double, 3> fractionalOf(const Mat& h, const double* x) {
  auto det = [](const Mat& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  // x = s0 a + s1 b + s2 c: the columns of the system are the edges.
  Mat m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = h[j][i];
  std::array<double, 3> s;
  for (int c = 0; c < 3; ++c) {
    Mat mc = m;
    for (int i = 0; i < 3; ++i) mc[i][c] = x[i];
    s[c] = det(mc) / det(m);
  }
  return s;
}

// The half of the smallest distance between opposite faces.
double halfWidth(const Mat& h) {
  double v = 0, widest = 0;
  for (int u = 0; u < 3; ++u) {
    const auto &p = h[(u + 1) % 3], &q = h[(u + 2) % 3];
    const double n[3] = {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2],
                         p[0] * q[1] - p[1] * q[0]};
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    widest = std::max(widest, area);
    if (u == 0) v = std::fabs(h[0][0] * n[0] + h[0][1] * n[1] + h[0][2] * n[2]);
  }
  return 0.5 * v / widest;
}

// Pairs per species pair and box, counted here: every unordered atom pair
// of every frame once, at the nearest of its periodic images (found by
// trying them all), in boxes of 0.01 Å; boxes 1..nrcut kept. Columns in
// the analyzer's order: (1,1), (2,1), (2,2), (3,1), ...
std::vector<std::vector<long long>> bruteForce(const std::vector<Frame>& frames, int species,
                                               int nrcut) {
  std::vector<std::vector<long long>> hist(species * (species + 1) / 2,
                                           std::vector<long long>(nrcut + 1, 0));
  std::vector<std::vector<int>> column(species, std::vector<int>(species));
  int next = 0;
  for (int hi = 0; hi < species; ++hi)
    for (int lo = 0; lo <= hi; ++lo) column[hi][lo] = column[lo][hi] = next++;
  for (const Frame& f : frames) {
    const auto& h = f.cell.h;
    const std::size_t n = f.kind.size();
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        double best = 1e300;
        for (int i = -3; i <= 3; ++i)
          for (int j = -3; j <= 3; ++j)
            for (int l = -3; l <= 3; ++l) {
              double d2 = 0;
              for (int k = 0; k < 3; ++k) {
                const double d =
                    f.xyz[3 * q + k] - f.xyz[3 * p + k] + i * h[0][k] + j * h[1][k] + l * h[2][k];
                d2 += d * d;
              }
              best = std::min(best, d2);
            }
        const long long box = static_cast<long long>(std::floor(100 * std::sqrt(best)));
        if (box >= 1 && box <= nrcut) ++hist[column[f.kind[p]][f.kind[q]]][box];
      }
  }
  return hist;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<long long> integersOf(const std::string& text) {
  std::vector<long long> out;
  std::istringstream in(text);
  for (long long v; in >> v;) out.push_back(v);
  return out;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

struct System {
  std::string name;
  std::vector<std::string> species;
  std::vector<int> counts;
  Mat first, second;  // the cells of the two frames
  int nrcut;
};

// Two frames of a small system exported: file08.dat's boxes hold, species
// pair by species pair, the pairs counted here summed over the frames;
// file07.dat's header gives the species, their counts and atom ranges, the
// frames, and the first frame's cell (lengths scaled to the mean volume,
// cosines as they are), its atoms the first frame's wrapped into the cell;
// file05.dat's element cards the species and their counts.
TEST(File08Export, HistogramsAndHeadersOfTwoFrames) {
  const System systems[] = {
      {"orthogonal, three species",
       {"K", "Cl", "Na"},
       {7, 6, 4},
       {{{9.7, 0, 0}, {0, 10.3, 0}, {0, 0, 11.1}}},
       {{{9.9, 0, 0}, {0, 10.5, 0}, {0, 0, 11.0}}},
       450},
      {"oblique, two species",
       {"Li", "F"},
       {8, 7},
       {{{10.2, 0, 0}, {2.1, 9.8, 0}, {-1.4, 1.7, 10.6}}},
       {{{10.4, 0, 0}, {2.0, 9.9, 0}, {-1.3, 1.6, 10.7}}},
       400},
  };
  for (const System& sys : systems) {
    SCOPED_TRACE(sys.name);
    const int nspec = static_cast<int>(sys.species.size());
    // The cutoff within half the cell: one image at most per pair.
    ASSERT_LT(sys.nrcut / 100.0 + 0.01, halfWidth(sys.first));
    ASSERT_LT(sys.nrcut / 100.0 + 0.01, halfWidth(sys.second));
    std::vector<Frame> frames = {randomFrame(sys.first, sys.counts, 11, -0.6, 1.6),
                                 randomFrame(sys.second, sys.counts, 12)};
    // Two atoms of the first frame 0.004 Å apart: box 0, never counted.
    for (int k = 0; k < 3; ++k) frames[0].xyz[3 + k] = frames[0].xyz[k] + (k == 0 ? 0.004 : 0);
    File08Export e(sys.nrcut, 2);
    for (const Frame& f : frames) e.add(f.points(), f.cell);
    std::vector<long long> atoms(sys.counts.begin(), sys.counts.end());
    std::string out[3], why;
    ASSERT_TRUE(e.texts(sys.species, atoms, out, &why)) << why;

    // file08.dat: NRCUT, the frames, NSPEC and NPCOL, then the boxes.
    const int npcol = nspec * (nspec + 1) / 2;
    const std::vector<std::string> f8 = linesOf(out[0]);
    ASSERT_FALSE(f8.empty());
    const std::vector<long long> head = integersOf(f8[0]);
    ASSERT_EQ(head.size(), 8u);
    EXPECT_EQ(head[1], sys.nrcut);
    EXPECT_EQ(head[2], 2);
    EXPECT_EQ(head[3], nspec);
    EXPECT_EQ(head[7], npcol);
    const std::vector<long long> boxes = integersOf(out[0].substr(f8[0].size() + 1));
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(sys.nrcut * npcol));
    const auto want = bruteForce(frames, nspec, sys.nrcut);
    long long total = 0, wrong = 0;
    for (int k = 1; k <= sys.nrcut; ++k)
      for (int c = 0; c < npcol; ++c) {
        const long long got = boxes[static_cast<std::size_t>((k - 1) * npcol + c)];
        total += want[c][k];
        if (got != want[c][k] && ++wrong <= 5)
          ADD_FAILURE() << "box " << k << ", column " << c + 1 << ": " << got << " pairs, not "
                        << want[c][k];
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(total, 50);  // the fixture puts pairs into many boxes

    // file07.dat.
    const std::vector<std::string> f7 = linesOf(out[1]);
    ASSERT_GE(f7.size(), 9u);
    const std::vector<std::string> header = wordsOf(f7[1]);
    ASSERT_GE(header.size(), 7u);
    int natoms = 0;
    for (int n : sys.counts) natoms += n;
    EXPECT_EQ(std::stoi(header[0]), natoms);
    EXPECT_EQ(std::stoi(header[1]), nspec);
    EXPECT_EQ(std::stoi(header[6]), 2) << "frames, NRECRD(5)";
    EXPECT_EQ(wordsOf(f7[2]), sys.species);
    std::vector<std::string> counts, firsts, lasts;
    for (std::size_t s = 0, next = 1; s < sys.counts.size(); next += sys.counts[s], ++s) {
      counts.push_back(std::to_string(sys.counts[s]));
      firsts.push_back(std::to_string(next));
      lasts.push_back(std::to_string(next + sys.counts[s] - 1));
    }
    EXPECT_EQ(wordsOf(f7[3]), counts);
    EXPECT_EQ(wordsOf(f7[4]), firsts);
    EXPECT_EQ(wordsOf(f7[5]), lasts);
    // The cell: columns 21-80, a, b, c and the cosines of alpha, beta, gamma.
    const auto& h = sys.first;
    auto dot = [&](int u, int v) {
      return h[u][0] * h[v][0] + h[u][1] * h[v][1] + h[u][2] * h[v][2];
    };
    const double volume[2] = {sys.first[0][0] * sys.first[1][1] * sys.first[2][2],
                              sys.second[0][0] * sys.second[1][1] * sys.second[2][2]};
    const double scale = std::cbrt(0.5 * (volume[0] + volume[1]) / volume[0]);
    const double len[3] = {std::sqrt(dot(0, 0)), std::sqrt(dot(1, 1)), std::sqrt(dot(2, 2))};
    const double cell[6] = {len[0] * scale,
                            len[1] * scale,
                            len[2] * scale,
                            dot(1, 2) / (len[1] * len[2]),
                            dot(0, 2) / (len[0] * len[2]),
                            dot(0, 1) / (len[0] * len[1])};
    ASSERT_GE(f7[7].size(), 80u);
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(std::stod(f7[7].substr(20 + 10 * k, 10)), cell[k], 1.5e-6) << "cell value " << k;
    // The atoms: the first frame's, wrapped into the cell, with their species.
    ASSERT_EQ(f7.size(), 9 + static_cast<std::size_t>(natoms));
    for (int a = 0; a < natoms; ++a) {
      const std::string& line = f7[9 + a];
      ASSERT_GE(line.size(), 82u);
      const std::array<double, 3> s = fractionalOf(sys.first, &frames[0].xyz[3 * a]);
      for (int k = 0; k < 3; ++k) {
        const double wrapped = s[k] - std::floor(s[k]);
        const double got = std::stod(line.substr(9 * k, 9));
        // Within the last digit written; 0.9999999.. may be written as 1 or 0.
        EXPECT_NEAR(std::remainder(got - wrapped, 1.0), 0, 1.5e-7) << "atom " << a + 1;
        EXPECT_GE(got, 0.0);
        EXPECT_LE(got, 1.0);
      }
      EXPECT_EQ(std::stoi(line.substr(80, 2)), frames[0].kind[a] + 1) << "atom " << a + 1;
    }

    // file05.dat: one element card a species (the 9th line on), its
    // symbol in columns 3-4 and its atoms in columns 5-10.
    const std::vector<std::string> f5 = linesOf(out[2]);
    ASSERT_GE(f5.size(), 8u + nspec);
    for (int s = 0; s < nspec; ++s) {
      const std::string& card = f5[8 + s];
      EXPECT_EQ(wordsOf(card.substr(2, 2)), std::vector<std::string>{sys.species[s]});
      EXPECT_EQ(std::stod(card.substr(4, 6)), sys.counts[s]);
    }
  }
}

// What the analyzer cannot take is refused with a reason that names it:
// more than 8 species, more than 32109 atoms, a species name that is empty
// or longer than 4 characters, nothing added. At those limits it is taken.
TEST(File08Export, RefusesWhatTheAnalyzerCannotTake) {
  struct Case {
    std::string name;
    std::vector<std::string> species;
    std::vector<long long> atoms;
    bool frames;
    std::string reasonNames;  // "" when taken
  };
  const std::vector<std::string> eight = {"A", "B", "C", "D", "E", "F", "G", "Hhhh"};
  std::vector<std::string> nine = eight;
  nine.push_back("I");
  const Case cases[] = {
      {"8 species, 32109 atoms", eight, {32102, 1, 1, 1, 1, 1, 1, 1}, true, ""},
      {"9 species", nine, {1, 1, 1, 1, 1, 1, 1, 1, 1}, true, "9 species"},
      {"32110 atoms", {"Na", "Cl"}, {16055, 16055}, true, "32110 atoms"},
      {"a name of 5 characters", {"Na", "Chlor"}, {1, 1}, true, "Chlor"},
      {"an empty name", {"", "Cl"}, {1, 1}, true, "\"\""},
      {"no frames", {"Na", "Cl"}, {1, 1}, false, "no frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int nspec = static_cast<int>(c.species.size());
    File08Export e(50, 1);
    if (c.frames) {
      const Frame f =
          randomFrame({{{8, 0, 0}, {0, 8, 0}, {0, 0, 8}}}, std::vector<int>(nspec, 1), 5);
      e.add(f.points(), f.cell);
    }
    std::string out[3], why;
    const bool taken = e.texts(c.species, c.atoms, out, &why);
    EXPECT_EQ(taken, c.reasonNames.empty()) << why;
    if (taken) {
      EXPECT_FALSE(out[0].empty() || out[1].empty() || out[2].empty());
    } else {
      EXPECT_NE(why.find(c.reasonNames), std::string::npos) << why;
    }
  }
  // Names for more species than the frames held: refused, not read past
  // the counts.
  File08Export e(50, 1);
  const Frame f = randomFrame({{{8, 0, 0}, {0, 8, 0}, {0, 0, 8}}}, {1, 1}, 5);
  e.add(f.points(), f.cell);
  std::string out[3], why;
  EXPECT_FALSE(e.texts({"Na", "Cl", "K"}, {1, 1, 1}, out, &why));
  EXPECT_NE(why.find("3 species named"), std::string::npos) << why;
}

}  // namespace
}  // namespace korb::rdf
