// korb-rdf as a user runs it: exit status, messages and files for usage
// errors, refused inputs and a run on the bundled KCl trajectory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_session.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

using korb::testing::Outcome;  // standard output and error, exit status

Outcome runRdf(const fs::path& dir, const std::string& args) {
  return korb::testing::runIn(dir, "'" KORB_RDF_BIN "' " + args);
}

fs::path freshDir(const std::string& name) {
  return korb::testing::freshDir("korb_rdf_cli_" + name);
}

const std::string kKcl = std::string(KORB_EXAMPLES) + "/kcl_traj.lammpstrj.gz";

// A LAMMPS dump of two frames of four atoms in a cube of 10 Å.
std::string dump(const std::string& secondAtomLine = "2 2 5.0 5.0 5.0") {
  std::string t;
  for (int step : {0, 100}) {
    t += "ITEM: TIMESTEP\n" + std::to_string(step) + "\nITEM: NUMBER OF ATOMS\n4\n";
    t += "ITEM: BOX BOUNDS pp pp pp\n0 10\n0 10\n0 10\nITEM: ATOMS id type x y z\n";
    t += "1 1 1.0 1.0 1.0\n";
    t += (step == 100 ? secondAtomLine : std::string("2 2 5.0 5.0 5.0")) + "\n";
    t += "3 1 3.0 1.0 1.0\n4 2 7.0 5.0 5.0\n";
  }
  return t;
}

TEST(RdfCli, UsageErrorsExitTwoWithTheUsageAndWriteNothing) {
  const fs::path dir = freshDir("usage");
  std::ofstream(dir / "t.lammpstrj") << dump();
  struct Case {
    std::string args, message;
  } cases[] = {
      {"", "no trajectory file given"},
      {"--bogus t.lammpstrj", "unknown option --bogus"},
      {"t.lammpstrj --rmax", "--rmax needs a value"},
      {"--rmax 10 --dr 0.03 t.lammpstrj", "is not a whole number of bins"},
      {"--rmax abc t.lammpstrj", "--rmax needs a number, not \"abc\""},
      {"--dr 0 t.lammpstrj", "--dr must be above 0"},
      {"--first 0 t.lammpstrj", "--first must be at least 1"},
      {"--first 3 --last 2 t.lammpstrj", "--last lies before --first"},
      {"--every 1.5 t.lammpstrj", "--every needs a whole number"},
      {"--blocks 0 t.lammpstrj", "--blocks must be at least 1"},
      {"--threads 0 t.lammpstrj", "--threads must be at least 1"},
      {"--format pdb t.lammpstrj",
       "--format takes auto, lammpstrj, xyz, snapshot, xtc, trr, dcd or netcdf"},
      {"--types 1:K t.lammpstrj", "korb-rdf: --types: '1:K' is not TYPE=NAME"},
      {"--box 10,10 t.lammpstrj", "korb-rdf: --box takes a,b,c"},
      {"--pairs K t.lammpstrj", "--pairs: \"K\" is not a pair like K-Cl"},
      {"--pairs 1-2,2-1,1-2 t.lammpstrj", "--pairs: \"1-2\" is named twice"},
      {"--pairs 1-3 t.lammpstrj", "--pairs: no species \"3\" in the trajectory (species: 1, 2)"},
  };
  for (const Case& c : cases) {
    const Outcome o = runRdf(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, 2) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find("Usage: korb-rdf [options] TRAJECTORY...  (korb-rdf --help lists the "
                         "options)"),
              std::string::npos)
        << c.args;
    // One line of usage, not the list of every option.
    EXPECT_EQ(o.out.find("--threads T"), std::string::npos) << c.args;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}

TEST(RdfCli, RefusedInputsExitOneNameTheirPlaceAndWriteNothing) {
  const fs::path dir = freshDir("refused");
  std::ofstream(dir / "bad.lammpstrj") << dump("2 2 5.0 five 5.0");
  std::ofstream(dir / "good.lammpstrj") << dump();
  struct Case {
    std::string args;
    std::vector<std::string> message;
  } cases[] = {
      {"bad.lammpstrj", {"bad.lammpstrj", "frame 2", "line 24", "five"}},
      {"good.lammpstrj bad.lammpstrj", {"bad.lammpstrj", "frame 2", "line 24", "five"}},
      {"missing.lammpstrj", {"missing.lammpstrj"}},
      {"--first 3 good.lammpstrj", {"no frame in the selection"}},
  };
  for (const Case& c : cases) {
    const Outcome o = runRdf(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, 1) << c.args << "\n" << o.out;
    for (const std::string& m : c.message)
      EXPECT_NE(o.out.find(m), std::string::npos) << c.args << ": " << m << "\n" << o.out;
    EXPECT_EQ(o.out.find("Usage:"), std::string::npos) << c.args;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}

std::vector<std::vector<std::string>> rows(const fs::path& file, std::string* columns) {
  std::ifstream in(file);
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# r ", 0) == 0 || line.rfind("# pair ", 0) == 0) *columns = line;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::vector<std::string> f;
    for (std::string w; s >> w;) f.push_back(w);
    out.push_back(f);
  }
  return out;
}

