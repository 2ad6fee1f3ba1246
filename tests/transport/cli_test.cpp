// korb-msd as a user runs it: random walks of known diffusion coefficient
// written as LAMMPS dumps in three ways (unwrapped columns, wrapped with
// image flags, wrapped alone), and the inputs it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_session.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using korb::testing::Outcome;

Outcome runMsd(const fs::path& dir, const std::string& args) {
  return korb::testing::runIn(dir, "'" KORB_MSD_BIN "' " + args);
}

enum class Layout { Unwrapped, Flags, Wrapped };

// `atoms` walkers (types 1 and 2 in turn) taking Gaussian steps of `sigma`
// per axis per frame in a cube of `edge`, every 10 steps for `frames`
// frames; `jump` moves atom 1 by half the cube after frame 3.
// With `velocities`, each frame also carries (r(k + 1) - r(k)) / 0.01 ps:
// velocities uncorrelated from one frame to the next, whose Green-Kubo
// integral by trapezoids is the same D as the MSD's, divided by
// `velocityUnit` (1000: A/fs).
std::string walks(Layout layout, int atoms, int frames, double sigma, double edge,
                  bool jump = false, int skipStepAt = -1, bool velocities = false,
                  double velocityUnit = 1) {
  std::mt19937_64 rng(42);
  std::normal_distribution<double> step(0.0, sigma);
  std::vector<double> x(3 * atoms);
  std::uniform_real_distribution<double> u(0, edge);
  for (double& v : x) v = u(rng);
  std::ostringstream out;
  out.precision(10);
  for (int k = 0; k < frames; ++k) {
    const long long timestep = 10LL * k + (skipStepAt >= 0 && k >= skipStepAt ? 10 : 0);
    out << "ITEM: TIMESTEP\n"
        << timestep << "\nITEM: NUMBER OF ATOMS\n"
        << atoms << "\nITEM: BOX BOUNDS pp pp pp\n0 " << edge << "\n0 " << edge << "\n0 " << edge
        << "\n";
    out << (layout == Layout::Unwrapped ? "ITEM: ATOMS id type xu yu zu"
            : layout == Layout::Flags   ? "ITEM: ATOMS id type x y z ix iy iz"
                                        : "ITEM: ATOMS id type x y z")
        << (velocities ? " vx vy vz\n" : "\n");
    std::vector<double> next(x.size());
    for (double& v : next) v = step(rng);
    for (int i = 0; i < atoms; ++i) {
      out << i + 1 << " " << 1 + i % 2;
      int image[3];
      for (int a = 0; a < 3; ++a) {
        const double v = x[3 * i + a];
        image[a] = static_cast<int>(std::floor(v / edge));
        out << " " << (layout == Layout::Unwrapped ? v : v - image[a] * edge);
      }
      if (layout == Layout::Flags) out << " " << image[0] << " " << image[1] << " " << image[2];
      if (velocities)
        for (int a = 0; a < 3; ++a) out << " " << next[3 * i + a] / 0.01 / velocityUnit;
      out << "\n";
    }
    for (std::size_t j = 0; j < x.size(); ++j) x[j] += next[j];
    if (jump && k == 3) x[0] += edge / 2;
  }
  return out.str();
}

// "name value err unit" rows of transport.dat.
double valueOf(const fs::path& file, const std::string& name, double* err = nullptr) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string n;
    double v, e;
    if (s >> n >> v >> e && n == name) {
      if (err) *err = e;
      return v;
    }
  }
  ADD_FAILURE() << name << " not in " << file;
  return NAN;
}

