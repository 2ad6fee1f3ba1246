/*
 * Numbers and labels the ordered pairs of n species or site kinds, and fills the list of pairs
 * chosen for display. The Ask step reads the table that Build left in the same PairTables, so
 * Build must come first for each data set. Chosen pairs are copied out in ascending entry order,
 * then the reversed partner of each unlike pair is looked up in the table and appended behind
 * them.
 */
#include "analyzer/pairs.h"

#include <algorithm>

#include "base/ask.h"
#include "base/text.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// A symbol as the label shows it: trailing blanks dropped, then cut to two
// characters or right-justified in two.
std::string labelPart(std::string_view symbol) {
  std::string_view s = trimRight(symbol);
  if (s.size() >= 2) return std::string(s.substr(0, 2));
  // "O" becomes " O" and a blank symbol two blanks, which keeps each label at five characters.
  return std::string(2 - s.size(), ' ') + std::string(s);
}

void buildTable(int n, const Fixed<md::Text, 1, md::LEM>& names, PairTables& pt) {
  // Clears labels left by a larger data set; IPAIR entries beyond the new NPAIR keep their old
  // values.
  for (int k = 1; k <= LPAIRTAB; ++k) pt.PAIRLBL(k) = std::string(5, ' ');
  int last = 0;
  for (int a = 1; a <= n; ++a) {
    for (int b = a; b <= n; ++b) {
      // For n = 3 the pairs (1,1), (2,1), (2,2), (3,1), (3,2), (3,3) get columns 1 to 6, so entry
      // number and histogram column agree.
      const int k = pairColumn(a, b);
      const int hi = a > b ? a : b, lo = a > b ? b : a;
      pt.IPAIR(1, k) = hi;
      pt.IPAIR(2, k) = lo;
      pt.IPAIR(3, k) = k;
      pt.PAIRLBL(k) = pairLabel(names(hi), names(lo));
      if (k > last) last = k;
    }
  }
  pt.NPAIR1 = last;
  // Reversed partners continue after the last column: for n = 3, (1,2), (1,3), (2,3) become
  // entries 7 to 9, and NPAIR is 9, n squared.
  int k = last;
  for (int a = 1; a <= n - 1; ++a) {
    for (int b = a + 1; b <= n; ++b) {
      ++k;
      pt.IPAIR(1, k) = a;
      pt.IPAIR(2, k) = b;
      pt.IPAIR(3, k) = k;
      pt.PAIRLBL(k) = pairLabel(names(a), names(b));
    }
  }
  pt.NPAIR = k;
}

void listPairs(const PairTables& pt, Console& con) {
  con.write("**** There are too many PCF-pairs ****");
  con.write("*** Select pairs (<= " + rec::fmtI(LSEL, 3) + ") from below list ***");
  con.write(" --- List of all element pair -------      ");
  std::string line;
  for (int k = 1; k <= pt.NPAIR1; ++k) {
    line += ' ';
    line += rec::fmtI(k, 2);
    line += " [";
    line += pt.PAIRLBL(k);
    line += " ] ";
    if (k % 5 == 0) {
      con.write(line);
      line.clear();
    }
  }
  // Writes the last, partly filled row: 12 pairs give rows of 5, 5 and 2.
  if (!line.empty()) con.write(line);
  con.write("-------------------------------------      ");
  con.write(" Select pair indices                   ");
  con.write("          [enter 0 for exit the loop ] ");
}

// Asks for entry n until the answer is a pair number in 0..NPAIR1 that was
// not chosen before. A typo is answered and asked again, never used as an
// index.
int askPair(int n, const PairTables& pt, Console& con) {
  for (;;) {
    con.prompt("No " + rec::fmtI(n, 2) + " : ");
    const std::string line = con.readLine();
    // An empty line reads as 0, as a blank numeric field always has.
    const TypedInteger t = wholeInteger(line);
    const int v = t.kind == Typed::Blank ? 0 : t.value;
    if (t.kind == Typed::Other || v < 0 || v > pt.NPAIR1) {
      con.write(" Not a pair number: " + std::string(trim(line)) + " (enter 1 .. " +
                std::to_string(pt.NPAIR1) + ", or 0 to end)");
      continue;
    }
    bool repeated = false;
    // Looks at ISELIN(1..n-1), so the caller must store each answer before asking for the next.
    for (int m = 1; m < n; ++m) repeated = repeated || (v != 0 && pt.ISELIN(m) == v);
    if (repeated) {
      con.write("pair [" + rec::fmtI(v, 2) + "] already selected");
      continue;
    }
    return v;
  }
}

