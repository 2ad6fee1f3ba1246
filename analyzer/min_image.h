// The reach of the minimum-image rule: a pair farther apart than half the
// cell's shortest perpendicular width has a nearer image, so the counts of
// the histogram are complete only up to that radius.
#pragma once

#include "analyzer/histogram.h"
#include "base/console.h"
#include "md/run_record.h"

namespace korb::analyzer {

// Half the shortest perpendicular width of the cell, in its length unit.
// Orthogonal cell: half the shortest edge. Oblique cell (its angles from
// CELL(4..6)): the width across edge a is volume / |b x c|, and so on. Not
// a positive number for a degenerate cell.
double halfShortestWidth(const md::RunRecord& run, bool oblique);

// After a count: when the largest distance the tables hold (the upper edge
// of box NRCUT(2), boxes `dr` wide) exceeds halfShortestWidth, writes two
// records saying so, with that radius in nm. True when it warned.
bool minimumImageWarning(const md::RunRecord& run, const Histograms& h, double dr, bool oblique,
                         Console& con);

}  // namespace korb::analyzer