TEST(RdfCli, KclTrajectoryGivesTablesAndFirstShells) {
  const fs::path dir = freshDir("kcl");
  const Outcome o = runRdf(dir, "--pairs K-Cl,Cl-Cl --blocks 4 -o new/folder " + kKcl);
  ASSERT_EQ(o.status, 0) << o.out;
  // Standard error is a pipe here: no progress line.
  EXPECT_EQ(o.out.find("frames/s"), std::string::npos) << o.out;
  std::string columns;
  const auto rdf = rows(dir / "new/folder/rdf.dat", &columns);
  EXPECT_EQ(columns,
            "# r g(K-Cl) err(K-Cl) cn(K-Cl) cnerr(K-Cl) g(Cl-Cl) err(Cl-Cl) cn(Cl-Cl) "
            "cnerr(Cl-Cl)");
  ASSERT_EQ(rdf.size(), 200u);
  EXPECT_EQ(rdf[0][0], "0.025000");
  EXPECT_EQ(rdf[199][0], "9.975000");
  for (const auto& r : rdf) ASSERT_EQ(r.size(), 9u);
  // g tends to 1 at 10 Å; cn of Cl around K there is about 4 pi/3 10^3 500/V.
  EXPECT_NEAR(std::stod(rdf[199][1]), 1.0, 0.1);
  const auto shells = rows(dir / "new/folder/shell.dat", &columns);
  EXPECT_EQ(columns, "# pair r_peak g_peak r_min g_min cn cnerr");
  ASSERT_EQ(shells.size(), 2u);
  EXPECT_EQ(shells[0][0], "K-Cl");
  const double rPeak = std::stod(shells[0][1]), rMin = std::stod(shells[0][3]);
  const double cn = std::stod(shells[0][5]), err = std::stod(shells[0][6]);
  EXPECT_GT(rPeak, 2.7);
  EXPECT_LT(rPeak, 3.3);
  EXPECT_GT(rMin, rPeak);
  EXPECT_GT(cn, 4.0);
  EXPECT_LT(cn, 7.0);
  EXPECT_GT(err, 0.0);
  EXPECT_LT(err, 0.2);
  std::ifstream head(dir / "new/folder/rdf.dat");
  std::string text((std::istreambuf_iterator<char>(head)), {});
  EXPECT_NE(text.find("# blocks: 4"), std::string::npos);
  EXPECT_NE(text.find("# frames used: 20 (1 to 20 every 1), skipped: 0"), std::string::npos);
  EXPECT_NE(text.find("# atoms: K 500, Cl 500"), std::string::npos);
  EXPECT_NE(text.find("# images beyond the nearest: not needed"), std::string::npos);
}

// --types naming a type the trajectory does not have is said (a typo would
// otherwise leave the type it meant under its number), and the run goes on.
TEST(RdfCli, TypeNamesWithoutAtomsAreSaid) {
  const fs::path dir = freshDir("types");
  std::ofstream(dir / "t.lammpstrj") << dump();
  const Outcome o = runRdf(dir, "--rmax 4 --types 1=K,3=Cl -o out t.lammpstrj");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("t.lammpstrj: frame 1: --types names type 3 (Cl), of which the frame "
                       "has no atom"),
            std::string::npos)
      << o.out;
  const Outcome fine = runRdf(dir, "--rmax 4 --types 1=K,2=Cl -o fine t.lammpstrj");
  EXPECT_EQ(fine.status, 0) << fine.out;
  EXPECT_EQ(fine.out.find("--types names"), std::string::npos) << fine.out;
}

TEST(RdfCli, HelpAndVersion) {
  const fs::path dir = freshDir("help");
  Outcome o = runRdf(dir, "--help");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("Usage: korb-rdf"), std::string::npos);
  EXPECT_NE(o.out.find("--threads T"), std::string::npos);
  EXPECT_NE(o.out.find("Example: korb-rdf"), std::string::npos);
  EXPECT_NE(o.out.find("running coordination number"), std::string::npos);
  o = runRdf(dir, "--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "korb-rdf 0.1.0\n");
}

}  // namespace

