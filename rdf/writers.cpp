/*
 * Formats the results of a run as text tables and puts them on disk as one set. The table
 * functions only build strings: a first line of column names, the shared header, then one row for
 * each bin, pair or q value. checkDestinations runs before the long computation and changes no
 * result file, while writeResults runs after it, builds every text, makes the folders and hands
 * the whole set over at once. The two share outputNames, whose order also decides which text goes
 * to which file and what the summary line says.
 */
#include "rdf/writers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <ostream>

#include "rdf/fmt.h"
#include "records/records.h"
#include "traj/options.h"

namespace korb::rdf {

// Every line added here starts with # and ends with a newline, so callers can append data rows
// directly after it. The optional lines near the end appear only when they have something to say.
std::string headerText(const Computed& c, const Options& o, const char* what) {
  std::string s;
  s += std::string("# korb-rdf ") + kVersion + ": " + what + "\n";
  s += "# inputs:";
  for (const std::string& f : o.files) s += " " + f;
  s += "\n";
  // An empty answer means there is nothing to add about the formats, and the line is dropped
  // rather than left as a bare #.
  if (const std::string formats = traj::inputsLine(o.files, o.format, o.open.topology);
      !formats.empty())
    s += "# " + formats + "\n";
  s += "# frames used: " + std::to_string(c.loop.used) + " (" + std::to_string(c.firstUsed) +
       " to " + std::to_string(c.lastUsed) + " every " + std::to_string(o.every) +
       "), skipped: " + std::to_string(c.loop.skipped) + "\n";
  s += "# atoms:";
  for (std::size_t k = 0; k < c.species.size(); ++k)
    s += (k ? ", " : " ") + c.species[k] + " " + std::to_string(c.atoms[k]);
  s += "\n";
  s += "# mean volume: " + fmt("%.6f", c.averages.meanVolume) + " A^3\n";
  s += "# dr: " + fmt("%.6f", o.dr) + " A, rmax: " + fmt("%.6f", o.rmax) +
       " A, bins: " + std::to_string(o.bins) + "\n";
  s += "# blocks: " + std::to_string(c.averages.blocks) + " (errors: standard deviation of the " +
       std::to_string(c.averages.blocks) + " block means / sqrt(" +
       std::to_string(c.averages.blocks) + "))\n";
  s += std::string("# images beyond the nearest: ") +
       (c.beyondNearest ? "needed (rmax exceeds half the cell's smallest width), counted"
                        : "not needed") +
       "\n";
  if (o.excludeMolecule)
    s += "# pairs within one molecule: left out (--exclude-molecule, by the mol column); g is "
         "normalised by the pairs of atoms of different molecules\n";
  if (!c.moleculesNote.empty()) s += "# " + c.moleculesNote + "\n";
  if (!c.runNote.empty()) s += "# " + c.runNote + "\n";
  return s;
}

// Every table's first line names its columns, the other # lines after it:
// numpy.genfromtxt(names=True) takes its names from the first line, and a
// reader that skips # lines can take them from there too (README).
std::string rdfText(const Computed& c, const Options& o) {
  std::string s = "# r";
  // Four names for each shown pair, in the order in which the rows below write their four values;
  // a change to one list has to be made in the other.
  for (int i : c.shown) {
    const std::string& l = c.pairs[i].label;
    s += " g(" + l + ") err(" + l + ") cn(" + l + ") cnerr(" + l + ")";
  }
  s += "\n";
  s += headerText(c, o, "g(r), running coordination numbers, block errors");
  for (int k = 0; k < o.bins; ++k) {
    // The r column is the middle of the bin: with dr 0.05, bin 0 is written as 0.025 and bin 199
    // as 9.975.
    s += fmt("%.6f", (k + 0.5) * o.dr);
    for (int i : c.shown) {
      const PairTable& t = c.averages.pairs[i];
      for (const double v : {t.g[k], t.gErr[k], t.cn[k], t.cnErr[k]}) {
        s += ' ';
        s += fmt("%.8e", v);
      }
    }
    s += "\n";
  }
  return s;
}

std::string shellText(const Computed& c, const Options& o) {
  std::string s = "# pair r_peak g_peak r_min g_min cn cnerr\n";
  s += headerText(c, o, "first coordination shells");
  s +=
      "# first peak of g (searched on g smoothed), first minimum after it, cn there (b around a)\n";
  for (int k : c.shown) {
    const Shell& sh = c.averages.pairs[k].shell;
    const double nan = std::nan("");
    // A pair without a recognised shell still gets its row, with nan in all six number columns, so
    // that the column count stays the same and zeros are not taken for results.
    auto v = [&](double x) { return sh.found ? x : nan; };
    s += c.pairs[k].label + " " + fmt("%.6f", v(sh.rPeak)) + " " + fmt("%.8e", v(sh.gPeak)) + " " +
         fmt("%.6f", v(sh.rMin)) + " " + fmt("%.8e", v(sh.gMin)) + " " + fmt("%.8e", v(sh.cn)) +
         " " + fmt("%.8e", v(sh.cnErr)) + "\n";
  }
  return s;
}

namespace {

// Shared by sq.dat and sq_compare.dat: the common header followed by what is needed to reproduce
// the transform and the totals.
std::string sqHeader(const Computed& c, const Options& o, const Structure& st, const char* what) {
  std::string s = headerText(c, o, what);
  s += "# number density rho (mean of N / V over the frames): " + fmt("%.8e", c.meanDensity) +
       " A^-3\n";
  s += "# concentrations:";
  for (std::size_t k = 0; k < c.species.size(); ++k)
    s += (k ? ", " : " ") + c.species[k] + " " + fmt("%.6f", st.concentration[k]);
  s += "\n";
  s += "# q grid: dq " + fmt("%.6f", o.dq) + " 1/A, qmax " + fmt("%.6f", o.qmax) + " 1/A, " +
       std::to_string(st.q.size()) + " points; window: " +
       (o.window == sq::Window::Lorch ? "Lorch, sin(pi r / rmax) / (pi r / rmax)" : "none") + "\n";
  s += "# partials: Faber-Ziman, S_ab = 1 + 4 pi rho sum_k r_k^2 (g_ab - 1) W sin(q r_k) / "
       "(q r_k) dr\n";
  if (!st.neutron.wq.empty()) {
    s += "# neutron weights (coherent scattering lengths): " + st.neutron.described + "\n";
    s += "# neutron Faber-Ziman weights:";
    std::vector<double> w;
    // Neutron scattering lengths do not depend on q, so the first entry of each species' row
    // stands for the whole row. X-ray form factors do vary with q, which is why no single weight
    // for each pair is printed for them.
    for (const auto& row : st.neutron.wq) w.push_back(row.empty() ? 0 : row[0]);
    const sq::PairIndex index(static_cast<int>(c.species.size()));
    // Starting b at a visits each unordered pair once: two species give 0-0, 0-1 and 1-1.
    for (std::size_t a = 0; a < c.species.size(); ++a)
      for (std::size_t b = a; b < c.species.size(); ++b)
        s += " " + st.labels[index(static_cast<int>(a), static_cast<int>(b))] + " " +
             fmt("%.6f", sq::faberZimanWeight(st.concentration, w, static_cast<int>(a),
                                              static_cast<int>(b)));
    s += "\n";
  }
  if (!st.xray.wq.empty())
    s += "# X-ray weights (neutral-atom form factors, s = q / 4 pi): " + st.xray.described + "\n";
  for (const std::string& n : st.notes) s += "# " + n + "\n";
  if (st.bt) s += "# Bhatia-Thornton: species 1 = " + c.species[0] + ", 2 = " + c.species[1] + "\n";
  // A periodic cell of width L holds no wave longer than L, so 2 pi / L is the least q it can
  // resolve: about 0.314 1/A for 20 A. The rows below it are still written; the header only warns
  // about them.
  const double qLeast = 2 * std::numbers::pi / c.shortestWidth;
  if (!st.q.empty() && st.q.front() < qLeast)
    s += "# note: q below 2 pi / L = " + fmt("%.6f", qLeast) +
         " 1/A (L = " + fmt("%.6f", c.shortestWidth) +
         " A, the shortest cell width) is not meaningful\n";
  // The same choice as in structure(): X-ray only when the neutron total is switched off.
  if (st.compared)
    s += "# compared with " + o.compareFile + " (" + (!o.neutron ? "X-ray" : "neutron") +
         " total): R-factor " + fmt("%.8e", st.compared->rFactor) + "\n";
  return s;
}

}  // namespace

std::string sqText(const Computed& c, const Options& o, const Structure& st) {
  std::string s = "# q";
  // One list orders both the column names and the values, so the two cannot drift apart. The
  // optional columns after it are tested by the same conditions in the header and in each row, and
  // these must be kept in step.
  const std::vector<int> listed = sq::PairIndex(static_cast<int>(c.species.size())).listed();
  for (int k : listed) s += " S(" + st.labels[k] + ")";
  if (!st.sNeutron.empty()) s += " S_neutron";
  if (!st.sXray.empty()) s += " S_xray";
  if (st.bt) s += " S_NN S_NC S_CC";
  s += "\n";
  s += sqHeader(c, o, st, "structure factors S(q)");
  for (std::size_t j = 0; j < st.q.size(); ++j) {
    s += fmt("%.6f", st.q[j]);
    // Appended value by value: GCC 12 warns falsely (-Wrestrict) on a
    // literal added in front of a temporary string.
    auto put = [&s](double v) {
      s += ' ';
      s += fmt("%.8e", v);
    };
    for (int k : listed) put(st.partial[k][j]);
    if (!st.sNeutron.empty()) put(st.sNeutron[j]);
    if (!st.sXray.empty()) put(st.sXray[j]);
    if (st.bt) {
      put(st.bt->nn[j]);
      put(st.bt->nc[j]);
      put(st.bt->cc[j]);
    }
    s += "\n";
  }
  return s;
}

// Needs st.compared to be set; writeResults calls it only then.
std::string compareText(const Computed& c, const Options& o, const Structure& st) {
  std::string s = "# q measured ours difference\n";
  s += sqHeader(c, o, st, "structure factor against a measured curve");
  const sq::Comparison& m = *st.compared;
  // m.at holds indices into the q grid, so only the grid points that were compared get a row. The
  // difference is ours minus measured: 1.02 against 1.00 gives +0.02.
  for (std::size_t i = 0; i < m.at.size(); ++i)
    s += fmt("%.6f", st.q[m.at[i]]) + " " + fmt("%.8e", m.measured[i]) + " " +
         fmt("%.8e", m.ours[i]) + " " + fmt("%.8e", m.ours[i] - m.measured[i]) + "\n";
  return s;
}

namespace {

bool makeFolder(const std::string& dir, std::string* why) {
  std::error_code ec;
  // Missing parents are made too, and a folder that is already there is no error.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *why = "cannot create the folder " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

// Whether the folder exists, or could be made: its nearest existing
// ancestor a folder we may write in. Nothing is created.
bool folderPossible(const std::string& dir, bool* exists, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error_code forms keep a path that cannot be looked up from throwing; it then counts as not
  // existing and the walk goes on upwards.
  fs::path p = fs::absolute(dir, ec);
  *exists = false;
  // For out/a/b with only out present, b and a are passed over and out decides the answer.
  for (fs::path at = p;; at = at.parent_path()) {
    const fs::file_status st = fs::status(at, ec);
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        *why = "cannot create the folder " + dir + ": " + at.string() + " is not a folder";
        return false;
      }
      // The folder itself is there. Its permissions are not tested here, since the caller tries
      // each file in it.
      if (at == p) {
        *exists = true;
        return true;
      }
      // Making an entry in a folder takes both write and search permission.
      if (::access(at.c_str(), W_OK | X_OK) != 0) {
        *why = "cannot create the folder " + dir + ": " + at.string() + ": " + std::strerror(errno);
        return false;
      }
      return true;
    }
    // The root is its own parent, which ends the walk. Nothing was found to object to, so any
    // failure is left to makeFolder.
    if (at == at.parent_path()) return true;
  }
}

// The files of a run, in the order they are named on standard output.
std::vector<std::string> outputNames(const Options& o, bool compared) {
  // writeResults pairs these names with its texts by position, and its summary counts on sq.dat at
  // 2, sq_compare.dat at 3 and the three --file08 names at the end. A new output has to be added
  // at the same place in both functions.
  const std::filesystem::path dir(o.outDir);
  std::vector<std::string> names = {(dir / "rdf.dat").string(), (dir / "shell.dat").string()};
  if (o.sq) names.push_back((dir / "sq.dat").string());
  if (o.sq && compared) names.push_back((dir / "sq_compare.dat").string());
  if (!o.angles.empty()) names.push_back((dir / "angles.dat").string());
  if (!o.cnDist.empty()) names.push_back((dir / "cn_dist.dat").string());
  if (!o.file08Dir.empty())
    for (const char* n : {"file08.dat", "file07.dat", "file05.dat"})
      names.push_back((std::filesystem::path(o.file08Dir) / n).string());
  return names;
}

}  // namespace

