/*
 * Works out the radius up to which minimum-image counts are complete and, after a count, warns
 * when the histogram tables reach beyond it. The radius comes from the edges or, for an oblique
 * cell, from volume over face area.
 */
#include "analyzer/min_image.h"

#include <algorithm>
#include <cmath>

#include "analyzer/pcf.h"
#include "base/text.h"
#include "records/records.h"

namespace korb::analyzer {

double halfShortestWidth(const md::RunRecord& run, bool oblique) {
  const double a = run.CELL(1), b = run.CELL(2), c = run.CELL(3);
  if (!oblique) return 0.5 * std::min({a, b, c});
  const double v = cellVolume(run);
  // Rounding can take a cosine just past 1; the clamp avoids the root of a negative number.
  const auto sine = [](double cosine) { return std::sqrt(std::max(0.0, 1 - cosine * cosine)); };
  const double wa = v / (b * c * sine(run.CELL(4)));
  const double wb = v / (a * c * sine(run.CELL(5)));
  const double wc = v / (a * b * sine(run.CELL(6)));
  return 0.5 * std::min({wa, wb, wc});
}

bool minimumImageWarning(const md::RunRecord& run, const Histograms& h, double dr, bool oblique,
                         Console& con) {
  const double half = halfShortestWidth(run, oblique);
  // Written negated so that NaN from a degenerate cell also returns here.
  if (!(half > 0) || !std::isfinite(half)) return false;
  // Box k holds the distances from k dr up to (k + 1) dr.
  const double reach = (std::min(h.NRCUT(2), LTB) + 1) * dr;
  // With last box 801 and dr 0.01, reach is 8.02, so a half width of 7.5 warns.
  if (!(reach > half)) return false;
  const std::string r(trim(rec::fmtF(half * 0.1, 9, 4)));
  con.write(" Minimum image: the tables reach " + std::string(trim(rec::fmtF(reach * 0.1, 9, 4))) +
            " nm, more than half the shortest cell width,");
  con.write(" " + r + " nm: pairs farther apart than " + r +
            " nm are not all counted; g(r) beyond it is an artefact.");
  return true;
}

}  // namespace korb::analyzer
