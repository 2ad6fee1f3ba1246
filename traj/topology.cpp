/*
 * Turns a file that names a system's atoms into per-atom lists (label, molecule, charge, mass) and
 * those labels into kind indices. readTopology picks a parser by the file's suffix and falls back
 * on the first frame of a trajectory. The parsers fill a Topology whose entries share one atom
 * order; a list the file has no data for may stay empty. settleKinds takes the finished Topology
 * and numbers its species after those the caller already knows.
 */
#include "traj/topology.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <gemmi/pdb.hpp>
#include <map>

#include "traj/text_fields.h"

namespace korb::traj {

namespace {

// Reduces an atom name to a species label by dropping its trailing digits: "HW1" gives "HW", while
// "1HB2" keeps its leading digit as "1HB". The blanks go first, since a trailing one would hide
// the digits. A name that is blank or all digits becomes "X", so the label is never empty.
std::string nameWithoutDigits(std::string_view name) {
  name = trim(name);
  while (!name.empty() && std::isdigit(static_cast<unsigned char>(name.back())))
    name.remove_suffix(1);
  return std::string(name.empty() ? std::string_view("X") : name);
}

// A text file read line by line with a count for messages. `number` is the line last read, so a
// fault found at the end of the file is placed at its last line.
struct Lines {
  std::ifstream in;
  std::string path, line;
  long long number = 0;
  explicit Lines(const std::string& p) : in(p), path(p) {
    if (!in) throw ReadError(p, 0, 0, "cannot open the topology file");
  }
  bool next() {
    if (!std::getline(in, line)) return false;
    // getline takes off only the newline; a file with CRLF ends would keep the carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    return true;
  }
  [[noreturn]] void fail(const std::string& why) const { throw ReadError(path, 0, number, why); }
};

// GROMACS .gro: a title, the atom count, one fixed-column line an atom
// (residue number and name, atom name and number, position in nm), the box.
Topology readGro(const std::string& path) {
  Lines in(path);
  Topology t;
  t.path = path;
  std::int64_t atoms = 0;
  // The || chain reads in order: title, then count line, then the parse of that second line.
  if (!in.next() || !in.next() || !parseInteger(trim(in.line), atoms) || atoms < 0)
    in.fail("a .gro file has its atom count alone on its second line");
  for (std::int64_t i = 0; i < atoms; ++i) {
    if (!in.next())
      in.fail("the file ends after " + std::to_string(i) + " of its " + std::to_string(atoms) +
              " atoms");
    // Twenty columns cover the four five-wide fields before the position, so both substr calls
    // below stay inside the line. The position itself is not read.
    if (in.line.size() < 20) in.fail("an atom line of a .gro file has at least 20 columns");
    std::int64_t residue = 0;
    if (!parseInteger(trim(std::string_view(in.line).substr(0, 5)), residue))
      in.fail("the residue number (columns 1-5) is not a whole number");
    t.molecule.push_back(residue);
    t.label.push_back(nameWithoutDigits(std::string_view(in.line).substr(10, 5)));
  }
  return t;
}

// PDB through gemmi: the first model's atoms in file order; the element
// column where it is filled.
Topology readPdb(const std::string& path) {
  Topology t;
  t.path = path;
  gemmi::Structure st;
  try {
    st = gemmi::read_pdb_file(path);
  } catch (const std::exception& e) {
    throw ReadError(path, 0, 0, std::string("not a PDB file gemmi can read (") + e.what() + ")");
  }
  if (st.models.empty()) throw ReadError(path, 0, 0, "the PDB file holds no atoms");
  // Residues are numbered from 1 across all chains, not by the file's own numbers, so residues of
  // two chains never share a molecule number.
  std::int64_t residueCount = 0;
  for (const gemmi::Chain& chain : st.models[0].chains)
    for (const gemmi::Residue& res : chain.residues) {
      ++residueCount;
      for (const gemmi::Atom& a : res.atoms) {
        const std::string element = a.element.name();
        // El::X is gemmi's unknown element; the atom's name then stands in for it.
        t.label.push_back(a.element != gemmi::El::X ? element : nameWithoutDigits(a.name));
        t.molecule.push_back(residueCount);
      }
    }
  return t;
}

// A LAMMPS data file: the atom count from its header, Masses and Atoms
// (styles atomic, charge, molecular and full: named after "Atoms #", else
// told from the column count where that is unambiguous).
Topology readLammpsData(const std::string& path) {
  Lines in(path);
  Topology t;
  t.path = path;
  // Stays -1 until an "N atoms" line is met, which tells a missing count from a count of 0.
  std::int64_t atoms = -1;
  std::map<std::int64_t, double> masses;
  struct Atom {
    std::int64_t id, mol, type;
    double q;
  };
  std::vector<Atom> list;
  bool hasMol = false, hasQ = false;
  // Passed over unread: a title that begins with a letter would be taken for a section name, and
  // the header's counts would then be missed.
  in.next();  // the title
  auto sectionName = [](std::string_view l) {
    l = trim(l.substr(0, l.find('#')));
    return std::string(l);
  };
  std::string section;
  std::string style;
  while (in.next()) {
    std::string_view l = trim(in.line);
    if (l.empty()) continue;
    const std::string name = sectionName(l);
    // Header entries and data lines start with a number, so a leading letter marks a section.
    const bool isHeader = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
    if (isHeader) {
      section = name;
      if (section == "Atoms") {
        const std::size_t hash = l.find('#');
        style = hash == std::string_view::npos ? "" : std::string(trim(l.substr(hash + 1)));
      }
      continue;
    }
    std::string_view rest = l.substr(0, l.find('#'));
    std::vector<std::string_view> f;
    for (std::string_view x = nextField(rest); !x.empty(); x = nextField(rest)) f.push_back(x);
    if (section.empty()) {
      // Exactly two fields, so that "2 atom types" is not taken for the atom count.
      if (f.size() == 2 && f[1] == "atoms" && !parseInteger(f[0], atoms))
        in.fail("the atom count is not a whole number");
      continue;
    }
    if (section == "Masses") {
      std::int64_t type = 0;
      double m = 0;
      if (f.size() < 2 || !parseInteger(f[0], type) || !parseDouble(f[1], m))
        in.fail("a Masses line is a type and a mass");
      masses[type] = m;
    } else if (section == "Atoms") {
      // Decided at the first atom line and kept for the rest. Atomic has 5 columns (id, type, x,
      // y, z) and full has 7, or 8 and 10 with three image flags; 6 or 9 would fit both charge and
      // molecular.
      if (style.empty()) {
        if (f.size() == 5 || f.size() == 8)
          style = "atomic";
        else if (f.size() == 7 || f.size() == 10)
          style = "full";
        else
          in.fail("the Atoms section does not name its style (Atoms # full, # charge, ...) and " +
                  std::to_string(f.size()) + " columns fit more than one");
      }
      // Columns of the molecule number and the charge, counted from 0; -1 where the style has
      // none.
      static const std::map<std::string, std::pair<int, int>> kStyles = {
          {"atomic", {-1, -1}}, {"charge", {-1, 2}}, {"molecular", {1, -1}},
          {"bond", {1, -1}},    {"angle", {1, -1}},  {"full", {1, 3}}};
      const auto s = kStyles.find(style);
      if (s == kStyles.end())
        in.fail("atom style " + style +
                " is not one a topology is read from (atomic, charge, "
                "bond, angle, molecular, full)");
      const auto [molAt, qAt] = s->second;
      const std::size_t typeAt = molAt >= 0 ? 2 : 1;
      // Id, type and position make 5. For full, the molecule and charge raise that to 7, with the
      // type in column 2.
      const std::size_t least = 5 + (molAt >= 0) + (qAt >= 0);
      Atom a{0, 0, 0, 0};
      // The size test comes first, as the later terms index into f.
      if (f.size() < least || !parseInteger(f[0], a.id) || !parseInteger(f[typeAt], a.type) ||
          (molAt >= 0 && !parseInteger(f[static_cast<std::size_t>(molAt)], a.mol)) ||
          (qAt >= 0 && !parseDouble(f[static_cast<std::size_t>(qAt)], a.q)))
        in.fail("an Atoms line of style " + style + " has " + std::to_string(least) +
                " columns or more, numbers where they belong");
      hasMol = molAt >= 0, hasQ = qAt >= 0;
      list.push_back(a);
    }
  }
  if (atoms < 0) throw ReadError(path, 0, 0, "no \"N atoms\" line in the header of the data file");
  if (static_cast<std::int64_t>(list.size()) != atoms)
    throw ReadError(path, 0, 0,
                    "the Atoms section holds " + std::to_string(list.size()) +
                        " atoms, the header says " + std::to_string(atoms));
  // Atom lines may stand in any order; sorting by id before the lists are filled gives ids 3, 1, 2
  // as 1, 2, 3.
  std::sort(list.begin(), list.end(), [](const Atom& a, const Atom& b) { return a.id < b.id; });
  // Labels are now type numbers, which settleKinds parses back into integers.
  t.numeric = true;
  for (const Atom& a : list) {
    t.label.push_back(std::to_string(a.type));
    if (hasMol) t.molecule.push_back(a.mol);
    if (hasQ) t.charge.push_back(a.q);
  }
  // Masses are optional, but once the section gives any, every type in use needs one.
  if (!masses.empty())
    for (const Atom& a : list) {
      const auto m = masses.find(a.type);
      if (m == masses.end())
        throw ReadError(path, 0, 0,
                        "the Masses section gives no mass for type " + std::to_string(a.type));
      t.mass.push_back(m->second);
    }
  return t;
}

// The first frame of a trajectory we read as text.
Topology readFrameTopology(const std::string& path, const OpenOptions& opts) {
  OpenOptions o = opts;
  // The topology file has to name its own atoms, so the caller's topology is not passed on to its
  // reader.
  o.topology.clear();
  o.molecules = o.dynamics = true;
  auto r = openTrajectory(path, Format::Auto, o);
  Frame f;
  if (!r->next(f)) throw ReadError(path, 0, 0, "the topology file holds no frame");
  Topology t;
  t.path = path;
  for (const auto k : f.kind) t.label.push_back(r->kinds().names[k]);
  t.molecule = f.molecule;
  t.charge = f.charge;
  t.mass = f.mass;
  return t;
}

// Compares from the back, ignoring the case of `s` only: `tail` must be lower case. ".GRO" matches
// ".gro".
bool endsWith(const std::string& s, const char* tail) {
  const std::string t(tail);
  if (s.size() < t.size()) return false;
  return std::equal(t.rbegin(), t.rend(), s.rbegin(), [](char a, char b) {
    return a == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

Topology readTopology(const std::string& path, const OpenOptions& opts) {
  if (endsWith(path, ".gro")) return readGro(path);
  if (endsWith(path, ".pdb") || endsWith(path, ".ent")) return readPdb(path);
  if (endsWith(path, ".data") || endsWith(path, ".lmp") || endsWith(path, ".lammps"))
    return readLammpsData(path);
  return readFrameTopology(path, opts);
}

// Fills `kind` with one species index per atom. Known kinds keep their places at the front; new
// species follow, by ascending type number or, for named labels, by first appearance.
void settleKinds(const Topology& t, const OpenOptions& opts, Kinds& kinds,
                 std::vector<std::uint16_t>& kind) {
  kinds.names = opts.knownKinds;
  kinds.numeric = t.numeric;
  std::vector<std::string> order;
  std::map<std::string, std::string> shown;  // label -> species name
  if (t.numeric) {
    std::vector<std::int64_t> types;
    for (const std::string& l : t.label) types.push_back(std::stoll(l));
    // Sorted as integers: as text, type 10 would come before type 2.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    for (const std::int64_t ty : types) {
      const auto named = opts.typeNames.find(ty);
      // With type 1 named K, label "1" is shown as "K"; an unnamed type keeps its number.
      shown[std::to_string(ty)] =
          named != opts.typeNames.end() ? named->second : std::to_string(ty);
      order.push_back(std::to_string(ty));
    }
  } else {
    for (const std::string& l : t.label)
      if (shown.emplace(l, l).second) order.push_back(l);
  }
  std::map<std::string, std::uint16_t> index;
  for (const std::string& l : order) {
    const int k = kinds.index(shown[l]);
    if (k < 0) throw ReadError(t.path, 0, 0, Kinds::tooMany());
    index[l] = static_cast<std::uint16_t>(k);
  }
  kind.resize(t.atoms());
  for (std::size_t i = 0; i < t.atoms(); ++i) kind[i] = index[t.label[i]];
}

}  // namespace korb::traj