namespace {

Outcome runQel04(const fs::path& dir, const std::string& script) {
  std::ofstream(dir / "session.txt") << script;
  const std::string cmd =
      "cd '" + dir.string() + "' && '" KORB_QEL04_BIN "' --script session.txt 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  std::string out;
  if (f == nullptr) return {-1, out};
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  const int status = pclose(f);
  return {WEXITSTATUS(status), out};
}

// --file08: the analyzer's file08 command reads what korb-rdf wrote and
// shows it; its histograms hold, box by box, the pairs korb-rdf counted.
TEST(RdfCli, File08ExportShownByTheAnalyzer) {
  const fs::path dir = freshDir("file08");
  const Outcome o = runRdf(dir, "--dr 0.01 -o out --file08 for_qel04 " + kKcl);
  ASSERT_EQ(o.status, 0) << o.out;
  // Pairs within 10 Å from both: the analyzer's boxes 1..999 of Cl-K, and
  // korb-rdf's K-Cl cn at its last bin times the K atoms and the frames.
  std::ifstream f8(dir / "for_qel04/file08.dat");
  std::string line;
  std::getline(f8, line);
  EXPECT_EQ(line,
            "         1      1001        20         2         0         0         0         3");
  long long sum = 0;
  for (int k = 1; k <= 999 && std::getline(f8, line); ++k) sum += std::stoll(line.substr(10, 10));
  std::string columns;
  const auto rdf = rows(dir / "out/rdf.dat", &columns);
  ASSERT_EQ(rdf.size(), 1000u);
  const double cn = std::stod(rdf[999][7]);  // cn(K-Cl)
  EXPECT_EQ(sum, std::llround(cn * 500 * 20));

  const Outcome q = runQel04(dir / "for_qel04",
                             "menu 1. file08.dat (standard MD output)\ntype\npress End program\n");
  ASSERT_EQ(q.status, 0) << q.out;
  EXPECT_NE(q.out.find("NRECRD(2)         20\n"), std::string::npos) << q.out;
  EXPECT_NE(q.out.find("== dialog Display Menu ==\n"), std::string::npos) << q.out;
  // The analyzer's first shell of Cl-K (0.01 Å boxes) next to korb-rdf's.
  const std::size_t at = q.out.find(" Cl- K ");
  ASSERT_NE(at, std::string::npos) << q.out;
  std::istringstream shell(q.out.substr(at + 7, 60));
  double rPeak = 0, gPeak = 0, rMin = 0, gMin = 0, cnMin = 0;
  shell >> rPeak >> gPeak >> rMin >> gMin >> cnMin;
  EXPECT_NEAR(rPeak, 0.29, 0.01);
  EXPECT_NEAR(cnMin, 5.5, 0.2);
}

}  // namespace

namespace {

// Two files read as one trajectory: the second lists its species in the
// other order, and they keep their places by name.
TEST(RdfCli, FilesOfOneTrajectoryMatchSpeciesByName) {
  const fs::path dir = freshDir("names");
  const std::string head = "4\nLattice=\"10 0 0 0 10 0 0 0 10\" Properties=species:S:1:pos:R:3\n";
  std::ofstream(dir / "a.xyz") << head << "K 0 0 0\nK 3 0 0\nCl 0 5 0\nCl 0 5 4\n";
  std::ofstream(dir / "b.xyz") << head << "Cl 0 5 0\nCl 0 5 4\nK 0 0 0\nK 3 0 0\n";
  ASSERT_EQ(runRdf(dir, "--rmax 5 --dr 0.5 -o ab a.xyz b.xyz").status, 0);
  ASSERT_EQ(runRdf(dir, "--rmax 5 --dr 0.5 -o aa a.xyz a.xyz").status, 0);
  std::string columns;
  const auto ab = rows(dir / "ab/rdf.dat", &columns);
  EXPECT_EQ(columns,
            "# r g(K-K) err(K-K) cn(K-K) cnerr(K-K) g(K-Cl) err(K-Cl) cn(K-Cl) "
            "cnerr(K-Cl) g(Cl-Cl) err(Cl-Cl) cn(Cl-Cl) cnerr(Cl-Cl)");
  EXPECT_EQ(ab, rows(dir / "aa/rdf.dat", &columns));
  // K-K: the pair at 3 A, bin 6, in both frames.
  ASSERT_EQ(ab.size(), 10u);
  EXPECT_NE(ab[6][1], "0.00000000e+00");
  EXPECT_EQ(ab[8][1], "0.00000000e+00");
}

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Binary trajectories through korb-rdf: a DCD and a NetCDF file of the same
// single-precision positions and cells give the same table, and the header
// says the formats and the topology.
TEST(RdfCli, BinaryTrajectoriesWithATopology) {
  const fs::path dir = freshDir("binary");
  const std::string data = std::string(KORB_TEST_DATA) + "/binary/";
  const std::string common = "--rmax 9 --dr 0.25 --topology " + data + "source.lammpstrj ";
  ASSERT_EQ(runRdf(dir, common + "-o dcd " + data + "mda.dcd").status, 0);
  ASSERT_EQ(runRdf(dir, common + "-o nc " + data + "mda.nc").status, 0);
  std::string columns;
  const auto dcd = rows(dir / "dcd/rdf.dat", &columns);
  EXPECT_EQ(columns,
            "# r g(K-K) err(K-K) cn(K-K) cnerr(K-K) g(K-Cl) err(K-Cl) cn(K-Cl) "
            "cnerr(K-Cl) g(Cl-Cl) err(Cl-Cl) cn(Cl-Cl) cnerr(Cl-Cl)");
  EXPECT_EQ(dcd, rows(dir / "nc/rdf.dat", &columns));
  ASSERT_EQ(dcd.size(), 36u);
  EXPECT_NE(slurp(dir / "dcd/rdf.dat")
                .find("# formats: " + data + "mda.dcd dcd; atoms named by " + data +
                      "source.lammpstrj\n"),
            std::string::npos);
  const Outcome none = runRdf(dir, "-o none " + data + "mda.xtc");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.out.find("give --topology FILE"), std::string::npos) << none.out;
}

// sq.dat and sq_compare.dat: the `#` lines, the column names, the numbers.
struct Table {
  std::string head, columns;
  std::vector<std::vector<double>> rows;
};

