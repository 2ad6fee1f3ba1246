#include "rdf/file08.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "base/pairs.h"
#include "md/run_record.h"
#include "md/writers.h"
#include "records/records.h"

namespace korb::rdf {

namespace {

// The analyzer's rules: distances up to 100.04 counted; a cell is oblique
// when a cosine exceeds 0.001 (else its angles are taken as right).
constexpr double kLongest = 100.04;

}  // namespace

File08Export::File08Export(int nrcut, int threads) : nrcut_(nrcut), threads_(threads) {}

void File08Export::add(const count::Points& pts, const traj::Cell& cell) {
  int n = 0;
  for (const auto& r : pts.kinds) n = std::max(n, r.end);
  frac_.resize(3 * static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) lattice::fractional(cell, pts.xyz + 3 * p, frac_.data() + 3 * p);
  count::Points f = pts;
  f.xyz = frac_.data();
  const lattice::Parameters q = lattice::parametersOf(cell);
  count::Metric m{q.a, q.b, q.c, q.cosAlpha, q.cosBeta, q.cosGamma, false};
  m.oblique = std::fabs(m.ca) > 0.001 || std::fabs(m.cb) > 0.001 || std::fabs(m.cg) > 0.001;
  count::Boxing b;
  b.scale = 100.0;
  b.lo = 1;
  b.hi = nrcut_;
  b.longest = kLongest;
  if (!counter_.cells(f, m, b, threads_, cols_)) counter_.reference(f, m, b, cols_);
  if (frames_ == 0) {
    columns_ = cols_.columns();
    ihist_.assign(static_cast<std::size_t>(columns_) * (nrcut_ + 1), 0);
    firstCell_ = cell;
    firstFrac_ = frac_;
    firstSpecies_.assign(n, 0);
    for (std::size_t s = 0; s < pts.kinds.size(); ++s)
      for (int p = pts.kinds[s].begin; p < pts.kinds[s].end; ++p)
        firstSpecies_[p] = static_cast<int>(s) + 1;
  }
  for (int c = 0; c < columns_; ++c) {
    const std::int64_t* col = cols_.column(c);
    std::int64_t* sum = ihist_.data() + static_cast<std::size_t>(c) * (nrcut_ + 1);
    for (int k = 1; k <= nrcut_; ++k) sum[k] += col[k];
  }
  ++frames_;
  volumeSum_ += cell.volume();
}

bool File08Export::texts(const std::vector<std::string>& species,
                         const std::vector<long long>& atoms, std::string out[3],
                         std::string* why) const {
  long long total = 0;
  for (long long n : atoms) total += n;
  if (species.size() > static_cast<std::size_t>(md::LEL) || total > md::LNI) {
    *why = "the system (" + std::to_string(species.size()) + " species, " + std::to_string(total) +
           " atoms) does not fit the analyzer (at most " + std::to_string(md::LEL) + " species, " +
           std::to_string(md::LNI) + " atoms)";
    return false;
  }
  for (const std::string& s : species)
    if (s.empty() || s.size() > 4) {
      *why = "the species name \"" + s + "\" does not fit the analyzer's 4 characters";
      return false;
    }
  for (std::int64_t v : ihist_)
    if (v > 9999999999LL || v > INT_MAX) {
      *why = "a histogram box holds more pairs than the analyzer's tables (2^31 - 1)";
      return false;
    }
  if (frames_ == 0) {
    *why = "no frames";
    return false;
  }
  const int nspec = static_cast<int>(species.size());
  const int npcol = pairCount(nspec);
  // The histogram columns are those of the species counted: names for
  // other species would label (or read past) columns that are not theirs.
  if (npcol != columns_) {
    *why = "the " + std::to_string(nspec) + " species named are not the species counted";
    return false;
  }

  // file08.dat, integers in 10 columns: header k0, NRCUT, NRECRD (the
  // frames), NSPEC and three zeros, NPCOL; then boxes 1..NRCUT, the columns
  // of each box ten to a record.
  std::string& f8 = out[0];
  f8.clear();
  auto i10 = [](long long v) { return rec::fmtI(static_cast<long>(v), 10); };
  f8 += i10(1) + i10(nrcut_) + i10(frames_) + i10(nspec) + i10(0) + i10(0) + i10(0) + i10(npcol) +
        "\n";
  for (int k = 1; k <= nrcut_; ++k) {
    for (int c = 0; c < npcol; ++c) {
      f8 += i10(ihist_[static_cast<std::size_t>(c) * (nrcut_ + 1) + k]);
      if (c % 10 == 9 || c == npcol - 1) f8 += "\n";
    }
  }

  // file07.dat: the first frame's atoms in a cell of the first frame's
  // shape scaled to the mean volume (the analyzer normalises by one volume).
  const lattice::Parameters q = lattice::parametersOf(firstCell_);
  const double scale = std::cbrt(volumeSum_ / static_cast<double>(frames_) / firstCell_.volume());
  md::Snapshot s;
  s.title = "korb-rdf: histograms of " + std::to_string(frames_) + " frames";
  s.khead = {1, 0};
  s.headerLayout = 6;
  s.elements = species;
  for (long long n : atoms) s.counts.push_back(static_cast<int>(n));
  s.nrecrd = {0, 1, 1, 0, static_cast<int>(std::min<long long>(frames_, INT_MAX)), 0, 0, 0, 0};
  s.cell = {q.a * scale, q.b * scale, q.c * scale, q.cosAlpha, q.cosBeta, q.cosGamma};
  for (std::size_t p = 0; p < firstSpecies_.size(); ++p) {
    if (firstSpecies_[p] == 0) continue;
    md::SnapshotAtom a;
    a.species = firstSpecies_[p];
    for (int k = 0; k < 3; ++k) a.xyz[k] = firstFrac_[3 * p + k];
    s.atoms.push_back(a);
  }
  out[1] = md::snapshotText(s);

  // file05.dat: the species and their counts (charges and potentials are
  // not known here and are left 0).
  md::Deck d;
  d.title = "korb-rdf: species of the averaged trajectory";
  d.steps = {static_cast<double>(frames_), 1, 1, 0, 1};
  d.timeStep = {"", {1.0, 1.0, 10.0, 12.0}};
  d.thermostat = {"T SCALING", {0.0, 0.0, 0.0, 0.0}};
  int l = 0;
  for (std::size_t k = 0; k < species.size(); ++k)
    d.elements.push_back(
        {++l, ' ', species[k].substr(0, 2), static_cast<double>(atoms[k]), {0, 1.0, 0, 0, 0, 0}});
  out[2] = md::deckText(d);
  return true;
}

}  // namespace korb::rdf