// D = sigma^2 / (2 tau) per axis: 0.3^2 / (2 x 0.01 ps) = 4.5 A^2/ps =
// 45 x 1e-9 m^2/s; independent walkers: Haven ratio 1. The three layouts
// of the same walks give the same numbers to print precision.
TEST(KorbMsd, RandomWalksInEveryLayout) {
  const fs::path dir = korb::testing::freshDir("korb_msd_walks");
  const std::string common =
      "--types 1=K,2=Cl --dt 1 --charges K=1,Cl=-1 --temperature 1000 --fit 0.05:1.0 ";
  for (const auto& [name, layout] :
       {std::pair{"unwrapped", Layout::Unwrapped}, std::pair{"flags", Layout::Flags},
        std::pair{"wrapped", Layout::Wrapped}}) {
    std::ofstream(dir / (std::string(name) + ".lammpstrj")) << walks(layout, 300, 400, 0.3, 25.0);
    const Outcome o = runMsd(dir, common + "-o " + name + " " + name + ".lammpstrj");
    ASSERT_EQ(o.status, 0) << name << "\n" << o.out;
    // Equal but for the last digits (the wrapped files' positions are
    // rounded after wrapping).
    for (const char* q : {"D(K)", "D(Cl)", "sigma", "sigma_NE", "haven"}) {
      const double v = valueOf(dir / name / "transport.dat", q);
      const double ref = valueOf(dir / "unwrapped/transport.dat", q);
      EXPECT_NEAR(v, ref, 1e-6 * std::fabs(ref)) << name << " " << q;
    }
  }
  for (const char* species : {"D(K)", "D(Cl)"}) {
    double err = 0;
    const double d = valueOf(dir / "unwrapped/transport.dat", species, &err);
    EXPECT_GT(err, 0) << species;
    EXPECT_NEAR(d, 45.0, 4 * err + 1.0) << species;
  }
  double err = 0;
  const double haven = valueOf(dir / "unwrapped/transport.dat", "haven", &err);
  EXPECT_GT(err, 0);
  EXPECT_NEAR(haven, 1.0, 4 * err);
  std::ifstream head(dir / "wrapped/transport.dat");
  const std::string text((std::istreambuf_iterator<char>(head)), {});
  EXPECT_NE(text.find("unwrapped by the nearest image of each step"), std::string::npos);
}

