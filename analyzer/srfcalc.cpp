/*
 * Counts the distances of Monte Carlo points into histograms and reports the nearest distance of
 * each pair. The two public functions differ in the records they write first, the source of the
 * points and the number of boxes; both then go through srfcalc. That clears the histograms, lets
 * srfCount do the counting, writes the pair lines and, on an overflow, the error report before it
 * resets the tables.
 */
#include "analyzer/srfcalc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/text.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// Stands for "no distance found" in RNEAR, the same start value PCFcalc uses.
constexpr double kNone = 100000.0;
constexpr int kSiteBoxes = 801;

enum class Variant { Atoms, Sites };

std::string coordinates(const double* x) {
  return rec::fmtF(x[0], 10, 5) + rec::fmtF(x[1], 10, 5) + rec::fmtF(x[2], 10, 5);
}

void errorReport(const SrfOverflow& o, const PointSet& ps, Variant v, Console& con) {
  const char* i1 = v == Variant::Atoms ? " i1: " : "i1:";
  const char* i2 = v == Variant::Atoms ? " i2: " : "i2:";
  con.write("Error! at SRFcalc ...atom-atom distance is over the range");
  con.write("atom (site) labels " + rec::fmtI(o.p, 6) + rec::fmtI(o.q, 6));
  con.write("positions");
  // Point numbers are 1-based with three coordinates each, so point 5 starts at xyz[12].
  con.write(i1 + coordinates(ps.xyz + 3 * (o.p - 1)));
  con.write(i2 + coordinates(ps.xyz + 3 * (o.q - 1)));
  con.write(" distance      : " + rec::fmtF(o.r, 10, 5));
  // A box that does not fit its 7 columns (or of a distance that is not a
  // number) shows as asterisks, as any overflowing field does.
  const bool fits = std::isfinite(o.box) && std::fabs(o.box) < 1e7;
  // The test has to come before the cast: converting a NaN or a value too large for long is
  // undefined.
  con.write(" histogram box : " +
            (fits ? rec::fmtI(static_cast<long>(o.box), 7) : std::string(7, '*')));
  con.write(" box limit(LTB): " + rec::fmtI(LTB, 7));
}

// The per-pair lines of pairs 1..upTo (in loop order); the line before the
// pair (atom variant) also for the pair that failed, when there is one.
void pairLines(const PointSet& ps, const md::RunRecord& run, const Histograms& h, Variant v,
               int failedIp, Console& con) {
  const int n = std::clamp(ps.kinds, 0, md::LEL);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      // Numbers the lower triangle row by row: 1-1 is 1, 2-1 is 2, 2-2 is 3, and i = 3, j = 2
      // gives 2 + 3 = 5. The histogram columns and RNEAR use this same index.
      const int ip = j + i * (i - 1) / 2;
      if (v == Variant::Atoms)
        con.write(rec::fmtI(i, 4) + rec::fmtI(j, 4) + "     " + rec::fmtI(ip, 2));
      // A failedIp of 0 matches no pair, since ip starts at 1, so after a complete count every
      // line is written.
      if (ip == failedIp) return;
      const std::size_t w = v == Variant::Atoms ? 4 : 2;
      con.write(rec::fmtI(ip, 2) + " (" + fixedText(run.ELMT(i), w) + "-" +
                fixedText(run.ELMT(j), w) + ") Distance min = " + rec::fmtF(h.RNEAR(ip), 10, 5));
    }
  }
}

bool srfcalc(const PointSet& ps, const md::RunRecord& run, int boxes, Histograms& h, Variant v,
             Console& con) {
  h.IHIST.fill(0);
  SrfOverflow over;
  const bool ok = srfCount(ps, run.CELL(1), run.CELL(2), run.CELL(3), boxes, h, &over);
  // Must precede the reset of RNEAR below, because the lines for the pairs before the failed one
  // print its values.
  pairLines(ps, run, h, v, ok ? 0 : over.ip, con);
  if (ok) return true;
  errorReport(over, ps, v, con);
  h.IHIST.fill(0);
  const int n = std::clamp(ps.kinds, 0, md::LEL);
  for (int ip = 1; ip <= n * (n + 1) / 2; ++ip) h.RNEAR(ip) = kNone;
  return false;
}

}  // namespace

bool SRFcalcAtoms(const md::RunRecord& run, Histograms& h, Console& con) {
  con.write(rec::writeFree({run.CELL(1), run.CELL(2), run.CELL(3)}));
  con.write(rec::writeFree({run.NSPEC}));
  con.write(rec::writeFree({run.ISPAN(1, 1), run.ISPAN(1, 2), run.ISPAN(2, 1), run.ISPAN(2, 2)}));
  con.write("Elements pair_index");
  // The clamp keeps an NRCUT(2) from an earlier command inside the table's boxes.
  return srfcalc(speciesPoints(run), run, std::clamp(h.NRCUT(2), 0, LTB), h, Variant::Atoms, con);
}

bool SRFcalcSites(const md::SiteTables& sites, const md::RunRecord& run, Histograms& h,
                  Console& con) {
  con.write("Box " + rec::fmtF(run.CELL(1), 10, 5) + rec::fmtF(run.CELL(2), 10, 5) +
            rec::fmtF(run.CELL(3), 10, 5));
  con.write("Site pair_index");
  return srfcalc(sitePoints(sites), run, kSiteBoxes, h, Variant::Sites, con);
}

}  // namespace korb::analyzer
