// SRFcalc: the distance histograms of Monte Carlo data, by species of the
// atom-position file or by site kind of the site-definition file, with the
// records it writes on the way.
#pragma once

#include "analyzer/histogram.h"
#include "base/console.h"
#include "md/mc_files.h"
#include "md/run_record.h"

namespace korb::analyzer {

// Atom variant (atom-position data in the run record): writes the box, NSPEC
// and the first species ranges in free format, clears IHIST, counts the
// species pairs into boxes 1..NRCUT(2) and writes one line before and one
// after each pair. Site variant (the site tables, box CELL(1..3), names
// ELMT): writes "Box ", clears IHIST, counts the site-kind pairs into boxes
// 1..801 and writes one line after each pair.
// Both return false after the error report when a distance lies beyond box
// 50020; IHIST is then cleared and RNEAR of the columns is 100000.0 (no
// table is left half filled), and the caller ends the command.
bool SRFcalcAtoms(const md::RunRecord& run, Histograms& h, Console& con);
bool SRFcalcSites(const md::SiteTables& sites, const md::RunRecord& run, Histograms& h,
                  Console& con);

}  // namespace korb::analyzer
