/*
 * Reads two fixed-column text files record by record and fills tables that the caller owns. The
 * public readers announce the file, open a RecordReader with a size limit and pass it to siteFile
 * or atomFile, which take the records strictly in file order: counts read early decide how many
 * later records follow and how many values they hold. Those counts are checked before they bound a
 * loop or a column. A refused record leaves as an exception with the tables partly filled, so
 * takeAtomPositions, which copies without checks, may run only after readAtomPositions has
 * returned.
 */
#include "md/mc_files.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/text.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::md {
namespace {

struct Layouts {
  rec::Layout header{"(A85)"};
  rec::Layout title{"(A80)"};
  rec::Layout count7{"(I7)"};
  rec::Layout count10{"(I10)"};
  rec::Layout perKind{"(3I7)"};
  rec::Layout params{"(3F7.3)"};
  rec::Layout box3{"(4F10.6)"};
  rec::Layout box4{"(3F11.6,F12.8)"};
  rec::Layout box1{"(3F10.6)"};
  // The columns add up to 2 + 1 + 30 + 3 + 130 = 166; site6 widens the three coordinates by one
  // column each, which makes 169. Reading a file with the wrong one of the two would shift the
  // fields after the first coordinate.
  rec::Layout site{"(I2,1X,3F10.7,I3,  26I5)"};
  rec::Layout site6{"(I2,1X,3F11.8,I3,  26I5)"};
  // Atom-position file.
  rec::Layout counts3{"(I6,I6,I6)"};
  rec::Layout counts2{"(I6,I6)"};
  rec::Layout cell{"(3F10.5)"};
  rec::Layout unused{"(F8.3)"};
  rec::Layout species{"(A4,I6,I6,I6)"};
  rec::Layout four{"(4I10)"};
  rec::Layout position{"(3F11.7)"};
};

// The layouts are built on the first call and shared by later reads, so a file of many thousand
// records does not build them again for each one.
const Layouts& layouts() {
  static const Layouts l;
  return l;
}

// The largest files the formats can hold, with room to spare: every site
// (or position) record the tables take and the header, at the widest
// record (a site record of version 6 spans 169 columns) and twice over. A
// larger file is not one of these; reading it whole would only fill memory.
constexpr std::size_t kMaxSiteBytes = 2 * std::size_t{LSITE + 64} * 172;
// 82 bytes are the 80 columns of the title record and a CRLF. The 32 extra records leave room for
// those that are not positions: six single ones, up to LEL species and up to LKIND site kinds.
constexpr std::size_t kMaxAtomBytes = 2 * std::size_t{LNI + 32} * 82;

std::string num(long v) {
  return std::to_string(v);
}

// Only the first two characters count. "F3" to "F6" give 3 to 6 and a leading '2' gives 2; any
// other start, an unknown "F7" included, is taken as version 1 and not refused here.
int versionOf(std::string_view header) {
  const std::string h = fixedText(header, 2);
  if (h == "F3") return 3;
  if (h == "F4") return 4;
  if (h == "F5") return 5;
  if (h == "F6") return 6;
  return h[0] == '2' ? 2 : 1;
}

// The version from the header record steers the rest: the width of the count record, the number of
// parameter rows, the form of the box record and the layout of the site records. NSITE, SRANGE and
// MAXCN must pass their checks before the site loop, which uses them as indices and lengths
// without looking again.
void siteFile(RecordReader& in, SiteTables& t, Fixed<double, 1, 3>& box, Console& con) {
  const Layouts& L = layouts();
  std::string header(85, ' '), title(80, ' ');
  in.read("the header record", L.header, {rec::in(header)});
  con.write("%%%%%%%%%%%   Relation file   " + std::string(55, '%'));
  // Shown as a text of the file is in a message: no control character
  // reaches the terminal.
  con.write(rec::shownText(header, 85));
  t.version = versionOf(header);
  in.read("the title record", L.title, {rec::in(title)});
  con.write(rec::shownText(title, 80));
  con.write(std::string(85, '%'));

  int unused = 0;
  // The value is dropped, but the record must still be read to reach the next one, and it must fit
  // its layout.
  in.read("the count record", t.version == 1 ? L.count7 : L.count10, {rec::in(unused)});
  in.read("the number of site kinds", L.count7, {rec::in(t.NSITE)});
  if (t.NSITE < 1 || t.NSITE > LKIND)
    in.refuse(num(t.NSITE) + " site kinds (NSITE); the site tables hold 1 to " + num(LKIND));
  const std::size_t n = static_cast<std::size_t>(t.NSITE);

  in.read("the site counts (NSTOT)", L.perKind, {rec::in(t.NSTOT.at(1), n)});
  long long sites = 0;  // at most three counts of seven digits: no overflow
  for (int s = 1; s <= t.NSITE; ++s) {
    // Checked kind by kind, because a negative count could hide an excess in the sum: 22000 and
    // -1500 would add up to 20500 and pass the test against LSITE.
    if (t.NSTOT(s) < 0)
      in.refuse(num(t.NSTOT(s)) + " sites of kind " + num(s) + " (NSTOT); a count is at least 0");
    sites += t.NSTOT(s);
  }
  if (sites > LSITE) in.refuse(num(sites) + " sites (NSTOT); the site tables hold " + num(LSITE));
  // This is the sum of the counts; the site loop below runs over SRANGE instead.
  t.NSITET = static_cast<int>(sites);
  for (int row = 1; row <= 2; ++row) {
    // A record holds one number per kind, that is a row of SRANGE, whereas the table keeps its
    // columns together. The row is therefore read into v and spread: 1, 101, 201 in the first
    // record become the first sites of kinds 1, 2 and 3.
    int v[LKIND] = {};
    in.read(row == 1 ? "the first site numbers (SRANGE)" : "the last site numbers (SRANGE)",
            L.perKind, {rec::in(v, n)});
    for (int s = 1; s <= t.NSITE; ++s) t.SRANGE(row, s) = v[s - 1];
  }
  for (int s = 1; s <= t.NSITE; ++s) {
    const int first = t.SRANGE(1, s), last = t.SRANGE(2, s);
    // A range whose first number is above its last, such as 1 to 0, is an empty kind and passes
    // whatever its numbers are, since the site loop then takes no record for it.
    if (first <= last && (first < 1 || last > LSITE))
      in.refuse("sites " + num(first) + " to " + num(last) + " of kind " + num(s) +
                " (SRANGE); the site tables hold sites 1 to " + num(LSITE));
  }
  in.read("the neighbour counts (MAXCN)", L.perKind, {rec::in(t.MAXCN.at(1), n)});
  for (int s = 1; s <= t.NSITE; ++s)
    if (t.MAXCN(s) < 0 || t.MAXCN(s) > LNBR)
      in.refuse(num(t.MAXCN(s)) + " neighbour numbers for kind " + num(s) +
                " (MAXCN); a site record holds 0 to " + num(LNBR));

  // Files before version 5 have two parameter rows; their third row is filled with a copy of the
  // first.
  const int rows = t.version >= 5 ? 3 : 2;
  for (int row = 1; row <= rows; ++row) {
    double v[LKIND] = {};
    in.read("the site-kind parameters (SPAR)", L.params, {rec::in(v, n)});
    for (int s = 1; s <= t.NSITE; ++s) t.SPAR(row, s) = v[s - 1];
  }
  if (rows == 2)
    for (int s = 1; s <= t.NSITE; ++s) t.SPAR(3, s) = t.SPAR(1, s);

  // Versions 1 and 2 have no thickness in the box record, and the table may still hold the value
  // of an earlier read.
  t.GBTHICK = 0;
  if (t.version == 3)
    in.read("the box record", L.box3, {rec::in(box.at(1), 3), rec::in(t.GBTHICK)});
  else if (t.version >= 4)
    in.read("the box record", L.box4, {rec::in(box.at(1), 3), rec::in(t.GBTHICK)});
  else
    in.read("the box record", L.box1, {rec::in(box.at(1), 3)});
  in.refuseUnusableCell(box.at(1));
  con.write(" GB thickness det. in srt file: " + rec::fmtF(t.GBTHICK, 15, 10));

  const rec::Layout& site = t.version == 6 ? L.site6 : L.site;
  for (int s = 1; s <= t.NSITE; ++s) {
    const std::size_t neighbours = static_cast<std::size_t>(t.MAXCN(s));
    // The order in the file decides which site a record fills: SID is stored but not compared with
    // i. Entries of NBR beyond MAXCN of the kind are not written and keep what the table held.
    for (int i = t.SRANGE(1, s); i <= t.SRANGE(2, s); ++i) {
      const std::string what = "the record of site " + num(i);
      if (neighbours > 0)
        in.read(what, site,
                {rec::in(t.SID(i)), rec::in(t.SXYZ.column(i), 3), rec::in(t.NCN(i)),
                 rec::in(t.NBR.column(i), neighbours)});
      else
        in.read(what, site, {rec::in(t.SID(i)), rec::in(t.SXYZ.column(i), 3), rec::in(t.NCN(i))});
    }
  }
}

// NSITET has to be known before the species records, whose ranges are checked against it, and it
// also sets how many position records are read at the end.
void atomFile(RecordReader& in, AtomPositions& t) {
  const Layouts& L = layouts();
  t.title.assign(80, ' ');
  in.read("the title record", L.title, {rec::in(t.title)});
  in.read("the atom and species counts", L.counts3,
          {rec::in(t.NION0), rec::in(t.NSPEC), rec::in(t.NPCOL)});
  if (t.NION0 < 0 || t.NION0 > LNI)
    in.refuse(num(t.NION0) + " atoms (NION(0)); the tables hold 0 to " + num(LNI) + " (LNI)");
  if (t.NSPEC < 1 || t.NSPEC > LEL)
    in.refuse(num(t.NSPEC) + " species (NSPEC); the tables hold 1 to " + num(LEL));
  in.read("the site counts", L.counts2, {rec::in(t.NSITET), rec::in(t.NSITE)});
  if (t.NSITET < 0 || t.NSITET > LNI)
    in.refuse(num(t.NSITET) + " position records (NSITET); the position table holds " + num(LNI));
  // No site-kind records at all is a file the format allows, and the
  // command does not use the site kinds.
  if (t.NSITE < 0 || t.NSITE > LKIND)
    in.refuse(num(t.NSITE) + " site kinds (NSITE); the site tables hold 0 to " + num(LKIND));
  in.read("the box record", L.cell, {rec::in(t.CELL.at(1), 3)});
  in.refuseUnusableCell(t.CELL.at(1));
  double unused = 0;
  in.read("the record after the box", L.unused, {rec::in(unused)});
  for (int k = 1; k <= t.NSPEC; ++k) {
    t.ELMT(k).assign(4, ' ');
    in.read(
        "the record of species " + num(k), L.species,
        {rec::in(t.ELMT(k)), rec::in(t.NION(k)), rec::in(t.ISPAN(1, k)), rec::in(t.ISPAN(2, k))});
    if (t.NION(k) < 0 || t.NION(k) > LNI)
      in.refuse(num(t.NION(k)) + " atoms of species " + num(k) + " (NION); the tables hold 0 to " +
                num(LNI) + " (LNI)");
    const int first = t.ISPAN(1, k), last = t.ISPAN(2, k);
    // With NSITET 500, a range 401 to 501 is refused, while 1 to 0 is an empty species and passes.
    if (first <= last && (first < 1 || last > t.NSITET))
      in.refuse("atoms " + num(first) + " to " + num(last) + " of species " + num(k) +
                " (ISPAN); the file has position records 1 to " + num(t.NSITET) + " (NSITET)");
  }
  for (int s = 1; s <= t.NSITE; ++s)
    in.read("the record of site kind " + num(s), L.counts3,
            {rec::in(t.NSTOT(s)), rec::in(t.SRANGE(1, s)), rec::in(t.SRANGE(2, s))});
  // The four numbers are not kept; reading them moves on to the first position record.
  int four[4] = {};
  in.read("the record before the positions", L.four, {rec::in(four, 4)});
  for (int i = 1; i <= t.NSITET; ++i)
    in.read("position record " + num(i), L.position, {rec::in(t.XYZ.column(i), 3)});
}

}  // namespace

