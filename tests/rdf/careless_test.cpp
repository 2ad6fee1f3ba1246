// korb-rdf given what a careless user or script gives it: files that claim
// more than they hold, endless lines, special files, absurd options, cells
// too thin or too skewed, positions far away, destinations that cannot
// take a file, signals while the files are written. Each ends through the
// program's own statuses, with its message, the previous run's files
// untouched byte for byte and no temporary file; memory stays bounded
// (under an address-space limit, so that a regression fails, not swaps).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_session.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using korb::testing::Outcome;

fs::path freshDir(const std::string& name) {
  return korb::testing::freshDir("korb_rdf_careless_" + name);
}

void put(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
  return korb::testing::readFile(file);
}

// The rows of a table without its # header.
std::string body(const fs::path& file) {
  std::istringstream in(read(file));
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.empty() || line[0] != '#') out += line + "\n";
  return out;
}

bool anyTemporary(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

// One frame of a LAMMPS dump: `box` the BOX BOUNDS flags and three lines,
// `atoms` the count claimed, `lines` the atom lines.
std::string frame(const std::string& box, long long atoms, const std::string& lines,
                  long long step = 0) {
  return "ITEM: TIMESTEP\n" + std::to_string(step) + "\nITEM: NUMBER OF ATOMS\n" +
         std::to_string(atoms) + "\nITEM: BOX BOUNDS " + box + "ITEM: ATOMS id type x y z\n" +
         lines;
}

const std::string kCube = "pp pp pp\n0 25\n0 25\n0 25\n";
const std::string kFour = "1 1 1 1 1\n2 2 5 5 5\n3 1 3 1 1\n4 2 7 5 5\n";

// The same four atoms in a cube's lattice given with tilts many times its
// edge: b = (2500000, 25, 0) is b + 10^5 a.
const std::string kTilted = "xy xz yz pp pp pp\n0 2500025 2500000\n0 25 0\n0 25 0\n";

std::string xyz(const std::string& lattice, const std::string& atoms) {
  return "4\nLattice=\"" + lattice + "\"\n" + atoms;
}
const std::string kXyzAtoms = "Na 1 1 1\nCl 5 5 5\nNa 3 1 1\nCl 7 5 5\n";

// A gzip file of `n` bytes of NUL without a line end (a few hundred KB
// compressed for some hundred MB).
void gzipOfNuls(const fs::path& file, std::size_t n) {
  gzFile g = gzopen(file.c_str(), "wb9");
  const std::string zeros(1 << 20, '\0');
  for (std::size_t done = 0; done < n; done += zeros.size())
    gzwrite(g, zeros.data(), static_cast<unsigned>(zeros.size()));
  gzclose(g);
}

struct Case {
  std::string name, args;
  int status;
  std::vector<std::string> message;  // each must appear
};

#if defined(KORB_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Runs korb-rdf in `dir` (under an address-space limit of `limitKb`, where
// the build is not sanitized: the sanitizers reserve terabytes of it).
Outcome rdf(const fs::path& dir, const std::string& args, long limitKb = 0) {
  std::string cmd = "'" KORB_RDF_BIN "' " + args;
  if (limitKb > 0 && !kSanitized) cmd = "ulimit -v " + std::to_string(limitKb) + " && " + cmd;
  return korb::testing::runIn(dir, cmd);
}

class Careless : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    put(dir_ / "ok.lammpstrj", frame(kCube, 4, kFour));
    // The previous run's files, which a refused run must leave as they are.
    const Outcome before = rdf(dir_, "--rmax 8 -o out ok.lammpstrj");
    ASSERT_EQ(before.status, 0) << before.out;
    rdfBefore_ = read(dir_ / "out/rdf.dat");
    shellBefore_ = read(dir_ / "out/shell.dat");
  }

  void expectRefused(const Case& c, long limitKb = 0) {
    const Outcome o = rdf(dir_, "-o out " + c.args, limitKb);
    EXPECT_EQ(o.status, c.status) << c.name << "\n" << o.out;
    for (const std::string& m : c.message)
      EXPECT_NE(o.out.find(m), std::string::npos) << c.name << ": " << m << "\n" << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << c.name << ": a raw escape byte";
    EXPECT_TRUE(read(dir_ / "out/rdf.dat") == rdfBefore_) << c.name << ": rdf.dat replaced";
    EXPECT_TRUE(read(dir_ / "out/shell.dat") == shellBefore_) << c.name << ": shell.dat replaced";
    EXPECT_FALSE(anyTemporary(dir_)) << c.name;
  }

  fs::path dir_;
  std::string rdfBefore_, shellBefore_;
};

