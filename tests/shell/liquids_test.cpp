// The first shells of real liquids (tests/data/shell: korb-rdf's tables of
// trajectories made with LAMMPS), each trough read by eye from the table
// and written here: the minimum must lie in it, and an empty trough after
// an intramolecular peak must end the shell at its first empty row, with
// the bonded neighbours counted exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/first_shell.h"

namespace korb::shell {
namespace {

// One pair's columns of an rdf.dat, and the pairs counted in each row
// worked out from the running coordination number as korb-rdf keeps them
// (distinct pairs summed over the frames).
struct PairRows {
  std::vector<double> r, g, err, cn, counts;
  ShellRows rows() const {
    ShellRows s{r.data(), g.data(), cn.data(), counts.data(), static_cast<int>(r.size())};
    s.err = err.data();
    return s;
  }
  double cnAt(double radius) const {
    for (std::size_t k = 0; k < r.size(); ++k)
      if (std::fabs(r[k] - radius) < 1e-9) return cn[k];
    return NAN;
  }
};

PairRows readPair(const std::string& file, const std::string& a, const std::string& b) {
  std::ifstream in(std::string(KORB_TEST_DATA) + "/shell/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::string line;
  std::vector<std::string> names;
  std::map<std::string, double> atoms;
  double frames = 0;
  PairRows p;
  int gCol = -1;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (line.rfind("# r ", 0) == 0) {
      std::string w;
      while (s >> w) names.push_back(w);
      for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k] == "g(" + a + "-" + b + ")") gCol = static_cast<int>(k) - 1;  // after '#'
    } else if (line.rfind("# atoms:", 0) == 0) {
      std::string w;
      s >> w >> w;
      std::string name;
      double n;
      while (s >> name >> n) {
        atoms[name] = n;
        s.ignore(1);  // the comma
      }
    } else if (line.rfind("# frames used:", 0) == 0) {
      std::string w;
      s >> w >> w >> w >> frames;
    } else if (!line.empty() && line[0] != '#') {
      std::vector<double> v;
      for (double x; s >> x;) v.push_back(x);
      p.r.push_back(v.at(0));
      p.g.push_back(v.at(gCol));
      p.err.push_back(v.at(gCol + 1));
      p.cn.push_back(v.at(gCol + 2));
    }
  }
  EXPECT_GE(gCol, 1) << a << "-" << b << " in " << file;
  const double pairsPerCn = atoms[a] * frames / (a == b ? 2.0 : 1.0);
  for (std::size_t k = 0; k < p.cn.size(); ++k)
    p.counts.push_back(std::round((p.cn[k] - (k ? p.cn[k - 1] : 0.0)) * pairsPerCn));
  return p;
}

TEST(ShellOfLiquids, TroughsReadByEye) {
  struct Case {
    const char* file;
    const char* a;
    const char* b;
    double peakLo, peakHi;  // where the first peak's top lies
    double minLo, minHi;    // the trough's bottom, read off the table
  };
  const Case cases[] = {
      // SPC/E water: a trough flat within its noise from 3.2 to 3.55 A.
      {"water_spce_dr005.dat", "O", "O", 2.70, 2.80, 3.25, 3.45},
      {"water_spce_dr001.dat", "O", "O", 2.72, 2.78, 3.25, 3.50},
      // The intramolecular H-H spike at 1.63 A: g is 0.03 in the next bin
      // and rises from there.
      {"water_spce_dr005.dat", "H", "H", 1.60, 1.65, 1.67, 1.68},
      {"water_spce_dr001.dat", "H", "H", 1.62, 1.65, 1.64, 1.66},
      // Lennard-Jones melt in reduced units: g within 0.01 of its lowest
      // from 1.51 to 1.59.
      {"lj_melt.dat", "Ar", "Ar", 1.05, 1.10, 1.50, 1.60},
      // Network liquid silica.
      {"silica_liquid.dat", "Si", "Si", 3.02, 3.12, 3.65, 3.80},
      {"silica_liquid.dat", "Si", "O", 1.55, 1.65, 2.30, 2.65},
      {"silica_liquid.dat", "O", "O", 2.60, 2.75, 3.50, 3.90},
      // Methanol: hydrogen-bonded O-O and H-H, the broad methyl shell.
      {"methanol.dat", "O", "O", 2.70, 2.75, 3.30, 3.50},
      {"methanol.dat", "H", "H", 2.40, 2.45, 3.20, 3.45},
      {"methanol.dat", "Me", "Me", 4.00, 4.25, 5.50, 6.10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.a + "-" + c.b);
    const PairRows p = readPair(c.file, c.a, c.b);
    const ShellResult s = firstShell(p.rows());
    ASSERT_EQ(s.kind, ShellResult::Found);
    EXPECT_GE(s.rPeak, c.peakLo);
    EXPECT_LE(s.rPeak, c.peakHi);
    EXPECT_GE(s.rMin, c.minLo);
    EXPECT_LE(s.rMin, c.minHi);
    EXPECT_EQ(s.cnMin, p.cnAt(s.rMin));
  }
}

// Bonds within a molecule: a tall narrow peak, then nothing until the
// next molecule's atoms. The shell ends at the first empty row and holds
// exactly the bonded neighbours.
TEST(ShellOfLiquids, IntramolecularPeaksEndAtTheFirstEmptyRow) {
  struct Case {
    const char* file;
    const char* a;
    const char* b;
    double firstEmpty;
    double bonded;
  };
  const Case cases[] = {
      {"water_spce_dr005.dat", "O", "H", 1.075, 2}, {"water_spce_dr001.dat", "O", "H", 1.015, 2},
      {"methanol.dat", "O", "H", 0.975, 1},         {"methanol.dat", "Me", "O", 1.475, 1},
      {"methanol.dat", "Me", "H", 1.975, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.a + "-" + c.b);
    const PairRows p = readPair(c.file, c.a, c.b);
    const ShellResult s = firstShell(p.rows());
    ASSERT_EQ(s.kind, ShellResult::Found);
    EXPECT_NEAR(s.rMin, c.firstEmpty, 1e-9);
    EXPECT_EQ(s.gMin, 0.0);
    EXPECT_EQ(s.cnMin, c.bonded);
  }
}

}  // namespace
}  // namespace korb::shell