// No comparison exists yet at this point, so --compare being given stands in for it.
bool checkDestinations(const Options& o, std::string* why) {
  // A folder that exists gets each file tried in it; one still to be made
  // is made only when the files are written.
  for (const std::string& name : outputNames(o, !o.compareFile.empty())) {
    // A bare file name has an empty parent path, which means the current folder.
    const std::string dir = std::filesystem::path(name).parent_path().string();
    bool exists = false;
    if (!folderPossible(dir.empty() ? "." : dir, &exists, why)) return false;
    // The check creates a temporary file beside the target and discards it, so results of an
    // earlier run stay as they are.
    if (exists && !rec::OutFile::check(name, why)) return false;
  }
  return true;
}

int writeResults(const Computed& c, const Options& o, std::ostream& out, std::ostream& err,
                 const Structure* sq, const LocalTables* local) {
  std::string why;
  std::string file08Text[3];
  // These texts can fail, so they are made first, while no folder or file has been touched.
  if (c.file08 && !c.file08->texts(c.species, c.atoms, file08Text, &why)) {
    err << "korb-rdf: --file08: " << why << "\n";
    return 1;
  }
  // Every text first, then the files together: a run that cannot write
  // one of them replaces none.
  std::vector<std::string> texts = {rdfText(c, o), shellText(c, o)};
  // The names follow the options while the texts follow the pointers, so `sq` must be given
  // exactly when --sq was, `local` when angles or cn_dist were asked for, and c.file08 when
  // --file08 was. Otherwise texts and names no longer match up.
  if (sq) texts.push_back(sqText(c, o, *sq));
  if (sq && sq->compared) texts.push_back(compareText(c, o, *sq));
  if (local && !o.angles.empty()) texts.push_back(anglesText(c, o, *local));
  if (local && !o.cnDist.empty()) texts.push_back(cnDistText(c, o, *local));
  if (c.file08)
    for (const std::string& t : file08Text) texts.push_back(t);
  const std::vector<std::string> names = outputNames(o, sq && sq->compared);
  std::vector<rec::OutFile::Whole> files;
  for (std::size_t k = 0; k < names.size(); ++k) files.push_back({names[k], texts[k], false, {}});
  if (sq)
    for (const std::string& n : sq->notes) err << "korb-rdf: " << n << "\n";
  // The order matters: each step runs only if the one before succeeded, so a folder that cannot be
  // made stops the run before any file is opened. Folders already made are left in place.
  if (!makeFolder(o.outDir, &why) || (!o.file08Dir.empty() && !makeFolder(o.file08Dir, &why)) ||
      !rec::OutFile::writeAllOrNone(files, &why)) {
    err << "korb-rdf: " << why << " (no file of this run was written)\n";
    return 1;
  }
  out << "korb-rdf: " << c.loop.used << (c.loop.used == 1 ? " frame, " : " frames, ")
      << c.shown.size() << (c.shown.size() == 1 ? " pair -> " : " pairs -> ") << names[0] << ", "
      << names[1];
  // The tables after rdf.dat and shell.dat, up to the files for korb-qel04.
  const std::size_t tables = names.size() - (c.file08 ? 3 : 0);
  // Names 0 and 1 are already printed. sq_compare.dat, at 3, is held back for the R-factor line
  // below: with --sq, --compare and angles, this loop names sq.dat and angles.dat.
  for (std::size_t k = 2; k < tables; ++k)
    if (!(sq && sq->compared && k == 3)) out << ", " << names[k];
  out << "\n";
  if (sq && sq->compared)
    out << "korb-rdf: R-factor against " << o.compareFile << ": "
        << fmt("%.6f", sq->compared->rFactor) << " -> " << names[3] << "\n";
  return 0;
}

}  // namespace korb::rdf