Table table(const fs::path& file) {
  std::ifstream in(file);
  Table t;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (line.rfind("# q ", 0) == 0 && line.rfind("# q grid", 0) != 0) t.columns = line;
      t.head += line + "\n";
      continue;
    }
    std::istringstream s(line);
    std::vector<double> r;
    for (std::string w; s >> w;) r.push_back(std::strtod(w.c_str(), nullptr));  // "nan" too
    t.rows.push_back(r);
  }
  return t;
}

TEST(RdfSq, UsageErrorsExitTwoAndWriteNothing) {
  const fs::path dir = freshDir("sq_usage");
  std::ofstream(dir / "t.lammpstrj") << dump();
  struct Case {
    std::string args, message;
  } cases[] = {
      {"--qmax 10 t.lammpstrj", "--qmax needs --sq"},
      {"--window lorch t.lammpstrj", "--window needs --sq"},
      {"--compare m.dat t.lammpstrj", "--compare needs --sq"},
      {"--sq --window hann t.lammpstrj", "--window takes none or lorch, not \"hann\""},
      {"--sq --radiation gamma t.lammpstrj", "--radiation takes neutron, xray or both"},
      {"--sq --dq 0 t.lammpstrj", "--dq must be above 0"},
      {"--sq --qmax 0.01 t.lammpstrj", "--qmax must be at least --dq"},
      {"--sq --qmax x t.lammpstrj", "--qmax needs a number"},
      {"--sq --qmax 1e6 --dq 1e-3 t.lammpstrj", "more than 10,000,000 q values"},
  };
  for (const Case& c : cases) {
    const Outcome o = runRdf(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, 2) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}

// Species that are not elements: the partials always, a total only where
// the species have data; a total named on the command line is required.
TEST(RdfSq, TotalsNeedElementsOnlyWhenAsked) {
  const fs::path dir = freshDir("sq_elements");
  std::ofstream(dir / "t.lammpstrj") << dump();
  std::ofstream(dir / "m.dat") << "0.5 1\n5 1\n";
  const std::string partials = "# q S(1-1) S(1-2) S(2-2)";
  const std::string bt = " S_NN S_NC S_CC";
  struct Case {
    std::string args;
    int status;
    std::string columnsOrMessage;
  } cases[] = {
      {"", 0, partials + bt},
      {"--radiation neutron", 1, "no neutron total: 1, 2 are not element symbols"},
      {"--radiation xray", 1, "no X-ray total: 1, 2 are not element symbols"},
      {"--compare m.dat", 1, "no neutron total: 1, 2"},
      {"--types 1=K,2=Cl", 0, "# q S(K-K) S(K-Cl) S(Cl-Cl) S_neutron S_xray" + bt},
      {"--types 1=K,2=Po", 0, "# q S(K-K) S(K-Po) S(Po-Po) S_xray" + bt},
      {"--types 1=K,2=Po --radiation xray", 0, "# q S(K-K) S(K-Po) S(Po-Po) S_xray" + bt},
      {"--types 1=K,2=Po --radiation neutron", 1, "no neutron total: Po is not an element"},
      {"--types 1=K,2=CL --radiation both", 1, "no neutron total: CL is not"},
  };
  // One atom of a species: its like pairs have no g, said rather than hidden.
  std::string one = dump();
  for (std::size_t at; (at = one.find("4 2 7.0")) != std::string::npos;) one.replace(at, 3, "4 1");
  std::ofstream(dir / "one.lammpstrj") << one;
  const Outcome lone = runRdf(dir, "--sq --types 1=K,2=Cl --qmax 1 --dq 0.5 -o lone one.lammpstrj");
  EXPECT_EQ(lone.status, 0) << lone.out;
  EXPECT_NE(lone.out.find("g(Cl-Cl) is not a number"), std::string::npos) << lone.out;
  const Table lt = table(dir / "lone/sq.dat");
  ASSERT_EQ(lt.rows.size(), 2u);
  ASSERT_EQ(lt.rows[0].size(), 9u);
  EXPECT_TRUE(std::isfinite(lt.rows[0][1]) && std::isfinite(lt.rows[0][2]));
  EXPECT_TRUE(std::isnan(lt.rows[0][3]) && std::isnan(lt.rows[0][4]));
  for (const Case& c : cases) {
    fs::remove_all(dir / "out");
    const Outcome o = runRdf(dir, "--sq --qmax 2 --dq 0.5 -o out " + c.args + " t.lammpstrj");
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
    if (c.status != 0) {
      EXPECT_NE(o.out.find(c.columnsOrMessage), std::string::npos) << c.args << "\n" << o.out;
      EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
      continue;
    }
    const Table t = table(dir / "out/sq.dat");
    EXPECT_EQ(t.columns, c.columnsOrMessage) << c.args;
    ASSERT_EQ(t.rows.size(), 4u) << c.args;
    for (std::size_t j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(t.rows[j][0], 0.5 * (j + 1.0));
    // A neutron total left out (not one not asked for) is said on standard
    // error and in the header.
    const bool partial = c.columnsOrMessage.find("S_neutron") == std::string::npos &&
                         c.args.find("--radiation xray") == std::string::npos;
    EXPECT_EQ(o.out.find("no neutron total") != std::string::npos, partial) << o.out;
    EXPECT_EQ(t.head.find("# no neutron total") != std::string::npos, partial) << t.head;
  }
}

TEST(RdfSq, KclTotalsFromThePartialsAndPairsLimitingOnlyRdfDat) {
  const fs::path dir = freshDir("sq_kcl");
  const Outcome plain = runRdf(dir, "--pairs Cl-K -o plain " + kKcl);
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_NE(plain.out.find(" 20 frames, 1 pair -> plain/rdf.dat"), std::string::npos) << plain.out;
  const Outcome o = runRdf(dir, "--pairs Cl-K --sq -o sq " + kKcl);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("sq/sq.dat"), std::string::npos) << o.out;
  // rdf.dat and shell.dat as without --sq (Cl around K's columns only).
  EXPECT_EQ(slurp(dir / "sq/rdf.dat"), slurp(dir / "plain/rdf.dat"));
  EXPECT_EQ(slurp(dir / "sq/shell.dat"), slurp(dir / "plain/shell.dat"));

  const Table t = table(dir / "sq/sq.dat");
  EXPECT_EQ(t.columns, "# q S(K-K) S(K-Cl) S(Cl-Cl) S_neutron S_xray S_NN S_NC S_CC");
  ASSERT_EQ(t.rows.size(), 1000u);
  for (const std::string& h :
       {std::string("neutron Faber-Ziman weights: K-K 0.0767"), std::string("K-Cl 0.4005"),
        std::string("Cl-Cl 0.5226"), std::string("concentrations: K 0.500000, Cl 0.500000"),
        std::string("Bhatia-Thornton: species 1 = K, 2 = Cl"),
        std::string("q below 2 pi / L = 0.182629 1/A (L = 34.404000 A")})
    EXPECT_NE(t.head.find(h), std::string::npos) << h << "\n" << t.head;
  // Natural K and Cl: b = 3.67 and 9.577 fm (Neutron News 3, 1992).
  const double bK = 3.67, bCl = 9.577, mean = 0.5 * (bK + bCl);
  double peakQ = 0, peakS = 0;
  for (std::size_t j = 0; j < t.rows.size(); ++j) {
    const auto& r = t.rows[j];
    ASSERT_EQ(r.size(), 9u);
    EXPECT_NEAR(r[0], 0.02 * (j + 1.0), 1e-9);
    const double total =
        1 + 0.25 * (bK * bK * (r[1] - 1) + 2 * bK * bCl * (r[2] - 1) + bCl * bCl * (r[3] - 1)) /
                (mean * mean);
    EXPECT_NEAR(r[4], total, 1e-7) << r[0];
    EXPECT_NEAR(r[6], 0.25 * (r[1] + r[3] + 2 * r[2]), 1e-7) << r[0];
    if (r[0] > 14) {  // no structure left this far out
      for (int k = 1; k <= 5; ++k) EXPECT_NEAR(r[k], 1, 0.02) << r[0] << " column " << k;
    }
    if (r[0] > 1 && r[4] > peakS) peakS = r[4], peakQ = r[0];
  }
  // The neutron total of molten KCl peaks near 2 1/A, where the Cl-Cl
  // (heaviest weight) partial does.
  EXPECT_GT(peakQ, 1.6);
  EXPECT_LT(peakQ, 2.4);
}

// Three species: the partials are listed each species with those after it
// (the order of rdf.dat), and each column is the pair it names: the neutron
// total rebuilt from the columns by their printed weights is the program's.
TEST(RdfSq, ThreeSpeciesListedInOrderAndEachColumnItsPair) {
  const fs::path dir = freshDir("sq_three");
  std::string xyz;
  unsigned seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 100000) / 100000.0;
  };
  for (int frame = 0; frame < 2; ++frame) {
    xyz += "60\nframe\n";
    const char* names[3] = {"Na", "K", "Cl"};
    for (int i = 0; i < 60; ++i)
      xyz += std::string(names[i < 10   ? 0
                               : i < 25 ? 1
                                        : 2]) +
             " " + std::to_string(12 * next()) + " " + std::to_string(12 * next()) + " " +
             std::to_string(12 * next()) + "\n";
  }
  std::ofstream(dir / "three.xyz") << xyz;
  const Outcome o = runRdf(dir, "--box 12,12,12 --rmax 5.9 --sq -o out three.xyz");
  ASSERT_EQ(o.status, 0) << o.out;
  const Table t = table(dir / "out/sq.dat");
  EXPECT_EQ(t.columns, "# q S(Na-Na) S(Na-K) S(Na-Cl) S(K-K) S(K-Cl) S(Cl-Cl) S_neutron S_xray");
  const std::size_t at = t.head.find("neutron Faber-Ziman weights:");
  ASSERT_NE(at, std::string::npos) << t.head;
  std::istringstream weights(t.head.substr(at + 28, t.head.find('\n', at) - at - 28));
  std::vector<double> w;
  for (std::string label, value; weights >> label >> value;) w.push_back(std::stod(value));
  ASSERT_EQ(w.size(), 6u) << t.head;
  ASSERT_FALSE(t.rows.empty());
  for (const auto& r : t.rows) {
    ASSERT_EQ(r.size(), 9u);
    double total = 1;
    for (int k = 0; k < 6; ++k) total += w[static_cast<std::size_t>(k)] * (r[1 + k] - 1);
    EXPECT_NEAR(r[7], total, 2e-5 * (1 + std::fabs(r[7]))) << r[0];
  }
}

