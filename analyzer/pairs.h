// The element-pair table: every ordered pair of species of the current data
// set, the labels shown for them, and the pairs chosen for display (by the
// user, or by a pair-list file).
#pragma once

#include <string>
#include <string_view>

#include "analyzer/limits.h"
#include "base/console.h"
#include "base/fixed_array.h"
#include "md/run_record.h"

namespace korb::analyzer {

struct PairTables {
  // Entry k: first species, second species, entry number. Entries
  // 1..NPAIR1 are the first-kind pairs (larger species index first, entry
  // number = histogram column); NPAIR1+1..NPAIR their reversed partners.
  Fixed2<int, 1, 3, 1, LPAIRTAB> IPAIR;
  Fixed<std::string, 1, LPAIRTAB> PAIRLBL;  // 5 characters, e.g. "Cl-Na", " O-Si"
  int NPAIR1 = 0;
  int NPAIR = 0;
  int IPMODE = 0;              // 1: show all first-kind entries; 2: only the chosen ones
  Fixed<int, 1, LSEL> ISELIN;  // typed pair numbers, sorted
  int NPSEL = 0;
  Fixed2<int, 1, 3, 1, LSELT> IPSEL;  // chosen entries, then their reversed partners
  Fixed<std::string, 1, LSELT> SELLBL;
  int NPSELT = 0;
};

// Histogram column of the species pair (a, b); a pair and its reverse share it.
inline int pairColumn(int a, int b) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return lo + hi * (hi - 1) / 2;
}

// "Cl-Na", " O-Si": each symbol without trailing blanks, right-justified in
// two characters (a longer one keeps its first two).
std::string pairLabel(std::string_view p, std::string_view q);

// The two steps of the pair-table routine.
enum class PairTableStep {
  Build,  // the table of the current data set
  Ask,    // the pairs to show, when there are too many to show them all
};

// The pair-table routine.
//   Build: builds IPAIR, PAIRLBL, NPAIR1, NPAIR from NSPEC and ELMT;
//   Ask: when run.NPCOL > 10, lists the first-kind pairs and asks for up
//           to 10 pair numbers on `con` (0 or an empty line ends the choice;
//           a number outside 0..NPAIR1, or text that is not a number, is
//           refused and asked again), then fills ISELIN, NPSEL, IPSEL,
//           SELLBL and NPSELT.
// Every call first sets IPMODE = 1 (Ask sets 2 when it asks).
void pairTable(PairTableStep step, const md::RunRecord& run, PairTables& pt, Console& con);

// Build for n kinds other than the species: the site kinds 1..n of site
// data, labelled with the element names ELMT of the same index.
void pairTableOfKinds(int n, const md::RunRecord& run, PairTables& pt);

// Appends the reversed partner of every chosen unlike pair IPSEL(1..NPSEL)
// behind them and sets NPSELT. Shared by the dialogue and the pair-list file.
void appendReversedPartners(const md::RunRecord& run, PairTables& pt);

}  // namespace korb::analyzer
