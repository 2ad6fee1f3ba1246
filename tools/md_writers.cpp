/*
 * Generates a model NaCl run and renders it, or a given snapshot, as fixed-column text. The melt
 * functions fill plain structs from a MeltModel, the "Of" functions turn a Snapshot into Monte
 * Carlo and MicroAVS structs, and the "Text" functions print such structs through Fortran-style
 * rec::Layout formats. Apart from the histograms, random values come from a hash of seed, item and
 * component, not from a running generator, so the order of calls does not change them. Call
 * fitStepsToDeck before the melt functions: it may change the steps per record and the time step
 * that deck, snapshot and history share.
 */
#include "tools/md_writers.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "records/records.h"

namespace korb::tools {
namespace {

using korb::fixedText;

// Aw right-justifies a shorter text; words and titles are left-justified in
// their fields, so they are padded to the field width first.
std::string word10(const std::string& w) {
  return fixedText(w, 10);
}

void line(std::string& out, const rec::Layout& layout, std::initializer_list<rec::Out> values) {
  // The size is kept because an empty value list may make rec::write append nothing; the newline
  // added then keeps the later records on their expected lines.
  const std::size_t before = out.size();
  rec::write(out, layout, values);
  if (out.size() == before) out += '\n';  // a record with nothing in it
}

// ------------------------------------------------------------- noise

// splitmix64: a counter-based generator, so value k of record i can be made
// without making all values before it.
std::uint64_t mix(std::uint64_t x) {
  // Without this added constant an input of 0 would stay 0 through the shifts and multiplications
  // below.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Takes the top 53 bits, as many as a double holds exactly, and scales by 2^-53. The added half
// keeps the result above 0 (the smallest is 2^-54), which gauss needs because it takes the
// logarithm.
double uniform(std::uint64_t key) {
  return (static_cast<double>(mix(key) >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// A standard normal value (Box-Muller), fixed by the key.
double gauss(std::uint64_t key) {
  // Neighbouring keys use separate pairs of inputs: key 5 hashes 11 and 12, key 6 hashes 13 and
  // 14. Using key and key + 1 instead would make adjacent values share a draw.
  const double u1 = uniform(key * 2 + 1), u2 = uniform(key * 2 + 2);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Folds seed, item number a and component number b into one key. The large multiplier keeps the
// small b values of one item from running into the next item: item 1 with b = 8 and item 2 with b
// = 0 stay far apart.
std::uint64_t key(std::uint64_t seed, std::uint64_t a, std::uint64_t b) {
  return mix(seed ^ mix(a * 0x100000001b3ULL + b));
}

constexpr double kBoltzmann = 1.380649e-23;  // J/K
constexpr double kAmu = 1.66053906660e-27;   // kg
constexpr double kAmuGram = 1.66053906660e-24;
constexpr double kGas = 8.314462618e-3;  // kJ/(mol K)
constexpr double kMassNa = 22.99, kMassCl = 35.45;

// The melt's box: the rock-salt lattice expanded by the melt's lower density.
double meltEdge(const MeltModel& m) {
  // The factor applies to each edge, so the volume grows by 1.08^3 = 1.2597. meltHistoryRecord
  // ends its expansion at 1.26 to arrive at the same box; change the two together.
  return m.lattice * m.cellsPerEdge * 1.08;
}

// Density in g/cm3: four NaCl formula units per cubic cell, their mass in grams, over the box
// volume, where 1e-24 turns Å3 into cm3.
double meltDensity(const MeltModel& m) {
  const double formulas = 4.0 * m.cellsPerEdge * m.cellsPerEdge * m.cellsPerEdge;
  const double edge = meltEdge(m);
  return formulas * (kMassNa + kMassCl) * kAmuGram / (edge * edge * edge * 1e-24);
}

}  // namespace

// ------------------------------------------------------------- snapshot

std::string snapshotText(const Snapshot& s) {
  static const rec::Layout title("(A60,2I5)");
  static const rec::Layout header6("(I7,I3,9I10)");
  static const rec::Layout header4("(I7,I3,3I10,5I5,I10,A4)");
  static const rec::Layout header1("(I7,I3,3I10,6I5,2X,A4)");
  static const rec::Layout symbols("(10(2X,A4))");
  static const rec::Layout counts("(10I6)");
  static const rec::Layout settings("(F10.2,F10.4,F10.2,3F10.5)");
  static const rec::Layout timeCell("(E10.3,A10,6F10.6)");
  static const rec::Layout densPress("(F10.6,A10,6F10.6)");
  static const rec::Layout triple("(10X,3F20.10)");
  // The short lines end with the species number in columns 81-82, which
  // the readers do not read but use to tell the two layouts apart.
  static const rec::Layout atomShort("(3F9.7,A1,3F8.6,1X,3F9.6,I2)");
  static const rec::Layout atomLong("(3F10.8,A1,3F9.7,1X,3F10.6,1X,I2)");
  static const rec::Layout defects("(3(I10,I5,I4,1X,I6))");

  std::string out;
  const int nspec = static_cast<int>(s.elements.size());
  int natoms = 0;
  for (int c : s.counts) natoms += c;
  // Works on a copy so that slot 5 can be set from the defect list itself; whatever the caller put
  // there is ignored, and the header cannot disagree with the lines written at the end.
  std::array<int, 9> nrecrd = s.nrecrd;
  nrecrd[5] = static_cast<int>(s.defects.size());

  line(out, title, {fixedText(s.title, 60), s.khead[0], s.khead[1]});
  const std::span<const int> rec(nrecrd);
  // Layout 6 gives each of the nine counts ten columns and has no binary flag. Layout 4 is matched
  // exactly, and any other number falls through to layout 1.
  if (s.headerLayout == 6)
    line(out, header6, {natoms, nspec, rec});
  else
    line(out, s.headerLayout == 4 ? header4 : header1,
         {natoms, nspec, rec, fixedText(s.binflag, 4)});

  std::vector<std::string> names;
  for (const auto& e : s.elements) names.push_back(fixedText(e, 4));
  line(out, symbols, {std::span<const std::string>(names)});
  // First and last atom numbers per species, counted from 1. Counts of 864 and 864 give 1..864 and
  // 865..1728, which is right only if s.atoms is sorted by species in the same order. A species
  // with no atoms gets a last number one below its first.
  std::vector<int> first, last;
  int next = 1;
  for (int c : s.counts) {
    first.push_back(next);
    last.push_back(next + c - 1);
    next += c;
  }
  line(out, counts, {std::span<const int>(s.counts)});
  line(out, counts, {std::span<const int>(first)});
  line(out, counts, {std::span<const int>(last)});
  line(out, settings, {std::span<const double>(s.tset), std::span<const double>(s.pset)});
  line(out, timeCell, {s.dtime, word10(s.tkey), std::span<const double>(s.cell)});
  line(out, densPress, {s.dens, word10(s.hkey), std::span<const double>(s.pvec)});
  // The key words decide whether extra lines follow: one for the thermostat, three for the cell
  // matrix. Comparing the padded word lets "H-TENSOR" match with its two trailing blanks.
  if (word10(s.tkey) == "THERMOSTAT") line(out, triple, {std::span<const double>(s.thermo)});
  if (word10(s.hkey) == "H-TENSOR  ")
    for (const auto& row : s.hmat) line(out, triple, {std::span<const double>(row)});

  for (const SnapshotAtom& a : s.atoms) {
    // The second element ends the string, so the single mark character can be passed as text.
    const char mark[2] = {a.mark, 0};
    line(out, s.longAtoms ? atomLong : atomShort,
         {std::span<const double>(a.xyz), mark, std::span<const double>(a.v),
          std::span<const double>(a.w), a.species});
  }
  if (!s.defects.empty()) {
    // Each defect is four integers and the layout holds three defects to a line, so seven defects
    // take three lines.
    std::vector<int> flat;
    for (const auto& d : s.defects) flat.insert(flat.end(), d.begin(), d.end());
    line(out, defects, {std::span<const int>(flat)});
  }
  return out;
}

// ------------------------------------------------------------- control deck

std::string deckText(const Deck& d) {
  static const rec::Layout head("(A10,A60)");
  static const rec::Layout steps("(A10,6F10.2)");
  static const rec::Layout card("(A10,6F10.5)");
  static const rec::Layout element("(I1,A1,A2,F6.0,6F10.4)");
  static const rec::Layout pair("(3I2,I2,2X,6F10.4)");
  static const rec::Layout extra("(30X,2F10.4)");
  static const rec::Layout belono("(10F5.2)");

  std::string out;
  for (const auto& c : d.comments) out += c + '\n';
  line(out, head, {word10(d.runKind)});
  line(out, head, {word10(d.control), fixedText(d.title, 60)});
  // The step card has no key word; ten blanks fill the A10 field so that the numbers start in
  // column 11.
  line(out, steps, {"          ", std::span<const double>(d.steps)});
  // The cards go out in this fixed order, each written even when it has no values, in which case
  // only its word appears.
  for (const DeckCard* c : {&d.timeStep, &d.thermostat, &d.barostat, &d.volume, &d.model})
    line(out, card, {word10(c->word), std::span<const double>(c->values)});
  for (const DeckElement& e : d.elements) {
    const char mark[2] = {e.mark, 0};
    line(out, element,
         {e.l, mark, fixedText(e.symbol, 2), e.atoms, std::span<const double>(e.zwabcd)});
  }
  // A blank line closes the element list only when it has fewer than nine entries; a list of nine
  // is followed directly by the next card.
  if (d.endElements && d.elements.size() < 9) out += '\n';
  for (const DeckPairCard& p : d.pairs) {
    line(out, pair, {std::span<const int>(p.i), std::span<const double>(p.values)});
    for (const auto& x : p.extra) line(out, extra, {std::span<const double>(x)});
  }
  // With no pair cards there is no closing blank either, so such a deck does not get two blank
  // lines in a row here.
  if (d.endPairs && !d.pairs.empty()) out += '\n';
  if (!d.belono.empty()) line(out, belono, {std::span<const double>(d.belono)});
  for (const DeckCard& o : d.options)
    line(out, card, {word10(o.word), std::span<const double>(o.values)});
  if (d.endOptions) out += '\n';
  return out;
}

// ------------------------------------------------------------- history

void appendHistoryRecord(std::string& out, const HistoryRecord& v, bool wide) {
  // The slashes split a record over five lines of 8, 8, 8, 10 and 10 values. Thus v[8] opens the
  // second line, v[16] (the density) the third, v[24] the fourth, and v[34] the fifth; moving an
  // index in meltHistoryRecord moves it in the file.
  static const rec::Layout narrow("(F8.2,7F8.4/8F9.2/F9.5,F9.3,3F9.5,3F9.5/10F8.2/10F8.3)");
  static const rec::Layout wideLayout(
      "(F10.3,7F10.5/8F10.3/F10.6,F10.4,3F10.6,3F10.6/10F9.3/10F9.3)");
  rec::write(out, wide ? wideLayout : narrow, {std::span<const double>(v)});
}

// ------------------------------------------------------------- the melt

void fitStepsToDeck(MeltModel& m) {
  // The time of one record in hundredths of a femtosecond, so the choices
  // that keep the time step at two decimals are its divisors.
  const long span = std::lround(m.stepsPerRecord * m.timeStepFs * 100);
  // Tries the largest step count first, so a run that already fits keeps its values. For 1,000,000
  // records of 10 steps of 2 fs, span is 2000: 10 steps exceed the limit, 9 does not divide 2000,
  // and 8 gives 250, a step of 2.5 fs. The time per record is unchanged.
  for (int n = m.stepsPerRecord; n >= 1; --n) {
    // Dividing the limit by n, instead of multiplying records by n, avoids a product that could
    // overflow.
    if (m.records > kMaxDeckSteps / n || span % n != 0) continue;
    if (n != m.stepsPerRecord) {
      m.timeStepFs = static_cast<double>(span / n) / 100;
      m.stepsPerRecord = n;
    }
    return;
  }
  // One step per record divides any span, so with at least one step per record this is reached
  // only when the records alone exceed the limit.
  throw std::invalid_argument("a run of " + std::to_string(m.records) +
                              " records takes more steps than a control deck can give (" +
                              std::to_string(kMaxDeckSteps) + ")");
}

Snapshot meltSnapshot(const MeltModel& m, bool longAtoms, int headerLayout) {
  Snapshot s;
  s.title = "NaCl melt, generated model run";
  s.khead = {1, 0};
  s.headerLayout = headerLayout;
  s.elements = {"Na", "Cl"};
  const int n = m.cellsPerEdge;
  const int perSpecies = 4 * n * n * n;
  s.counts = {perSpecies, perSpecies};
  // The product fits an int because fitStepsToDeck has held it to kMaxDeckSteps.
  const int steps = static_cast<int>(m.records * m.stepsPerRecord);
  // The history records written so far stand in an I5 field: a longer run
  // writes the largest count it can hold (the viewer counts the history's
  // records itself when it reads the file, and the History window and the
  // statistics cover them all).
  constexpr long kMostInI5 = 99999;
  s.nrecrd = {steps, 100, 1000, 0, static_cast<int>(std::min(m.records, kMostInI5)), 0, 0, 0, 0};
  s.tset = {m.temperature, 0.0, m.temperature};
  s.pset = {0.0001, 0.0, 0.0};
  s.dtime = m.timeStepFs * 1e-15;
  const double edge = meltEdge(m);
  s.cell = {edge, edge, edge, 0, 0, 0};
  s.dens = meltDensity(m);
  s.longAtoms = longAtoms;

  // Rock-salt sites: Na on the face-centred lattice, Cl shifted by a/2.
  static const double basis[4][3] = {{0, 0, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}};
  // Thermal displacement, fractional: small enough that no two ions come
  // closer than a melt would let them (about 2 Å for Na-Cl).
  const double spread = 0.15 / edge;
  std::uint64_t atom = 0;
  // Species is the outer loop so that the Na ions come first and the Cl ions after them, as the
  // first and last numbers in snapshotText and the defect marking in mdgen assume.
  for (int species = 1; species <= 2; ++species) {
    const double mass = (species == 1 ? kMassNa : kMassCl) * kAmu;
    // Thermal speed per component, sqrt(kT/m), with 1e-5 turning m/s into Å/fs. For Na at 1100 K
    // that is about 631 m/s, or 0.0063 Å/fs.
    const double sigmaV = std::sqrt(kBoltzmann * m.temperature / mass) * 1e-5;  // Å/fs
    for (int ix = 0; ix < n; ++ix)
      for (int iy = 0; iy < n; ++iy)
        for (int iz = 0; iz < n; ++iz)
          for (const auto& b : basis) {
            ++atom;
            SnapshotAtom a;
            a.species = species;
            // Half a cell along x alone is enough: added to the face-centred sites it gives the
            // other rock-salt sublattice.
            const double shift[3] = {species == 2 ? 0.5 : 0.0, 0, 0};
            const int cell[3] = {ix, iy, iz};
            for (int c = 0; c < 3; ++c) {
              // Dividing by n turns cell units into a fraction of the whole box: in a box of 6
              // cells, cell 2 with basis 0.5 and shift 0.5 lies at 3/6 = 0.5. Components 0-2, 3-5
              // and 6-8 keep the draws for position, velocity and w apart.
              double x = (cell[c] + b[c] + shift[c]) / n + spread * gauss(key(m.seed, atom, c));
              // Displacements can push an ion over a face; this folds it back, so -0.002 becomes
              // 0.998.
              x -= std::floor(x);
              a.xyz[c] = x;
              a.v[c] = sigmaV * gauss(key(m.seed, atom, 3 + c));
              a.w[c] = 0.01 * gauss(key(m.seed, atom, 6 + c));
            }
            s.atoms.push_back(a);
          }
  }
  return s;
}

Deck meltDeck(const MeltModel& m) {
  Deck d;
  d.runKind = "MD..";
  d.control = "START";
  d.title = "NaCl melt, generated model run";
  // The total is the same product as in meltSnapshot, and the fifth value is the number of steps
  // per history record, so deck, snapshot and history describe one run.
  d.steps = {static_cast<double>(m.records * m.stepsPerRecord), 10, 1000, 0,
             static_cast<double>(m.stepsPerRecord)};
  const int perSpecies = 4 * m.cellsPerEdge * m.cellsPerEdge * m.cellsPerEdge;
  d.timeStep = {"", {m.timeStepFs, 1.0, 10.0, 12.0}};
  d.thermostat = {"T SCALING", {m.temperature, 0.0, 0.0, 0.0}};
  d.barostat = {"P NO", {0.0001, 0, 0, 0, 0, 0}};
  d.volume = {"V CONST.", {}};
  d.model = {"BUSING", {}};
  d.elements = {
      {1, ' ', "Na", static_cast<double>(perSpecies), {1.0, kMassNa, 1.26, 0.080, 0.0, 0.0}},
      {2, ' ', "Cl", static_cast<double>(perSpecies), {-1.0, kMassCl, 1.785, 0.080, 0.0, 0.0}}};
  d.options = {{"STRUCTURE", {}}, {"PCF", {}}};
  return d;
}

HistoryRecord meltHistoryRecord(const MeltModel& m, long i) {
  HistoryRecord v{};
  // The constant separates these draws from those of meltSnapshot, which would otherwise share
  // keys where record and atom numbers agree. Give each new quantity its own k, or it will move in
  // step with another.
  auto noise = [&](int k) {
    return gauss(key(m.seed ^ 0x5eedULL, static_cast<std::uint64_t>(i), k));
  };
  const double tFs = static_cast<double>(i) * m.stepsPerRecord * m.timeStepFs;
  // Heating from 300 K to the melt temperature over the first 2000 records.
  const double ramp = std::min(1.0, static_cast<double>(i) / 2000.0);
  const double T = 300 + (m.temperature - 300) * ramp + 15 * noise(0);
  const double melted = ramp;  // 0 solid .. 1 melt
  // Multiplying by 1.08^3 undoes the melt's expansion and gives the crystal density; the divisor
  // then lowers it as melting proceeds. At the end 1.2597/1.26 is almost 1, so the history settles
  // at the snapshot's density.
  const double dens =
      meltDensity(m) * (1.08 * 1.08 * 1.08) / (1 + 0.26 * melted) + 0.002 * noise(1);
  const double vm = (kMassNa + kMassCl) / dens;
  const double p = 0.1 + 0.4 * noise(2);
  v[0] = T;
  v[1] = p;
  for (int k = 0; k < 3; ++k) v[2 + k] = p + 0.3 * noise(3 + k);
  for (int k = 0; k < 3; ++k) v[5 + k] = 0.1 * noise(6 + k);
  v[8] = -862.0 + 60 * melted + 2 * noise(9);  // Coulomb
  v[9] = 97.0 - 6 * melted + 0.5 * noise(10);  // short range
  v[10] = 0.0;                                 // 3-body
  v[11] = v[8] + v[9] + v[10];
  // Kinetic energy per mole of NaCl: two ions with 3/2 RT each, about 27.4 kJ/mol at 1100 K.
  v[12] = 3 * kGas * T;
  v[13] = v[11] + v[12];
  v[14] = p * vm;  // GPa cm3/mol = kJ/mol
  v[15] = v[13] + v[14];
  v[16] = dens;
  v[17] = vm;
  // The cube root spreads the volume growth over three edges, so the edges agree with the density
  // above; at full melt the factor is about 1.080.
  const double edge = m.lattice * m.cellsPerEdge * std::cbrt(1 + 0.26 * melted);
  for (int k = 0; k < 3; ++k) v[18 + k] = edge + 0.01 * noise(12 + k);
  for (int k = 0; k < 3; ++k) v[21 + k] = 90.0;
  v[24] = T + 20 * noise(16);
  v[25] = T + 20 * noise(17);
  // Mean square displacement from a reference configuration renewed every
  // 10000 records (so the numbers fit their fields in long runs).
  const double since = std::fmod(tFs, 10000.0 * m.stepsPerRecord * m.timeStepFs);
  v[34] = 6 * 1.4e-3 * melted * since + 0.1 * std::abs(noise(18));
  v[35] = 6 * 0.9e-3 * melted * since + 0.1 * std::abs(noise(19));
  return v;
}

std::string file08Text(const Snapshot& s, int nrcut, int frames, double jitter,
                       std::uint64_t seed) {
  const int nspec = static_cast<int>(s.counts.size());
  // The number of unordered species pairs, like pairs included: 2 species give 3 columns, 3 give
  // 6.
  const int npcol = nspec * (nspec + 1) / 2;
  std::vector<long> hist(static_cast<std::size_t>(nrcut + 1) * npcol, 0);
  std::mt19937_64 rng(seed);
  // The jitter is in Å and must be above 0, as the standard requires of a normal distribution's
  // deviation.
  std::normal_distribution<double> shift(0.0, jitter);
  const std::size_t n = s.atoms.size();
  std::vector<std::array<double, 3>> xyz(n);
  for (int f = 0; f < frames; ++f) {
    // Each frame displaces the snapshot's own positions, not those of the frame before, so the
    // scatter does not grow with the number of frames.
    for (std::size_t i = 0; i < n; ++i)
      for (int d = 0; d < 3; ++d) xyz[i][d] = s.atoms[i].xyz[d] + shift(rng) / s.cell[d];
    for (std::size_t p = 1; p < n; ++p) {
      for (std::size_t q = 0; q < p; ++q) {
        double r2 = 0;
        for (int d = 0; d < 3; ++d) {
          double dd = xyz[q][d] - xyz[p][d];
          // Takes the nearest periodic image while the difference is still a fraction of the box:
          // 0.9 becomes -0.1. This must come before the scaling by the cell edge.
          dd -= std::round(dd);
          dd *= s.cell[d];
          r2 += dd * dd;
        }
        // Bins are 0.01 Å wide, so a distance of 2.818 Å counts in bin 281. Bin 0 and those beyond
        // nrcut are dropped, which also keeps the index inside hist.
        const long k = static_cast<long>(100 * std::sqrt(r2));
        if (k < 1 || k > nrcut) continue;
        const int a = s.atoms[p].species, b = s.atoms[q].species;
        const int hi = std::max(a, b), lo = std::min(a, b);
        // Numbers the pair from 1 whichever atom comes first: 1-1 is 1, 1-2 is 2, 2-2 is 3.
        // Species must lie in 1..nspec, or the index leaves its row.
        const int ip = lo + hi * (hi - 1) / 2;
        ++hist[static_cast<std::size_t>(k) * npcol + (ip - 1)];
      }
    }
  }
  const rec::Layout L("(10I8)");
  std::string out;
  rec::write(out, L, {1, nrcut, frames, 0, 0, 0, 0, npcol});
  std::vector<int> row(npcol);
  for (int k = 1; k <= nrcut; ++k) {
    for (int c = 0; c < npcol; ++c)
      row[c] = static_cast<int>(hist[static_cast<std::size_t>(k) * npcol + c]);
    rec::write(out, L, {std::span<const int>(row)});
  }
  return out;
}

// ------------------------------------------------------------- Monte Carlo

std::string siteFileText(const SiteFile& f) {
  static const rec::Layout perKind("(3I7)");
  static const rec::Layout params("(3F7.3)");
  static const rec::Layout site("(I2,1X,3F10.7,I3,26I5)");
  static const rec::Layout site6("(I2,1X,3F11.8,I3,26I5)");
  std::string out;
  const int v = f.version;
  // Versions 3 and up are marked with an F, such as "F6 "; the older two carry the bare digit.
  const std::string mark = v >= 3 ? "F" + std::to_string(v) + " " : v == 2 ? "2 " : "1 ";
  out += fixedText(mark + f.header, 85) + "\n";
  out += fixedText(f.title, 80) + "\n";
  line(out, rec::Layout(v == 1 ? "(I7)" : "(I10)"), {f.count});
  line(out, rec::Layout("(I7)"), {static_cast<int>(f.nstot.size())});
  for (const auto* t : {&f.nstot, &f.first, &f.last, &f.maxcn})
    line(out, perKind, {std::span<const int>(*t)});
  // The third parameter row exists only from version 5 on; siteFileOf fills it regardless and it
  // is left out here.
  for (int row = 0; row < (v >= 5 ? 3 : 2); ++row)
    line(out, params, {std::span<const double>(f.spar[row])});
  // The box line changes with the version: gbthick appears from version 3, and version 4 widens
  // the fields.
  if (v == 3)
    line(out, rec::Layout("(4F10.6)"), {f.box[0], f.box[1], f.box[2], f.gbthick});
  else if (v >= 4)
    line(out, rec::Layout("(3F11.6,F12.8)"), {f.box[0], f.box[1], f.box[2], f.gbthick});
  else
    line(out, rec::Layout("(3F10.6)"), {f.box[0], f.box[1], f.box[2]});
  for (const McSite& st : f.sites)
    line(out, v == 6 ? site6 : site,
         {st.id, st.xyz[0], st.xyz[1], st.xyz[2], st.ncn, std::span<const int>(st.neighbours)});
  return out;
}

std::string atomPositionText(const AtomPositionFile& f) {
  std::string out;
  out += fixedText(f.title, 80) + "\n";
  const int nspec = static_cast<int>(f.elements.size());
  const int nsite = static_cast<int>(f.nstot.size());
  line(out, rec::Layout("(I6,I6,I6)"), {f.total, nspec, f.npcol});
  // The site count comes from the list itself, while the total on the line before is the struct's
  // own field; atomPositionsOf sets both from the same atoms.
  line(out, rec::Layout("(I6,I6)"), {static_cast<int>(f.positions.size()), nsite});
  line(out, rec::Layout("(3F10.5)"), {f.cell[0], f.cell[1], f.cell[2]});
  line(out, rec::Layout("(F8.3)"), {f.extra});
  for (int k = 0; k < nspec; ++k)
    line(out, rec::Layout("(A4,I6,I6,I6)"),
         {fixedText(f.elements[k], 4), f.counts[k], f.first[k], f.last[k]});
  for (int k = 0; k < nsite; ++k)
    line(out, rec::Layout("(I6,I6,I6)"), {f.nstot[k], f.sfirst[k], f.slast[k]});
  line(out, rec::Layout("(4I10)"), {0, 0, 0, 0});
  static const rec::Layout position("(3F11.7)");
  for (const auto& p : f.positions) line(out, position, {p[0], p[1], p[2]});
  return out;
}

std::string mgfText(const MgfFile& f) {
  std::string out;
  out += fixedText(f.title, 40) + "\n";
  out += fixedText("generated by mdgen", 40) + "\n";
  line(out, rec::Layout("(A5,I10)"), {"step ", 1});
  // The label is padded by hand to the 14 columns of its field, since a shorter text would be
  // pushed to the right.
  line(out, rec::Layout("(A14,3F10.5)"), {"box           ", f.box[0], f.box[1], f.box[2]});
  out += fixedText("atoms", 10) + "\n";
  out += fixedText("sphere", 10) + "\n";
  out += fixedText("x y z r c", 10) + "\n";
  line(out, rec::Layout("(I10)"), {static_cast<int>(f.positions.size())});
  static const rec::Layout atom("(F11.6,1X,F11.6,1X,F11.6,4(1X,F5.2))");
  // A radius and a colour per kind, as a viewer would want them.
  static const double look[4][4] = {{1.00, 0.20, 0.40, 1.00},
                                    {1.50, 0.20, 0.90, 0.20},
                                    {1.20, 1.00, 0.30, 0.30},
                                    {0.80, 0.70, 0.70, 0.70}};
  for (std::size_t i = 0; i < f.positions.size(); ++i) {
    // Kinds count from 1 and reuse the four looks in turn, so kind 5 looks like kind 1. An atom
    // without a kind gets the first look. A kind of 0 would give index -1, so kinds must be at
    // least 1.
    const int k = i < f.kinds.size() ? (f.kinds[i] - 1) % 4 : 0;
    const auto& p = f.positions[i];
    line(out, atom, {p[0], p[1], p[2], look[k][0], look[k][1], look[k][2], look[k][3]});
  }
  return out;
}

namespace {

double wrapped(double x) {
  return x - std::floor(x);
}

}  // namespace

SiteFile siteFileOf(const Snapshot& s, int version, int neighbours) {
  // The limits follow the layouts in siteFileText: three fields per line for the kinds and 26
  // neighbour fields per site.
  if (s.counts.size() > 3) throw std::runtime_error("a site file holds at most 3 site kinds");
  if (neighbours < 0 || neighbours > 26) throw std::runtime_error("neighbours is 0..26");
  SiteFile f;
  f.version = version;
  f.header = "site definitions of " + s.title;
  f.title = s.title;
  const int n = static_cast<int>(s.atoms.size());
  f.count = n;
  int first = 1;
  for (std::size_t k = 0; k < s.counts.size(); ++k) {
    f.nstot.push_back(s.counts[k]);
    f.first.push_back(first);
    f.last.push_back(first + s.counts[k] - 1);
    f.maxcn.push_back(neighbours);
    f.spar[0].push_back(1.0 + 0.5 * static_cast<double>(k));
    f.spar[1].push_back(0.25);
    f.spar[2].push_back(-1.0 + 2.0 * static_cast<double>(k));
    first += s.counts[k];
  }
  f.box = {s.cell[0], s.cell[1], s.cell[2]};
  f.gbthick = version >= 3 ? 0.125 : 0.0;
  std::vector<std::array<double, 3>> x(n);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) x[i][c] = wrapped(s.atoms[i].xyz[c]);
  // The nearest sites of each site, by the plain loop: the generator runs
  // once per file, and a few thousand sites take a moment.
  std::vector<std::pair<double, int>> near;
  for (int i = 0; i < n; ++i) {
    McSite st;
    st.id = s.atoms[i].species;
    st.xyz = x[i];
    near.clear();
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      double d2 = 0;
      for (int c = 0; c < 3; ++c) {
        double d = x[j][c] - x[i][c];
        // Nearest image again, so sites on opposite faces of the box count as close neighbours.
        d -= std::round(d);
        d *= s.cell[c];
        d2 += d * d;
      }
      // Numbers are stored from 1, as the file uses them. Sorting the pairs puts equal distances
      // in order of site number, so the result is repeatable.
      near.push_back({d2, j + 1});
    }
    const int keep = std::min<int>(neighbours, static_cast<int>(near.size()));
    // Only the first keep entries need to be in order; the rest of the list is not used.
    std::partial_sort(near.begin(), near.begin() + keep, near.end());
    for (int k = 0; k < keep; ++k) st.neighbours.push_back(near[k].second);
    // Zeros fill the row to the requested width while ncn holds the real count. With 3 sites and 6
    // neighbours asked for, ncn is 2 and four zeros follow.
    st.neighbours.resize(static_cast<std::size_t>(neighbours), 0);
    st.ncn = keep;
    f.sites.push_back(st);
  }
  return f;
}

AtomPositionFile atomPositionsOf(const Snapshot& s) {
  AtomPositionFile f;
  f.title = s.title;
  f.total = static_cast<int>(s.atoms.size());
  const int nspec = static_cast<int>(s.elements.size());
  f.npcol = nspec * (nspec + 1) / 2;
  int first = 1;
  for (int k = 0; k < nspec; ++k) {
    f.elements.push_back(s.elements[k]);
    // Elements and counts are read in parallel, so s.counts must be at least as long as
    // s.elements.
    f.counts.push_back(s.counts[k]);
    f.first.push_back(first);
    f.last.push_back(first + s.counts[k] - 1);
    // One site kind per species, as a lattice of the same ions.
    if (k < 3) {
      f.nstot.push_back(s.counts[k]);
      f.sfirst.push_back(first);
      f.slast.push_back(first + s.counts[k] - 1);
    }
    first += s.counts[k];
  }
  f.cell = {s.cell[0], s.cell[1], s.cell[2]};
  f.extra = s.tset[0];
  for (const SnapshotAtom& a : s.atoms)
    f.positions.push_back({wrapped(a.xyz[0]), wrapped(a.xyz[1]), wrapped(a.xyz[2])});
  return f;
}

MgfFile mgfOf(const Snapshot& s) {
  MgfFile f;
  f.title = s.title;
  f.box = {s.cell[0], s.cell[1], s.cell[2]};
  for (const SnapshotAtom& a : s.atoms) {
    // Unlike the other two conversions, this one stores lengths: the folded fraction times the
    // cell edge, in the same unit as the box line.
    f.positions.push_back({wrapped(a.xyz[0]) * s.cell[0], wrapped(a.xyz[1]) * s.cell[1],
                           wrapped(a.xyz[2]) * s.cell[2]});
    f.kinds.push_back(a.species);
  }
  return f;
}

}  // namespace korb::tools
