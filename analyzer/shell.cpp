/*
 * Fills the table of first coordination shells and turns it into text. firstShells lines up
 * radius, g(r), coordination number and raw counts of one pair entry and passes them to the shared
 * search; shellRecords formats the stored results and showShells writes them out. The tables must
 * be evaluated before firstShells runs, and firstShells before either of the other two, as they
 * read NSHELL and SHELL.
 */
#include "analyzer/shell.h"

#include <algorithm>

#include "analyzer/settings.h"
#include "analyzer/tables.h"
#include "base/text.h"
#include "records/records.h"

namespace korb::analyzer {

// ---------------------------------------------------------------- the tables

void firstShells(const Settings& s, Tables& tables) {
  const PairTables& pt = tables.pairs;
  const Histograms& h = tables.hist;
  const PcfTables& t = tables.pcf;
  ShellTable& st = tables.shell;
  st.NSHELL = std::clamp(pt.NPAIR1, 0, LPAIR);
  // Rows 2..last were evaluated; row i is radius RBOX(i - 1) and box i.
  const int last = std::min(h.NRCUT(2), LTB);
  // Each result is reset first, so an entry that is skipped shows no values from an earlier data
  // set. Skipped are entries without a histogram column (p > LCOL) and runs with fewer than three
  // usable rows: last = 4 gives rows 2, 3 and 4.
  for (int p = 1; p <= st.NSHELL; ++p) {
    ShellResult& res = st.SHELL(p);
    res = ShellResult{};
    if (last < 4 || p > LCOL) continue;
    // COUNTS is scratch space rewritten for each entry. All four series must start at row 2:
    // element 0 is RBOX(1), PCF and RCN row 2, and box 2.
    for (int i = 2; i <= last; ++i) st.COUNTS(i - 1) = h.IHIST(i, p);
    ShellRows rows;
    rows.n = last - 1;
    rows.r = s.RBOX.at(1);
    rows.g = t.PCF.column(p) + 1;
    rows.cn = t.RCN.column(p) + 1;
    rows.counts = st.COUNTS.data();
    res = firstShell(rows);
  }
}

std::vector<std::string> shellRecords(const Tables& t) {
  const PairTables& pt = t.pairs;
  const ShellTable& st = t.shell;
  std::vector<std::string> out;
  out.push_back(" pair  r_peak/nm   g_peak  r_min/nm    g_min   CN_min");
  for (int p = 1; p <= st.NSHELL; ++p) {
    const ShellResult& s = st.SHELL(p);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal
    // added in front of a temporary string.
    std::string line(" ");
    // The label takes columns 2 to 6, and the number widths 10, 9, 10, 9, 9 end under the column
    // names of the header; change both together.
    line += fixedText(pt.PAIRLBL(p), 5);
    switch (s.kind) {
      case ShellResult::NoPairs:
        line += "   no pairs counted";
        break;
      case ShellResult::NoPeak:
        line += "   no clear first peak";
        break;
      case ShellResult::NoMinimum:
        line += rec::fmtF(s.rPeak, 10, 4) + rec::fmtF(s.gPeak, 9, 3) + "   no clear first minimum";
        break;
      case ShellResult::Found:
        line += rec::fmtF(s.rPeak, 10, 4) + rec::fmtF(s.gPeak, 9, 3) + rec::fmtF(s.rMin, 10, 4) +
                rec::fmtF(s.gMin, 9, 3) + rec::fmtF(s.cnMin, 9, 3);
        break;
    }
    out.push_back(line);
  }
  return out;
}

void showShells(const Tables& t, Console& con) {
  if (t.shell.NSHELL < 1) return;
  con.write(" First coordination shell of each pair A-B (g(r) smoothed for the search;");
  con.write(" CN: B atoms around one A atom, at the first minimum)");
  for (const std::string& line : shellRecords(t)) con.write(line);
}

}  // namespace korb::analyzer