TEST(RdfSq, CompareGivesTheRFactorOfAMeasuredCurve) {
  const fs::path dir = freshDir("sq_compare");
  ASSERT_EQ(runRdf(dir, "--sq --window lorch -o first " + kKcl).status, 0);
  const Table first = table(dir / "first/sq.dat");
  EXPECT_NE(first.head.find("window: Lorch"), std::string::npos);
  // "Measured": our neutron total times 1.05 between 1 and 10 1/A, every
  // other point (interpolated back between them).
  std::ofstream m(dir / "measured.dat");
  m << "# q S(q)\n";
  for (const auto& r : first.rows)
    if (r[0] > 0.999 && r[0] < 10.001) m << r[0] << " " << 1.05 * r[4] << "\n";
  m.close();
  const Outcome o = runRdf(dir, "--sq --window lorch --compare measured.dat -o out " + kKcl);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("R-factor against measured.dat: 0.047619"), std::string::npos) << o.out;
  const Table c = table(dir / "out/sq_compare.dat");
  EXPECT_EQ(c.columns, "# q measured ours difference");
  EXPECT_NE(c.head.find("(neutron total): R-factor 4.7618"), std::string::npos) << c.head;
  ASSERT_EQ(c.rows.size(), 451u);
  EXPECT_NEAR(c.rows.front()[0], 1.0, 1e-9);
  EXPECT_NEAR(c.rows.back()[0], 10.0, 1e-9);
  for (const auto& r : c.rows) {
    EXPECT_NEAR(r[1], 1.05 * r[2], 1e-5) << r[0];  // measured.dat has 6 digits
    EXPECT_NEAR(r[3], r[2] - r[1], 1e-7) << r[0];
  }
  // sq.dat itself is the same, with the R-factor in its header.
  const Table again = table(dir / "out/sq.dat");
  EXPECT_EQ(again.rows, first.rows);
  EXPECT_NE(again.head.find("R-factor 4.7618"), std::string::npos);
}

}  // namespace