void readSiteFile(const std::string& name, SiteTables& into, Fixed<double, 1, 3>& box,
                  Console& con) {
  con.write("Read [" + shownName(name, 20) + "]");
  // The reader keeps a reference to name, not a copy, so name must outlive it.
  RecordReader in(name);
  in.open(kMaxSiteBytes);
  siteFile(in, into, box, con);
}

void readAtomPositions(const std::string& name, AtomPositions& into, Console& con) {
  // Written before the open, so the name also stands on the console ahead of a fault about a file
  // that cannot be opened.
  con.write("Reading [" + shownName(name, 20) + "] ...");
  RecordReader in(name);
  in.open(kMaxAtomBytes);
  atomFile(in, into);
}

// Only entries up to the counts of the new file are copied; those beyond them keep older data, so
// users of the tables must stay within the counts. The other site tables, such as SXYZ, NBR and
// MAXCN, are left alone.
void takeAtomPositions(const AtomPositions& from, RunRecord& run, SiteTables& sites) {
  run.NION(0) = from.NION0;
  run.NSPEC = from.NSPEC;
  run.NPCOL = from.NPCOL;
  for (int k = 1; k <= from.NSPEC; ++k) {
    run.ELMT(k) = from.ELMT(k);
    run.NION(k) = from.NION(k);
    run.ISPAN(1, k) = from.ISPAN(1, k);
    run.ISPAN(2, k) = from.ISPAN(2, k);
  }
  for (int c = 1; c <= 3; ++c) run.CELL(c) = from.CELL(c);
  for (int i = 1; i <= from.NSITET; ++i)
    for (int c = 1; c <= 3; ++c) run.XYZ(c, i) = from.XYZ(c, i);
  sites.NSITE = from.NSITE;
  sites.NSITET = from.NSITET;
  for (int s = 1; s <= from.NSITE; ++s) {
    sites.NSTOT(s) = from.NSTOT(s);
    sites.SRANGE(1, s) = from.SRANGE(1, s);
    sites.SRANGE(2, s) = from.SRANGE(2, s);
  }
}

}  // namespace korb::md
