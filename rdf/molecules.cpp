/*
 * Replaces the atoms of a frame by one point per molecule at its centre of mass. moleculesOf
 * groups the atoms by molecule number. The first call of centres fixes the groups, the masses and
 * the species names, the last made by compositionName unless one is given. Later calls reuse them
 * and compute positions only, once the frame's molecule numbers prove the same. One object
 * therefore serves one trajectory, its frames passed in turn.
 */
#include "rdf/molecules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

#include "rdf/compute.h"
#include "rdf/fmt.h"
#include "sq/sq.h"

namespace korb::rdf {

namespace {

// A composition as a name: element symbols in Hill's order (C, H, then
// alphabetical), each followed by its count where above one (H2O); other
// species names in their order, joined as name x count (1x1_2x2), since
// their digits would run into the counts.
std::string compositionName(const std::map<std::string, int>& count,
                            const std::vector<std::string>& order) {
  bool elements = true;
  for (const auto& [name, n] : count) elements = elements && sq::atomicWeight(name).has_value();
  std::string out;
  if (elements) {
    std::vector<std::string> names;
    for (const auto& [name, n] : count) names.push_back(name);
    const bool carbon = count.count("C") > 0;
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      // C and H go first only if there is carbon; otherwise the order is plainly alphabetical, so
      // one Na and one Cl give ClNa.
      auto rank = [&](const std::string& s) {
        return carbon ? (s == "C" ? 0 : s == "H" ? 1 : 2) : 2;
      };
      return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    for (const std::string& name : names) {
      out += name;
      if (count.at(name) > 1) out += std::to_string(count.at(name));
    }
    return out;
  }
  for (const std::string& name : order) {
    const auto it = count.find(name);
    if (it == count.end()) continue;
    if (!out.empty()) out += '_';
    out += name + "x" + std::to_string(it->second);
  }
  return out;
}

}  // namespace

std::vector<std::vector<int>> moleculesOf(const std::vector<std::int64_t>& molecule) {
  std::vector<int> order(molecule.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so that atoms of one molecule stay in rising order: the numbers 5, 2, 5 give {1} and
  // {0, 2}. No group is empty, which front() in centres relies on.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return molecule[a] < molecule[b]; });
  std::vector<std::vector<int>> out;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || molecule[order[k]] != molecule[order[k - 1]]) out.emplace_back();
    out.back().push_back(order[k]);
  }
  return out;
}

// out must be another frame than f, because its positions are resized before those of f are read.
void MoleculeCentres::centres(const traj::Frame& f, const FrameInfo& info, traj::Frame& out,
                              FrameInfo& outInfo) {
  const std::vector<std::string>& atomSpecies = info.kinds.names;
  if (f.molecule.empty())
    throw InputError(where(info) +
                     "--com: the atoms carry no molecule (a LAMMPS dump's 'mol' column)");
  if (!fixed_) {
    molecule_ = f.molecule;
    members_ = moleculesOf(f.molecule);
    // Masses: the file's, else --masses, else the element's weight.
    mass_.assign(f.atoms(), 0.0);
    std::string massesFrom = !f.mass.empty() ? "the mass column" : "";
    for (std::size_t i = 0; i < f.atoms(); ++i) {
      if (!f.mass.empty()) {
        mass_[i] = f.mass[i];
      } else {
        const std::string& name = atomSpecies[f.kind[i]];
        const auto m = sq::massOf(name, o_.masses);
        if (!m)
          throw InputError(where(info) + "--com: no mass for " + name +
                           " (a mass column, --masses " + name + "=M, or an element's name)");
        mass_[i] = *m;
      }
      // Written this way round so that a NaN is refused too; with masses above 0 the total divided
      // by below is not 0.
      if (!(mass_[i] > 0))
        throw InputError(where(info) + "--com: atom " + std::to_string(i + 1) + " has the mass " +
                         fmt("%g", mass_[i]) + "; masses must be above 0");
    }
    if (massesFrom.empty())
      massesFrom =
          o_.masses.empty() ? "standard atomic weights" : "--masses, else standard atomic weights";
    // Each molecule's species: --molecule-names by its first atom's type,
    // else its composition.
    names_.clear();
    speciesOf_.clear();
    std::map<std::string, long long> howMany;
    for (const std::vector<int>& m : members_) {
      std::map<std::string, int> count;
      for (int i : m) ++count[atomSpecies[f.kind[i]]];
      std::string name = compositionName(count, atomSpecies);
      const std::string& first = atomSpecies[f.kind[m.front()]];
      for (const auto& [type, given] : o_.moleculeNames) {
        const auto named = o_.open.typeNames.find(type);
        const std::string typeName =
            named != o_.open.typeNames.end() ? named->second : std::to_string(type);
        // There is no break, so the last --molecule-names entry that matches wins.
        if (typeName == first) name = given;
      }
      auto at = std::find(names_.begin(), names_.end(), name);
      if (at == names_.end()) at = names_.insert(names_.end(), name);
      speciesOf_.push_back(static_cast<std::uint16_t>(at - names_.begin()));
      ++howMany[name];
    }
    described_ =
        "molecules: replaced by their centres of mass (--com; masses from " + massesFrom + "):";
    for (std::size_t k = 0; k < names_.size(); ++k)
      described_ += (k ? ", " : " ") + names_[k] + " " + std::to_string(howMany[names_[k]]);
    // Set last, so that a call that threw above leaves the next one to start over.
    fixed_ = true;
  } else if (f.molecule != molecule_) {
    // The comparison is by atom place, since members_ and mass_ are indexed by it.
    throw InputError(where(info) + "--com: the atoms' molecules differ from the first frame's");
  }

  out.timestep = f.timestep;
  out.cell = f.cell;
  out.kind.assign(speciesOf_.begin(), speciesOf_.end());
  out.xyz.resize(3 * members_.size());
  out.molecule.clear();
  out.mass.clear();
  const auto& h = f.cell.h;
  for (std::size_t m = 0; m < members_.size(); ++m) {
    const std::vector<int>& atoms = members_[m];
    double s0[3], sum[3] = {0, 0, 0}, total = 0;
    lattice::fractional(f.cell, &f.xyz[3 * static_cast<std::size_t>(atoms.front())], s0);
    for (int i : atoms) {
      double s[3];
      lattice::fractional(f.cell, &f.xyz[3 * static_cast<std::size_t>(i)], s);
      for (int a = 0; a < 3; ++a) {
        const double d = s[a] - s0[a];
        // The rounding picks the nearest image: from 0.95 to 0.05 is -0.9, which becomes 0.1, so
        // two equal masses have their centre at 1.0. The result is not wrapped back into the cell.
        sum[a] += mass_[static_cast<std::size_t>(i)] * (d - std::round(d));
      }
      total += mass_[static_cast<std::size_t>(i)];
    }
    double c[3];
    for (int a = 0; a < 3; ++a) c[a] = s0[a] + sum[a] / total;
    // Back from fractions to positions. The terms above the diagonal of h are left out, so the
    // cell must have its first vector along x and its second in the xy plane.
    out.xyz[3 * m] = c[0] * h[0][0] + c[1] * h[1][0] + c[2] * h[2][0];
    out.xyz[3 * m + 1] = c[1] * h[1][1] + c[2] * h[2][1];
    out.xyz[3 * m + 2] = c[2] * h[2][2];
  }
  outInfo = info;
  // out.kind holds indices into names_, so the names must be exchanged together with it.
  outInfo.kinds.names = names_;
  outInfo.kinds.numeric = false;
}

}  // namespace korb::rdf
