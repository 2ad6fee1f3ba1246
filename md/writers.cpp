/*
 * Turns filled-in records of the MD and Monte Carlo programs into fixed-column text. The text
 * functions build one string per file, sending records in file order through line(), which pairs a
 * Fortran-style layout with the values to print; history records are instead appended to a string
 * the caller owns. Nothing is opened or saved here, and the only things kept between calls are
 * static layouts and a small look table. Some header numbers are worked out from the data, while
 * others are printed as given, so the caller must keep those consistent with the lists.
 */
#include "md/writers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.h"
#include "records/records.h"

namespace korb::md {
namespace {

using korb::fixedText;

// Aw right-justifies a shorter text; words and titles are left-justified in
// their fields, so they are padded to the field width first.
std::string word10(const std::string& w) {
  return fixedText(w, 10);
}

// Compares the length of the text before and after the write. If the values added nothing, as with
// the symbols of a snapshot without elements, the record still takes up a line, so the records
// after it keep their line position.
void line(std::string& out, const rec::Layout& layout, std::initializer_list<rec::Out> values) {
  const std::size_t before = out.size();
  rec::write(out, layout, values);
  if (out.size() == before) out += '\n';  // a record with nothing in it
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
  // The extra 1X before the species number puts it in columns 91-92, so a long line is ten columns
  // wider than a short one.
  static const rec::Layout atomLong("(3F10.8,A1,3F9.7,1X,3F10.6,1X,I2)");
  static const rec::Layout defects("(3(I10,I5,I4,1X,I6))");

  std::string out;
  const int nspec = static_cast<int>(s.elements.size());
  int natoms = 0;
  // The announced atom total is the sum of the species counts, not the size of `atoms`. The two
  // must agree: counts of 3 and 2 announce 5 atoms, and five atom lines must follow.
  for (int c : s.counts) natoms += c;
  std::array<int, 9> nrecrd = s.nrecrd;
  // Changed in a local copy, so whatever the caller put in this counter is ignored and the header
  // agrees with the defect list written at the end.
  nrecrd[5] = static_cast<int>(s.defects.size());

  line(out, title, {fixedText(s.title, 60), s.khead[0], s.khead[1]});
  const std::span<const int> rec(nrecrd);
  // The three layouts take the same nine counters and differ in their widths: layout 6 gives ten
  // columns to each and has no room for the flag, layout 4 narrows the fourth to eighth to five
  // columns, and layout 1 narrows the ninth as well. A number other than 4 or 6 falls back to
  // layout 1.
  if (s.headerLayout == 6)
    line(out, header6, {natoms, nspec, rec});
  else
    line(out, s.headerLayout == 4 ? header4 : header1,
         {natoms, nspec, rec, fixedText(s.binflag, 4)});

  std::vector<std::string> names;
  for (const auto& e : s.elements) names.push_back(fixedText(e, 4));
  line(out, symbols, {std::span<const std::string>(names)});
  std::vector<int> first, last;
  // Atom numbers start at 1 and the species follow each other without gaps: counts 3 and 2 give
  // first 1 and 4, last 3 and 5. A species with no atoms gets a last number one below its first.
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
  // Both keys are compared after padding to ten characters, so "H-TENSOR" matches the literal with
  // its two trailing blanks. These optional records stand between the pressure record and the
  // atoms.
  if (word10(s.tkey) == "THERMOSTAT") line(out, triple, {std::span<const double>(s.thermo)});
  if (word10(s.hkey) == "H-TENSOR  ")
    for (const auto& row : s.hmat) line(out, triple, {std::span<const double>(row)});

  for (const SnapshotAtom& a : s.atoms) {
    const char mark[2] = {a.mark, 0};
    line(out, s.longAtoms ? atomLong : atomShort,
         {std::span<const double>(a.xyz), mark, std::span<const double>(a.v),
          std::span<const double>(a.w), a.species});
  }
  if (!s.defects.empty()) {
    // Flattened to four numbers a defect, because the layout takes one run of integers, three
    // defects to a line. An empty list writes no line at all.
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
  // The first four fields fill ten columns, the same width as the word on the other cards, so the
  // values start in column 11 throughout.
  static const rec::Layout element("(I1,A1,A2,F6.0,6F10.4)");
  static const rec::Layout pair("(3I2,I2,2X,6F10.4)");
  // Skipping 30 columns puts a continuation value under the third value of its pair card.
  static const rec::Layout extra("(30X,2F10.4)");
  static const rec::Layout belono("(10F5.2)");

  std::string out;
  for (const auto& c : d.comments) out += c + '\n';
  line(out, head, {word10(d.runKind)});
  line(out, head, {word10(d.control), fixedText(d.title, 60)});
  // Card 3 has no word, but its ten columns must still be filled to keep the values in place.
  line(out, steps, {"          ", std::span<const double>(d.steps)});
  for (const DeckCard* c : {&d.timeStep, &d.thermostat, &d.barostat, &d.volume, &d.model})
    line(out, card, {word10(c->word), std::span<const double>(c->values)});
  for (const DeckElement& e : d.elements) {
    const char mark[2] = {e.mark, 0};
    line(out, element,
         {e.l, mark, fixedText(e.symbol, 2), e.atoms, std::span<const double>(e.zwabcd)});
  }
  // The blank card ends a short element list. With nine elements it is left out, even when
  // `endElements` is set.
  if (d.endElements && d.elements.size() < 9) out += '\n';
  for (const DeckPairCard& p : d.pairs) {
    line(out, pair, {std::span<const int>(p.i), std::span<const double>(p.values)});
    for (const auto& x : p.extra) line(out, extra, {std::span<const double>(x)});
  }
  // Without pair cards no blank is written, whereas the blank after the options below depends on
  // its flag alone.
  if (d.endPairs && !d.pairs.empty()) out += '\n';
  if (!d.belono.empty()) line(out, belono, {std::span<const double>(d.belono)});
  for (const DeckCard& o : d.options)
    line(out, card, {word10(o.word), std::span<const double>(o.values)});
  if (d.endOptions) out += '\n';
  return out;
}

// ------------------------------------------------------------- history

void appendHistoryRecord(std::string& out, const HistoryRecord& v, bool wide) {
  // Both layouts split the 44 values over five lines as 8, 8, 8, 10 and 10; changing
  // kHistoryValues means changing both.
  static const rec::Layout narrow("(F8.2,7F8.4/8F9.2/F9.5,F9.3,3F9.5,3F9.5/10F8.2/10F8.3)");
  static const rec::Layout wideLayout(
      "(F10.3,7F10.5/8F10.3/F10.6,F10.4,3F10.6,3F10.6/10F9.3/10F9.3)");
  rec::write(out, wide ? wideLayout : narrow, {std::span<const double>(v)});
}

// ------------------------------------------------------------- Monte Carlo

std::string siteFileText(const SiteFile& f) {
  static const rec::Layout perKind("(3I7)");
  static const rec::Layout params("(3F7.3)");
  static const rec::Layout site("(I2,1X,3F10.7,I3,26I5)");
  static const rec::Layout site6("(I2,1X,3F11.8,I3,26I5)");
  std::string out;
  const int v = f.version;
  // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // added in front of a temporary string.
  std::string mark = v >= 3 ? std::string("F") : std::string();
  // Version 6 gives "F6 " before the header text, version 2 gives "2 " and version 1 gives "1 ".
  if (v >= 3) mark += std::to_string(v);
  mark += v >= 3 ? " " : v == 2 ? "2 " : "1 ";
  out += fixedText(mark + f.header, 85) + "\n";
  out += fixedText(f.title, 80) + "\n";
  line(out, rec::Layout(v == 1 ? "(I7)" : "(I10)"), {f.count});
  line(out, rec::Layout("(I7)"), {static_cast<int>(f.nstot.size())});
  for (const auto* t : {&f.nstot, &f.first, &f.last, &f.maxcn})
    line(out, perKind, {std::span<const int>(*t)});
  // Versions 5 and 6 have a third parameter row; for older ones `spar[2]` is ignored.
  for (int row = 0; row < (v >= 5 ? 3 : 2); ++row)
    line(out, params, {std::span<const double>(f.spar[row])});
  // From version 3 on, the boundary thickness shares the box record, and from version 4 on that
  // record is also wider.
  if (v == 3)
    line(out, rec::Layout("(4F10.6)"), {f.box[0], f.box[1], f.box[2], f.gbthick});
  else if (v >= 4)
    line(out, rec::Layout("(3F11.6,F12.8)"), {f.box[0], f.box[1], f.box[2], f.gbthick});
  else
    line(out, rec::Layout("(3F10.6)"), {f.box[0], f.box[1], f.box[2]});
  // Only version 6 uses the wider coordinates. The neighbour list is written as it stands, so its
  // length must already suit the site's kind.
  for (const McSite& st : f.sites)
    line(out, v == 6 ? site6 : site,
         {st.id, st.xyz[0], st.xyz[1], st.xyz[2], st.ncn, std::span<const int>(st.neighbours)});
  return out;
}

std::string atomPositionText(const AtomPositionFile& f) {
  std::string out;
  out += fixedText(f.title, 80) + "\n";
  // The species and site-kind numbers come from `elements` and `nstot`, so the lists indexed
  // beside them below must be at least as long. Unlike in a snapshot, the first and last numbers
  // are not worked out here.
  const int nspec = static_cast<int>(f.elements.size());
  const int nsite = static_cast<int>(f.nstot.size());
  line(out, rec::Layout("(I6,I6,I6)"), {f.total, nspec, f.npcol});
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
    // Kinds count from 1 and share four looks in turn, so kind 5 looks like kind 1. An atom beyond
    // the end of `kinds` gets the first look.
    const int k = i < f.kinds.size() ? (f.kinds[i] - 1) % 4 : 0;
    const auto& p = f.positions[i];
    line(out, atom, {p[0], p[1], p[2], look[k][0], look[k][1], look[k][2], look[k][3]});
  }
  return out;
}

}  // namespace korb::md