// ------------------------------------------------------- local structure

TEST(RdfLocal, UsageErrorsAndRefusalsWriteNothing) {
  const fs::path dir = freshDir("local_refused");
  std::ofstream(dir / "t.lammpstrj") << dump();
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--dtheta 2 t.lammpstrj", 2, "--dtheta needs --angles"},
      {"--sin-weighted t.lammpstrj", 2, "--sin-weighted needs --angles"},
      {"--angles 1-2 t.lammpstrj", 2, "--angles: \"1-2\" is not a triplet like Cl-K-Cl"},
      {"--angles 1--2 t.lammpstrj", 2, "--angles: \"1--2\" is not a triplet like Cl-K-Cl"},
      {"--cn-dist 1-2-1 t.lammpstrj", 2, "--cn-dist: \"1-2-1\" is not a pair like K-Cl"},
      {"--cn-dist 1-2,1-2 t.lammpstrj", 2, "--cn-dist: \"1-2\" is named twice"},
      {"--angles 1-2-1 --dtheta 7 t.lammpstrj", 2, "--dtheta must divide 180 degrees"},
      {"--cut 1-2=3 t.lammpstrj", 2, "--cut needs --angles or --cn-dist"},
      {"--cn-dist 1-2 --cut 1-2 t.lammpstrj", 2, "--cut: \"1-2\" is not like K-Cl=4.6"},
      {"--cn-dist 1-2 --cut 1-2=-1 t.lammpstrj", 2, "--cut: 1-2 needs a cut-off above 0"},
      {"--cn-dist 1-3 --cut 1-3=2 t.lammpstrj", 2,
       "--cn-dist: 1-3: the trajectory has no species 3 (it has 1, 2)"},
      // Four atoms have no first shell to take the cut-off from.
      {"--cn-dist 1-2 t.lammpstrj", 1,
       "--cn-dist 1-2: 1-2 has no first-shell minimum to cut at (shell.dat); give --cut 1-2=R"},
      {"--pairs 1-1 --angles 2-1-2 t.lammpstrj", 1,
       "--angles 2-1-2: 1-2 is not among the pairs counted (--pairs); give --cut 1-2=R"},
      {"--cn-dist 1-2 --cut 2-1=6 t.lammpstrj", 1,
       "t.lammpstrj: frame 1: the cut-off 6.000000 A exceeds half the cell's smallest width "
       "(5.000000 A)"},
  };
  for (const Case& c : cases) {
    const Outcome o = runRdf(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}

// The bundled KCl melt: the coordination distribution's mean is the
// running coordination number at its cut-off (the first-shell minimum's,
// and one given), the angle densities sum to one, and Cl-K-Cl has the
// melt's distorted octahedra: most angles near 90 degrees.
TEST(RdfLocal, KclDistributionsAgreeWithTheRunningCount) {
  const fs::path dir = freshDir("local_kcl");
  const Outcome o = runRdf(
      dir,
      "--angles Cl-K-Cl,K-Cl-K --dtheta 2 --cn-dist K-Cl,Cl-Cl --cut Cl-Cl=5.0 -o out " + kKcl);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("out/shell.dat, out/angles.dat, out/cn_dist.dat"), std::string::npos)
      << o.out;
  std::string columns;
  const auto rdf = rows(dir / "out/rdf.dat", &columns);
  const auto shells = rows(dir / "out/shell.dat", &columns);
  ASSERT_EQ(shells.size(), 3u);
  ASSERT_EQ(shells[1][0], "K-Cl");
  const auto dist = rows(dir / "out/cn_dist.dat", &columns);
  ASSERT_GT(dist.size(), 8u);
  double meanKCl = 0, meanClCl = 0, sumKCl = 0;
  for (const auto& r : dist) {
    meanKCl += std::stod(r[0]) * std::stod(r[1]);
    meanClCl += std::stod(r[0]) * std::stod(r[3]);
    sumKCl += std::stod(r[1]);
  }
  EXPECT_NEAR(sumKCl, 1.0, 1e-6);
  EXPECT_NEAR(meanKCl, std::stod(shells[1][5]), 1e-6);
  // Cl-Cl within 5.0 A: rdf.dat's row 4.975 (its bin ends at 5.0), column cn(Cl-Cl).
  ASSERT_EQ(rdf[99][0], "4.975000");
  EXPECT_NEAR(meanClCl, std::stod(rdf[99][11]), 1e-6);
  std::ifstream in(dir / "out/angles.dat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("# theta P(Cl-K-Cl) err(Cl-K-Cl) P(K-Cl-K) err(K-Cl-K)\n", 0), 0u);
  EXPECT_NE(text.find("# P: probability density over the angle (1/degree)"), std::string::npos);
  const auto angles = rows(dir / "out/angles.dat", &columns);
  ASSERT_EQ(angles.size(), 90u);
  EXPECT_EQ(angles[45][0], "91.000000");
  double sum = 0, top = 0, topAt = 0;
  for (const auto& r : angles) {
    sum += 2 * std::stod(r[1]);
    if (std::stod(r[1]) > top) top = std::stod(r[1]), topAt = std::stod(r[0]);
  }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_GT(topAt, 80.0);
  EXPECT_LT(topAt, 100.0);
}

// ------------------------------------------------------------- molecules

// Pairs within one molecule left out, against MDAnalysis' InterRDF with
// exclusion_block on the same frames (tests/data/molecules, both made by
// the scripts there): equal to print precision, but for a bin or two where
// a pair lies on a bin's edge within MDAnalysis' single-precision
// positions (one pair's worth of g apart). Without the exclusion the
// intramolecular O-H bond (1 A) is counted; with it that bin is empty.
TEST(RdfMolecules, ExclusionAgreesWithMDAnalysis) {
  const fs::path dir = freshDir("molecules");
  const std::string data = std::string(KORB_TEST_DATA) + "/molecules/";
  const std::string common =
      "--types 1=O,2=H --rmax 6 --dr 0.1 --pairs O-O,O-H,H-H --cn-dist O-H --cut O-H=1.1 ";
  const Outcome o =
      runRdf(dir, common + "--exclude-molecule -o out " + data + "molecules.lammpstrj");
  ASSERT_EQ(o.status, 0) << o.out;
  const Outcome all = runRdf(dir, common + "-o all " + data + "molecules.lammpstrj");
  ASSERT_EQ(all.status, 0) << all.out;
  std::string columns;
  const auto got = rows(dir / "out/rdf.dat", &columns);
  const auto every = rows(dir / "all/rdf.dat", &columns);
  std::ifstream in(data + "mdanalysis_rdf.dat");
  std::vector<std::vector<double>> ref;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    ref.push_back(v);
  }
  ASSERT_EQ(ref.size(), 60u);
  ASSERT_EQ(got.size(), 60u);
  // g of one pair in bin k: V / (pairs (4 pi / 3)((k+1)^3 - k^3) dr^3 frames).
  const double pairs[3] = {60.0 * 59, 60.0 * 120 - 120, 120.0 * 119 - 120};
  for (int p = 0; p < 3; ++p) {
    int apart = 0;
    for (int k = 0; k < 60; ++k) {
      const double g = std::stod(got[k][1 + 4 * p]), want = ref[k][1 + p];
      const double onePair =
          2744.0 / (pairs[p] * 4.0 / 3.0 * M_PI *
                    ((k + 1.0) * (k + 1) * (k + 1) - 1.0 * k * k * k) * 1e-3 * 5);
      if (std::fabs(g - want) <= 1e-7 * std::max(1.0, want)) continue;
      ++apart;
      EXPECT_LE(std::fabs(g - want), 2.01 * onePair) << "pair " << p << " bin " << k;
    }
    EXPECT_LE(apart, 2) << "pair " << p;
  }
  // The O-H bond: in the bin of 1.0 A without the exclusion, gone with it.
  EXPECT_GT(std::stod(every[10][5]), 10.0);
  EXPECT_LT(std::stod(got[10][5]), 2.0);
  // The coordination distributions leave the same pairs out: their mean is
  // cn(O-H) at 1.1 A (the row of 1.05) either way, the bonded two H with
  // every pair counted.
  for (const auto& [folder, table] : {std::pair{"out", &got}, std::pair{"all", &every}}) {
    double mean = 0;
    for (const auto& r : rows(dir / folder / "cn_dist.dat", &columns))
      mean += std::stod(r[0]) * std::stod(r[1]);
    EXPECT_NEAR(mean, std::stod((*table)[10][7]), 1e-6) << folder;
    EXPECT_EQ(mean >= 2.0, std::string(folder) == "all") << folder;
  }
  std::ifstream head(dir / "out/rdf.dat");
  const std::string text((std::istreambuf_iterator<char>(head)), {});
  EXPECT_NE(text.find("# pairs within one molecule: left out (--exclude-molecule"),
            std::string::npos);
}

