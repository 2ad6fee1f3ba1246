// The Read Data commands for configurations that did not come from an MD
// run: the Monte Carlo site-definition and atom-position files and the
// MicroAVS position file. Each reads its data, counts the histograms,
// evaluates them like the MD commands do, and opens the Display Menu.
#include <utility>

#include "analyzer/commands.h"
#include "analyzer/histogram.h"
#include "analyzer/min_image.h"
#include "analyzer/pcf.h"
#include "analyzer/srfcalc.h"
#include "md/deck.h"
#include "md/mc_files.h"
#include "md/mgf.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// The control deck named in entry 2 of `files`, read from its start and
// silently. Throws when there is no deck to take the species from.
void readSpeciesDeck(Analyzer& a, const md::FileNames& files, Console& con) {
  md::DeckReader reader;
  if (md::readDeck(md::DeckEcho::Silent, reader, a.run, files.FNTAB(2), con) !=
      md::DeckResult::Read)
    throw md::ReadFault(files.FNTAB(2), 0, 0,
                        "the file holds no control deck to take the species from");
}

// Evaluates every pair of the data just counted (one configuration) and
// opens the Display Menu. The all-pairs files stay the MD commands' own.
void evaluateAndShow(plot::Platform& p, Analyzer& a, const GraphRoutines& g, Basis basis) {
  a.tables.basis = basis;
  a.run.NRECRD(2) = 1;
  evaluatePairs(a.run, a.mc, a.settings, a.tables, p);
  DisplayMenu(p, a, g);
}

}  // namespace

void siteFileCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  p.write("Reading elements from [file05.dat]");
  readSpeciesDeck(a, a.files, p);
  a.tables.hist.NRCUT(2) = 801;
  a.run.NRECRD(2) = 1;
  std::string name;
  if (!askFileName(p, "Input a file name (___.srt type)", "", name)) return;
  Fixed<double, 1, 3> box;
  md::readSiteFile(name, *a.mc.siteRead, box, p);
  std::swap(a.mc.sites, a.mc.siteRead);
  for (int k = 1; k <= 3; ++k) a.run.CELL(k) = box(k);
  // The histogram columns are those of the site kinds; the pair table
  // lists them, so the Display Menu shows what was counted.
  pairTableOfKinds(a.mc.sites->NSITE, a.run, a.tables.pairs);
  if (!SRFcalcSites(*a.mc.sites, a.run, a.tables.hist, p)) {
    p.markFailed();
    return;
  }
  minimumImageWarning(a.run, a.tables.hist, a.settings.DRBOX, false, p);
  evaluateAndShow(p, a, g, Basis::Sites);
}

void atomPositionCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  a.tables.hist.NRCUT(2) = a.settings.NRPT;
  a.run.NRECRD(2) = 1;
  std::string name;
  if (!askFileName(p, "Input a file name (MC output)", "xyz.dat", name)) return;
  md::readAtomPositions(name, *a.mc.atomRead, p);
  md::takeAtomPositions(*a.mc.atomRead, a.run, *a.mc.sites);
  pairTable(PairTableStep::Build, a.run, a.tables.pairs, p);
  if (!SRFcalcAtoms(a.run, a.tables.hist, p)) {
    p.markFailed();
    return;
  }
  minimumImageWarning(a.run, a.tables.hist, a.settings.DRBOX, false, p);
  evaluateAndShow(p, a, g, Basis::OrthogonalSpecies);
}

void mgfCommand(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  std::string name;
  if (!askFileName(p, "Input a file name (MAVS mgf type)", "*.mgf", name)) return;
  p.write("Read data from [" + md::shownName(name, 14) + "]");
  md::readMgf(name, *a.mc.mgfRead);
  md::takeMgf(*a.mc.mgfRead, a.run);
  const int atoms = a.mc.mgfRead->N;

  std::string deck;
  if (!askFileName(p, "Input a file05 name ", "file05.dat", deck)) return;
  // The deck typed is the deck read; the file-name table keeps file05.dat
  // for the other commands.
  md::FileNames files = a.files;
  files.FNTAB(2) = deck;
  readSpeciesDeck(a, files, p);
  md::deriveSpans(a.run);
  const long long total = md::atomTotal(a.run);
  if (total != atoms) {
    // The species are laid over the file's atoms in the deck's order: with
    // more atoms in the deck they would take positions the file did not
    // give, with fewer the last atoms would be left out or counted as the
    // wrong species.
    throw md::ReadFault(name, 0, 0,
                        "the deck " + deck + " has " + std::to_string(total) +
                            " atoms and the file " + std::to_string(atoms) +
                            " atom records; the totals must agree (the atoms are taken species by "
                            "species in the deck's order)");
  }

  pairTable(PairTableStep::Build, a.run, a.tables.pairs, p);
  a.tables.hist.NRCUT(2) = a.settings.NRPT;
  a.tables.hist.IHIST.fill(0);
  if (isOblique(a.run))
    p.write(
        " The MicroAVS file gives no angles: the box is taken as oblique, with the"
        " angles of the snapshot read before.");
  generalHistogram(a.run, a.tables.hist, p);
  minimumImageWarning(a.run, a.tables.hist, a.settings.DRBOX, isOblique(a.run), p);
  evaluateAndShow(p, a, g, Basis::Species);
}

}  // namespace korb::analyzer