// The lines of a table without its header.
std::string rows(const fs::path& file) {
  std::ifstream in(file);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

// Series through a scratch file (a budget of 1 MB, some frames a chunk)
// give what they give in memory, to the last digit; velocities in A/fs
// (--units real) what they give in A/ps; and Green-Kubo's D what the MSD
// gives, within the errors.
TEST(KorbMsd, ScratchFileUnitsAndGreenKubo) {
  const fs::path dir = korb::testing::freshDir("korb_msd_scratch");
  std::ofstream(dir / "v.lammpstrj")
      << walks(Layout::Unwrapped, 300, 600, 0.3, 25.0, false, -1, true);
  std::ofstream(dir / "vfs.lammpstrj")
      << walks(Layout::Unwrapped, 300, 600, 0.3, 25.0, false, -1, true, 1000);
  const std::string common = "--types 1=K,2=Cl --dt 1 --fit 0.05:1.0 ";
  ASSERT_EQ(runMsd(dir, common + "-o mem v.lammpstrj").status, 0);
  const Outcome spilled = runMsd(dir, common + "--memory 1 --scratch . -o disk v.lammpstrj");
  ASSERT_EQ(spilled.status, 0) << spilled.out;
  ASSERT_EQ(runMsd(dir, common + "--units real -o real vfs.lammpstrj").status, 0);
  for (const char* table : {"msd.dat", "transport.dat", "vacf.dat"}) {
    EXPECT_EQ(rows(dir / "disk" / table), rows(dir / "mem" / table)) << table;
    EXPECT_FALSE(rows(dir / "mem" / table).empty()) << table;
  }
  const std::string head = korb::testing::readFile(dir / "disk/transport.dat");
  EXPECT_NE(head.find("# series held in a scratch file of "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 5)
      << "a scratch file was left behind";
  for (const char* species : {"K", "Cl"}) {
    double err = 0, gkErr = 0;
    const std::string name = std::string("(") + species + ")";
    const double d = valueOf(dir / "mem/transport.dat", "D" + name, &err);
    const double gk = valueOf(dir / "mem/transport.dat", "D_GK" + name, &gkErr);
    EXPECT_NEAR(gk, d, 4 * std::hypot(err, gkErr)) << species;
    EXPECT_NEAR(gk, 45.0, 4 * gkErr + 1.0) << species;
    EXPECT_NEAR(valueOf(dir / "real/transport.dat", "D_GK" + name), gk, 1e-6 * gk) << species;
  }
}

// One A and one B moving as one (B = A + a fixed offset), beside a heavy
// X that keeps the centre of mass still: the distinct term of A and B is
// the self term of A, and with like charges the conductivity is twice the
// Nernst-Einstein estimate (Haven ratio 1/2), exactly.
TEST(KorbMsd, TwoSpeciesMovingTogether) {
  const fs::path dir = korb::testing::freshDir("korb_msd_together");
  std::mt19937_64 rng(7);
  std::normal_distribution<double> step(0.0, 0.3);
  double a[3] = {5, 5, 5};
  std::ofstream out(dir / "pair.lammpstrj");
  out.precision(12);
  for (int k = 0; k < 500; ++k) {
    out << "ITEM: TIMESTEP\n"
        << 10 * k << "\nITEM: NUMBER OF ATOMS\n3\nITEM: BOX BOUNDS pp pp pp\n0 30\n0 30\n0 30\n"
        << "ITEM: ATOMS id type xu yu zu\n1 1 " << a[0] << " " << a[1] << " " << a[2] << "\n2 2 "
        << a[0] + 2 << " " << a[1] - 1 << " " << a[2] + 0.5 << "\n3 3 20 20 20\n";
    for (double& c : a) c += step(rng);
  }
  out.close();
  const Outcome o = runMsd(dir,
                           "--types 1=A,2=B,3=X --masses A=1,B=1,X=1e12 --charges A=1,B=1,X=0 "
                           "--temperature 1000 --dt 1 --fit 0.1:2 pair.lammpstrj");
  ASSERT_EQ(o.status, 0) << o.out;
  const fs::path t = dir / "transport.dat";
  const double self = valueOf(t, "L_self(A,A)");
  EXPECT_GT(self, 0);
  EXPECT_NEAR(valueOf(t, "L(A,B)"), self, 1e-6 * self);
  EXPECT_NEAR(valueOf(t, "L(A,A)"), self, 1e-6 * self);
  EXPECT_NEAR(valueOf(t, "L_distinct(A,A)"), 0.0, 1e-6 * self);
  EXPECT_NEAR(valueOf(t, "sigma"), 4 * self, 4e-6 * self);
  EXPECT_NEAR(valueOf(t, "haven"), 0.5, 1e-6);
  EXPECT_NEAR(valueOf(t, "D(X)"), 0.0, 1e-9);
}

TEST(KorbMsd, RefusalsAndUsageErrors) {
  const fs::path dir = korb::testing::freshDir("korb_msd_refused");
  std::ofstream(dir / "ok.lammpstrj") << walks(Layout::Unwrapped, 20, 30, 0.3, 25.0);
  std::ofstream(dir / "gap.lammpstrj") << walks(Layout::Unwrapped, 20, 30, 0.3, 25.0, false, 12);
  std::ofstream(dir / "jump.lammpstrj") << walks(Layout::Wrapped, 20, 30, 0.3, 25.0, true);
  std::string fewer = walks(Layout::Unwrapped, 20, 3, 0.3, 25.0);
  fewer += walks(Layout::Unwrapped, 19, 3, 0.3, 25.0);
  std::ofstream(dir / "fewer.lammpstrj") << fewer;
  // Frame 2 numbers its atoms 1..19 and 21: atom 20 gone, another in its place.
  std::string other = walks(Layout::Unwrapped, 20, 3, 0.3, 25.0);
  const std::size_t second = other.find("ITEM: TIMESTEP", 1);
  const std::size_t last = other.rfind("\n20 2 ", other.find("ITEM: TIMESTEP", second + 1));
  other.replace(last, 6, "\n21 2 ");
  std::ofstream(dir / "other.lammpstrj") << other;
  std::ofstream(dir / "fast.lammpstrj")
      << walks(Layout::Unwrapped, 20, 30, 0.3, 25.0, false, -1, true);
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"ok.lammpstrj", 2, "give the time between frames: --dt"},
      {"--dt 1 --frame-dt 2 ok.lammpstrj", 2, "give the time between frames"},
      {"--dt 1 --fit 2:1 ok.lammpstrj", 2, "--fit needs 0 <= t1 < t2"},
      {"--dt 1 --types 1=K,2=Cl gap.lammpstrj", 1,
       "the frames are not equally spaced in time: step 130 follows step 110"},
      {"--dt 1 --types 1=K,2=Cl fewer.lammpstrj", 1,
       "the frame holds 19 atoms, the first frame 20: every frame must hold the same atoms"},
      {"--dt 1 --types 1=K,2=Cl other.lammpstrj", 1,
       "frame 2: the atoms differ from the first frame's: id 21 where the first frame has id 20"},
      {"--dt 1 --types 1=K,2=Cl jump.lammpstrj", 1,
       "more than a third of the cell's smallest width (8.333 A): the frames are too far apart"},
      {"--dt 1 ok.lammpstrj", 1,
       "no mass for 1 (a mass column, --masses 1=M, or an element's name)"},
      {"--dt 1 --types 1=K,2=Cl --temperature 1000 ok.lammpstrj", 1,
       "the atoms need charges (a q column or --charges)"},
      {"--dt 1 --types 1=K,2=Cl --charges K=1,Cl=-1 --temperature 1000 fast.lammpstrj", 1,
       "K against --temperature 1000 K: are they in A/fs (--units real)"},
      {"--dt 1 --units ps ok.lammpstrj", 2, "--units takes metal or real"},
      {"--dt 1 --memory 0 ok.lammpstrj", 2, "--memory must be at least 1"},
  };
  for (const Case& c : cases) {
    const Outcome o = runMsd(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}

}  // namespace