TEST(RdfMolecules, ExclusionNeedsMolecules) {
  const fs::path dir = freshDir("molecules_refused");
  std::ofstream(dir / "t.lammpstrj") << dump();
  Outcome o = runRdf(dir, "--exclude-molecule -o out t.lammpstrj");
  EXPECT_EQ(o.status, 1) << o.out;
  EXPECT_NE(o.out.find("t.lammpstrj: frame 1: --exclude-molecule: the atoms carry no molecule "
                       "(a LAMMPS dump's 'mol' column)"),
            std::string::npos)
      << o.out;
  o = runRdf(dir, "--exclude-molecule --file08 f -o out t.lammpstrj");
  EXPECT_EQ(o.status, 2) << o.out;
  EXPECT_NE(o.out.find("--exclude-molecule cannot go with --file08"), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Molecules replaced by their centres of mass, against MDAnalysis'
// center_of_mass per residue (molecules made whole along their bonds) and
// InterRDF of the centres: equal to print precision. The centres' species
// is named by its composition, or by --molecule-names.
TEST(RdfMolecules, CentresOfMassAgreeWithMDAnalysis) {
  const fs::path dir = freshDir("centres");
  const std::string data = std::string(KORB_TEST_DATA) + "/molecules/";
  const Outcome o = runRdf(dir,
                           "--com --masses O=15.999,H=1.008 --types 1=O,2=H --rmax 6 "
                           "--dr 0.1 -o out " +
                               data + "molecules.lammpstrj");
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out.find("--types names"), std::string::npos) << o.out;
  std::string columns;
  const auto got = rows(dir / "out/rdf.dat", &columns);
  EXPECT_EQ(columns, "# r g(H2O-H2O) err(H2O-H2O) cn(H2O-H2O) cnerr(H2O-H2O)");
  std::ifstream in(data + "mdanalysis_com_rdf.dat");
  int compared = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double r, g;
    s >> r >> g;
    ASSERT_LT(compared, static_cast<int>(got.size()));
    EXPECT_NEAR(std::stod(got[compared][0]), r, 1e-9);
    EXPECT_NEAR(std::stod(got[compared][1]), g, 1e-7 * std::max(1.0, g)) << r;
    ++compared;
  }
  EXPECT_EQ(compared, 60);
  std::ifstream head(dir / "out/rdf.dat");
  const std::string text((std::istreambuf_iterator<char>(head)), {});
  EXPECT_NE(text.find("# atoms: H2O 60\n"), std::string::npos);
  EXPECT_NE(text.find("# molecules: replaced by their centres of mass (--com; masses from "
                      "--masses, else standard atomic weights): H2O 60\n"),
            std::string::npos);
  // Named by the first atom's type; element masses without --masses.
  const Outcome named = runRdf(dir,
                               "--com --molecule-names 1=WAT --types 1=O,2=H --rmax 6 "
                               "--dr 0.1 -o named " +
                                   data + "molecules.lammpstrj");
  ASSERT_EQ(named.status, 0) << named.out;
  rows(dir / "named/rdf.dat", &columns);
  EXPECT_EQ(columns, "# r g(WAT-WAT) err(WAT-WAT) cn(WAT-WAT) cnerr(WAT-WAT)");
}

