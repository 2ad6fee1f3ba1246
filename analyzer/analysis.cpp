/*
 * Chains the analysis steps over one shared Analyzer, each reading what the step before left in
 * its tables.
 */
#include "analyzer/analysis.h"

#include "analyzer/analyzer.h"
#include "analyzer/min_image.h"
#include "analyzer/pcf.h"
#include "analyzer/table_files.h"
#include "md/snapshot.h"

namespace korb::analyzer {

// Expects the pair table and histograms to be filled already, by a snapshot count or by Rdf08.
void PCFall(Analyzer& a, Console& con, const Stamp& when) {
  evaluatePairs(a.run, a.mc, a.settings, a.tables, con);
  writeAllPairTables(a.run, a.settings, a.tables, when, con);
}

// Counting adds to IHIST, so without the clearing a second snapshot would pile onto the first;
// NRCUT(2) must be set before it, as it bounds the boxes counted.
void analyzeSnapshot(Analyzer& a, Console& con, const Stamp& when) {
  a.tables.ISOURCE = 7;
  a.tables.hist.NRCUT(2) = a.settings.NRPT;
  a.tables.basis = Basis::Species;
  md::readSnapshot(md::SnapshotPart::Whole, a.run, a.files.FNTAB(4), con);
  pairTable(PairTableStep::Build, a.run, a.tables.pairs, con);
  a.tables.hist.IHIST.fill(0);
  generalHistogram(a.run, a.tables.hist, con);
  minimumImageWarning(a.run, a.tables.hist, a.settings.DRBOX, isOblique(a.run), con);
  PCFall(a, con, when);
}

}  // namespace korb::analyzer