// Entering 0 at once leaves NPSEL and NPSELT at 0 while IPMODE stays 2.
void chooseInteractively(const md::RunRecord& run, PairTables& pt, Console& con) {
  pt.IPMODE = 2;
  listPairs(pt, con);
  int count = 0;
  for (int n = 1; n <= LSEL; ++n) {
    const int v = askPair(n, pt, con);
    if (v == 0) break;
    pt.ISELIN(n) = v;
    count = n;
  }
  // Sorts the choice into table order: typing 5 then 2 shows pair 2 first.
  for (int i = 1; i <= count; ++i)
    for (int j = i + 1; j <= count; ++j)
      if (pt.ISELIN(j) < pt.ISELIN(i)) std::swap(pt.ISELIN(i), pt.ISELIN(j));
  pt.NPSEL = count;
  for (int d = 1; d <= count; ++d) {
    const int s = pt.ISELIN(d);
    pt.IPSEL(1, d) = pt.IPAIR(1, s);
    pt.IPSEL(2, d) = pt.IPAIR(2, s);
    pt.IPSEL(3, d) = s;
    pt.SELLBL(d) = pt.PAIRLBL(s);
  }
  appendReversedPartners(run, pt);
}

}  // namespace

std::string pairLabel(std::string_view p, std::string_view q) {
  return labelPart(p) + "-" + labelPart(q);
}

void appendReversedPartners(const md::RunRecord& run, PairTables& pt) {
  int total = pt.NPSEL;
  for (int d = 1; d <= pt.NPSEL; ++d) {
    const int a = pt.IPSEL(1, d), b = pt.IPSEL(2, d);
    for (int m = 1; m <= LPAIR; ++m) {
      // A like pair is its own reverse and gets no partner, so ten chosen pairs fill at most the
      // 20 slots of LSELT.
      if (pt.IPAIR(1, m) == pt.IPAIR(2, m) || pt.IPAIR(1, m) != b || pt.IPAIR(2, m) != a) continue;
      ++total;
      pt.IPSEL(1, total) = b;
      pt.IPSEL(2, total) = a;
      // This is an entry number above NPAIR1, not a histogram column; the evaluation maps it back
      // to the mirror entry's column.
      pt.IPSEL(3, total) = pt.IPAIR(3, m);
      pt.SELLBL(total) = pairLabel(run.ELMT(b), run.ELMT(a));
      break;
    }
  }
  pt.NPSELT = total;
}

void pairTable(PairTableStep step, const md::RunRecord& run, PairTables& pt, Console& con) {
  pt.IPMODE = 1;
  if (step == PairTableStep::Build) {
    buildTable(run.NSPEC, run.ELMT, pt);
  } else {
    // Returning here leaves IPMODE at 1 and the chosen-pair tables as they were.
    if (run.NPCOL <= 10) return;
    chooseInteractively(run, pt, con);
  }
}

void pairTableOfKinds(int n, const md::RunRecord& run, PairTables& pt) {
  pt.IPMODE = 1;
  // Site kinds beyond the deck's species (or without a name there) go by
  // their number, so that the user can tell their pairs apart.
  Fixed<md::Text, 1, md::LEM> names = run.ELMT;
  // Works on a copy, so run.ELMT keeps its symbols; an unnamed kind 3 is labelled " 3".
  for (int k = 1; k <= std::min(n, md::LEM); ++k)
    if (k > run.NSPEC || names(k).find_first_not_of(' ') == std::string::npos)
      names(k) = std::to_string(k);
  buildTable(n, names, pt);
}

}  // namespace korb::analyzer