TEST(RdfMolecules, CentresNeedMoleculesAndMasses) {
  const fs::path dir = freshDir("centres_refused");
  std::ofstream(dir / "t.lammpstrj") << dump();
  const std::string data = std::string(KORB_TEST_DATA) + "/molecules/molecules.lammpstrj";
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--masses O=16 t.lammpstrj", 2, "--masses needs --com"},
      {"--molecule-names 1=W t.lammpstrj", 2, "--molecule-names needs --com"},
      {"--com --molecule-names W t.lammpstrj", 2, "--molecule-names: \"W\" is not like 1=BMIM"},
      {"--com --masses O=-1 t.lammpstrj", 2, "--masses: O=-1: a mass must be above 0"},
      {"--com --exclude-molecule t.lammpstrj", 2,
       "--com and --exclude-molecule do not go together"},
      {"--com t.lammpstrj", 1, "t.lammpstrj: frame 1: --com: the atoms carry no molecule"},
      // Types without element names and no masses.
      {"--com " + data, 1,
       "--com: no mass for 1 (a mass column, --masses 1=M, or an element's name)"},
  };
  for (const Case& c : cases) {
    const Outcome o = runRdf(dir, "-o out " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.message), std::string::npos) << c.args << "\n" << o.out;
    EXPECT_FALSE(fs::exists(dir / "out")) << c.args;
  }
}