TEST_F(Careless, BadTrajectoriesAreRefusedInBoundedMemory) {
  const fs::path d = dir_;
  put(d / "claims.lammpstrj", frame(kCube, 100'000'000, kFour));
  put(d / "claims_billions.lammpstrj", frame(kCube, 2'000'000'000, kFour));
  put(d / "claims.xyz", "400000000000000000\nLattice=\"25 0 0 0 25 0 0 0 25\"\n" + kXyzAtoms);
  put(d / "long_line.lammpstrj", frame(kCube, 4, "1 1 1 1 1" + std::string(100000, ' ') + "\n"));
  gzipOfNuls(d / "nuls.lammpstrj.gz", std::size_t{300} << 20);
  put(d / "escape.lammpstrj", frame(kCube, 4, "1 1 1 1 \x1b[2J\n2 2 5 5 5\n"));
  put(d / "short.lammpstrj",
      frame(kCube, 4, kFour) + frame(kCube, 4, "1 1 1 1 1\n", 10) + frame(kCube, 4, kFour, 20));
  std::string many;
  for (int k = 1; k <= 1001; ++k) many += std::to_string(k) + " " + std::to_string(k) + " 1 1 1\n";
  put(d / "species.lammpstrj", frame(kCube, 1001, many));
  std::string hundred;
  for (int k = 1; k <= 100; ++k)
    hundred += std::to_string(k) + " " + std::to_string(k) + " 1 1 1\n";
  put(d / "hundred.lammpstrj", frame(kCube, 100, hundred));
  put(d / "far.lammpstrj", frame(kCube, 4, "1 1 1e300 1 1\n2 2 5 5 5\n3 1 3 1 1\n4 2 7 5 5\n"));
  put(d / "sliver.lammpstrj", frame("pp pp pp\n0 1e-300\n0 25\n0 25\n", 4, kFour));
  put(d / "thin.xyz", xyz("25 0 0 0 1e-4 0 0 0 25", kXyzAtoms));
  const Case cases[] = {
      {"claimed atoms", "claims.lammpstrj", 1, {"frame 1, line 14", "after 4 of the 100000000"}},
      {"claimed billions", "claims_billions.lammpstrj", 1, {"after 4 of the 2000000000"}},
      {"claimed xyz count", "claims.xyz", 1, {"after 4 of the 400000000000000000 atom lines"}},
      {"long line", "long_line.lammpstrj", 1, {"line 10", "runs past 65536 bytes"}},
      {"gzip of NULs", "nuls.lammpstrj.gz", 1, {"line 1", "runs past 65536 bytes", "\\0\\0"}},
      {"device read as a dump", "--format lammpstrj /dev/zero", 1, {"runs past 65536 bytes"}},
      {"device to detect", "/dev/zero", 1, {"not a regular file (a device)", "--format"}},
      {"escape sequence", "escape.lammpstrj", 1, {"line 10", "\\x1b[2J"}},
      {"frame short of a line",
       "short.lammpstrj",
       1,
       {"frame 2, line 24", "1 atom lines where ITEM: NUMBER OF ATOMS says 4",
        "'ITEM: TIMESTEP' stands in place of atom line 2"}},
      {"a frame short of a line, skipped",
       "--every 2 short.lammpstrj",
       1,
       {"frame 2, line 24", "'ITEM: TIMESTEP' stands in place of atom line 2"}},
      {"too many species", "species.lammpstrj", 1, {"more than 1000 species"}},
      {"too many pair bins",
       "--dr 0.01 hundred.lammpstrj",
       1,
       {"100 species make 5050 pairs", "5050000 pair bins", "more than the 4000000"}},
      {"position far away", "far.lammpstrj", 1, {"frame 1: atom 1 lies 4e+298 cell widths"}},
      {"a sliver of a cell", "sliver.lammpstrj", 1, {"frame 1: rmax 10 A is 1e+301 times"}},
      {"a thin lattice", "thin.xyz", 1, {"frame 1: rmax 10 A is 1e+05 times", "(0.0001 A"}},
      {"rmax far past the cell",
       "--rmax 1e12 --dr 1e10 ok.lammpstrj",
       1,
       {"rmax 1e+12 A is 4e+10 times the cell's smallest width (25 A"}},
      {"rmax 200 widths", "--rmax 5000 ok.lammpstrj", 1, {"is 200 times", "at most 20 times"}},
  };
  // 1.5 GB of address space: two counting threads and the reader, their
  // stacks and allocator arenas, and the tables of a real frame fit many
  // times over; what the files claim does not.
  for (const Case& c : cases) expectRefused(c, 1'500'000);
}

TEST_F(Careless, AbsurdOptionsAreUsageErrors) {
  const Case cases[] = {
      {"blocks past an int",
       "--blocks 2147483648 ok.lammpstrj",
       2,
       {"--blocks must be at most 1000, not 2147483648"}},
      {"blocks past 32 bits", "--blocks 4294967296 ok.lammpstrj", 2, {"--blocks must be at most"}},
      {"blocks past 64 bits",
       "--blocks 99999999999999999999 ok.lammpstrj",
       2,
       {"--blocks must be at most 1000"}},
      {"frames past 64 bits",
       "--every 99999999999999999999 ok.lammpstrj",
       2,
       {"--every must be at most"}},
      {"ten million bins", "--dr 1e-6 ok.lammpstrj", 2, {"10000000 bins, more than the 1000000"}},
      {"an endless transform",
       "--sq --rmax 20 --dr 0.0005 --qmax 40 --dq 0.001 ok.lammpstrj",
       2,
       {"--sq: 40000 bins times 40000 q values"}},
      {"escape in an option", "--rmax \"$(printf '\\033[2J')\" ok.lammpstrj", 2, {"\\x1b[2J"}},
  };
  for (const Case& c : cases) expectRefused(c);
  // --threads beyond what can help is taken as the most there are.
  const Outcome o = rdf(dir_, "--threads 100000 -o many ok.lammpstrj");
  EXPECT_EQ(o.status, 0) << o.out;
}

TEST_F(Careless, DestinationsAreCheckedBeforeAnyFileIsWritten) {
  put(dir_ / "plain_file", "not a folder\n");
  put(dir_ / "measured.dat", "1 1\n2 1\n");
  fs::create_directories(dir_ / "taken/sq.dat");  // a folder where sq.dat must go
  const Case cases[] = {
      {"--file08 names a file",
       "--file08 plain_file ok.lammpstrj",
       1,
       {"cannot create the folder plain_file"}},
      {"-o below a file", "-o plain_file/x ok.lammpstrj", 1, {"plain_file is not a folder"}},
      {"a folder where a table goes",
       "-o taken --sq ok.lammpstrj",
       1,
       {"cannot create taken/sq.dat"}},
      {"--compare on a missing file",
       "--sq --compare missing.dat ok.lammpstrj",
       1,
       {"--compare: missing.dat: cannot be read: No such file or directory"}},
      {"--compare on a device",
       "--sq --compare /dev/zero ok.lammpstrj",
       1,
       {"/dev/zero: line 1 is longer than 4095 characters"}},
  };
  for (const Case& c : cases) expectRefused(c);
  EXPECT_FALSE(fs::exists(dir_ / "taken/rdf.dat"));
}

TEST_F(Careless, PipesAreReadOnceOrRefused) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // The format to be detected: refused before the pipe is opened.
  expectRefused(
      {"pipe to detect", "fifo", 1, {"fifo: is not a regular file (a pipe)", "--format"}});
  // Named: read once, plain or compressed, as a file would be.
  for (const char* feed : {"cat", "gzip -c"}) {
    const Outcome o = korb::testing::runIn(
        dir_, std::string(feed) + " ok.lammpstrj | '" KORB_RDF_BIN
                                  "' --rmax 8 --format lammpstrj -o piped /dev/stdin");
    ASSERT_EQ(o.status, 0) << feed << "\n" << o.out;
    EXPECT_TRUE(body(dir_ / "piped/rdf.dat") == body(dir_ / "out/rdf.dat")) << feed;
  }
}

// The same lattice gives the same answer however its cell is written: a
// LAMMPS tilt of 10^5 box lengths, an XYZ lattice vector 10^5 a + b, and a
// lattice in no particular orientation are counted as the plain cube.
TEST_F(Careless, SkewedCellsOfOneLatticeCountAsItsCompactCell) {
  put(dir_ / "tilted.lammpstrj", frame(kTilted, 4, kFour));
  put(dir_ / "cube.xyz", xyz("25 0 0 0 25 0 0 0 25", kXyzAtoms));
  put(dir_ / "skewed.xyz", xyz("25 0 0 2500000 25 0 -75 50 25", kXyzAtoms));
  const struct {
    const char *a, *b;
  } same[] = {{"ok.lammpstrj", "tilted.lammpstrj"}, {"cube.xyz", "skewed.xyz"}};
  for (const auto& s : same) {
    for (const char* f : {s.a, s.b}) {
      const Outcome o = rdf(dir_, std::string("--rmax 12 -o out_") + f + " " + f);
      ASSERT_EQ(o.status, 0) << f << "\n" << o.out;
    }
    const std::string a = body(dir_ / ("out_" + std::string(s.a)) / "rdf.dat");
    EXPECT_NE(a.find(" 1.00000000e+00"), std::string::npos);  // something was counted
    EXPECT_TRUE(a == body(dir_ / ("out_" + std::string(s.b)) / "rdf.dat")) << s.b;
  }
}

// SIGTERM at any moment of a run (reading, counting, writing): the folder
// holds the whole previous run or the whole new one, never a mix, and no
// temporary file.
TEST_F(Careless, ASignalLeavesOneWholeRun) {
  const std::string traj = std::string(KORB_EXAMPLES) + "/kcl_traj.lammpstrj.gz";
  ASSERT_EQ(rdf(dir_, "--rmax 8 --sq -o sig " + traj).status, 0);
  const std::string oldRdf = read(dir_ / "sig/rdf.dat"), oldSq = read(dir_ / "sig/sq.dat");
  ASSERT_EQ(rdf(dir_, "--rmax 9 --sq -o fresh " + traj).status, 0);
  const std::string newRdf = read(dir_ / "fresh/rdf.dat"), newSq = read(dir_ / "fresh/sq.dat");
  std::mt19937 random(7);
  int whole = 0, cut = 0;
  for (int round = 0; round < 24; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      fs::current_path(dir_);
      execl(KORB_RDF_BIN, KORB_RDF_BIN, "--rmax", "9", "--sq", "-o", "sig", traj.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    (WIFSIGNALED(status) ? cut : whole) += 1;
    const std::string r = read(dir_ / "sig/rdf.dat"), q = read(dir_ / "sig/sq.dat");
    const bool wasOld = r == oldRdf && q == oldSq, wasNew = r == newRdf && q == newSq;
    EXPECT_TRUE(wasOld || wasNew) << "round " << round << ": a mix of two runs";
    EXPECT_FALSE(anyTemporary(dir_)) << "round " << round;
    if (wasNew) {
      ASSERT_EQ(rdf(dir_, "--rmax 8 --sq -o sig " + traj).status, 0);
    }
  }
  // Both ends were met: some runs cut, some finished.
  EXPECT_GT(cut, 0);
}

}  // namespace
