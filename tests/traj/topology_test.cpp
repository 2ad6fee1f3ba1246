// The topology files that name the atoms of binary trajectories: species,
// molecules, charges and masses from each kind, and the files refused.
#include "traj/topology.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/traj/traj_test_util.h"

namespace korb::traj {
namespace {

using testing::scratch;
using testing::writeText;

TEST(Topology, EachKindOfFileNamesItsAtoms) {
  const auto dir = scratch();
  // The atom names lose their closing digit, so HW1 and HW2 both become HW and count as one
  // species.
  const std::string gro = writeText(dir, "w.gro",
                                    "water and an ion\n    4\n"
                                    "    1SOL     OW    1   0.126   1.624   1.679\n"
                                    "    1SOL    HW1    2   0.190   1.661   1.747\n"
                                    "    1SOL    HW2    3   0.070   1.553   1.720\n"
                                    "    2NA      NA    4   1.500   2.000   0.250\n"
                                    "   3.00000   3.00000   3.00000\n");
  // Here the label comes from the element at the end of the line, not from the atom name: OW gives
  // O, and CL is written as Cl.
  const std::string pdb =
      writeText(dir, "w.pdb",
                "CRYST1   30.000   30.000   30.000  90.00  90.00  90.00 P 1           1\n"
                "ATOM      1  OW  SOL A   1       1.260  16.240  16.790  1.00  0.00           O\n"
                "ATOM      2  HW1 SOL A   1       1.900  16.610  17.470  1.00  0.00           H\n"
                "HETATM    3 CL   CL  A   2      15.000  20.000   2.500  1.00  0.00          CL\n"
                "END\n");
  // The atoms are listed as 3, 1, 2 and must come back in the order of their ids. In the full
  // style a row holds id, molecule, type, charge and position, so atom 3 has molecule 7, type 2
  // and charge -1. The second atom's three image counts at the end of its row must not disturb
  // this.
  const std::string data = writeText(dir, "k.data",
                                     "KCl\n\n3 atoms\n2 atom types\n\n0 10 xlo xhi\n0 10 ylo yhi\n"
                                     "0 10 zlo zhi\n\nMasses\n\n1 39.0983\n2 35.453\n\n"
                                     "Atoms # full\n\n3 7 2 -1.0 1 1 1\n1 5 1 1.0 2 2 2\n"
                                     "2 5 1 1.0 3 3 3 0 0 1\n\nVelocities\n\n1 0 0 0\n2 0 0 0\n"
                                     "3 0 0 0\n");
  // Atom 2 comes first here as well. The element column is preferred to the type, and as no column
  // names a molecule, that list stays empty.
  const std::string dump =
      writeText(dir, "d.lammpstrj",
                "ITEM: TIMESTEP\n0\nITEM: NUMBER OF ATOMS\n2\nITEM: BOX BOUNDS pp pp pp\n0 10\n"
                "0 10\n0 10\nITEM: ATOMS id type element q x y z\n2 2 Cl -1 1 1 1\n"
                "1 1 K 1 2 2 2\n");
  struct Case {
    std::string path;
    std::vector<std::string> label;
    // True when the labels are bare type numbers, which the --types names may then replace.
    bool numeric;
    std::vector<std::int64_t> molecule;
    std::vector<double> charge, mass;
  } cases[] = {
      {gro, {"OW", "HW", "HW", "NA"}, false, {1, 1, 1, 2}, {}, {}},
      {pdb, {"O", "H", "Cl"}, false, {1, 1, 2}, {}, {}},
      {data, {"1", "1", "2"}, true, {5, 5, 7}, {1, 1, -1}, {39.0983, 39.0983, 35.453}},
      {dump, {"K", "Cl"}, false, {}, {1, -1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Topology t = readTopology(c.path, {});
    EXPECT_EQ(t.label, c.label);
    EXPECT_EQ(t.numeric, c.numeric);
    EXPECT_EQ(t.molecule, c.molecule);
    EXPECT_EQ(t.charge, c.charge);
    EXPECT_EQ(t.mass, c.mass);
  }
  // Numeric types take the --types names, in the order of their numbers.
  OpenOptions o;
  // Only type 2 is given a name, so type 1 keeps its number as its name. The labels 1, 1, 2 then
  // become the indices 0, 0, 1.
  o.typeNames = {{2, "Cl"}};
  Kinds kinds;
  std::vector<std::uint16_t> kind;
  settleKinds(readTopology(data, o), o, kinds, kind);
  EXPECT_EQ(kinds.names, (std::vector<std::string>{"1", "Cl"}));
  EXPECT_EQ(kind, (std::vector<std::uint16_t>{0, 0, 1}));
}

TEST(Topology, FilesItCannotUseAreRefused) {
  const auto dir = scratch();
  // The start that most of the data files share: each case adds the style after "Atoms", or none,
  // and then its rows.
  const std::string head = "x\n\n2 atoms\n\nAtoms";
  // The ambiguous rows have six columns and no named style: they can be read as id, molecule, type
  // and position, or as id, type, charge and position. In the last case a mass is given for type 2
  // only, while the atom is of type 1.
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"short.gro", "t\n    3\n    1SOL     OW    1   0.1   0.2   0.3\n", "ends after 1 of its 3"},
      {"count.gro", "t\n  three\n", "atom count alone on its second line"},
      {"ambiguous.data", head + "\n\n1 1 1 0 0 0\n2 1 1 0 0 0\n", "fit more than one"},
      {"style.data", head + " # sphere\n\n1 1 1 1 0 0 0\n2 1 1 1 0 0 0\n",
       "atom style sphere is not one"},
      {"missing.data", head + " # atomic\n\n1 1 0 0 0\n", "holds 1 atoms, the header says 2"},
      {"nomass.data", "x\n\n1 atoms\n\nMasses\n\n2 4.0\n\nAtoms # atomic\n\n1 1 0 0 0\n",
       "no mass for type 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = writeText(dir, c.name, c.text);
    try {
      readTopology(path, {});
      ADD_FAILURE() << "read";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.file, path);
      // Only a part of the message is looked for, since what() also names the file and the place.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace korb::traj
