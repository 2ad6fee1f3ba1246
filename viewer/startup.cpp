#include <climits>
#include <cmath>

#include "base/text.h"
#include "md/deck.h"
#include "md/read_fault.h"
#include "md/snapshot.h"
#include "records/records.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

// Names and units of the first 24 quantities, as the graphs and the saved
// tables label them.
constexpr const char* kLabels[24] = {
    "  Temp.", " Press.", "    Pxx", "    Pyy", "    Pzz", "    Pyz", "    Pxz", "    Pxy",
    "Coul._E", "Short_E", "3body_E", "Potn._E", " Kin._E", "Total_E", "     PV", "      H",
    "Density", "Molar V", "cell  a", "cell  b", "cell  c", "  alpha", "   beta", "  gamma"};
constexpr const char* kUnits[24] = {
    "    K",    "  GPa",    "  GPa",    "  GPa",    "  GPa",    "  GPa",    "  GPa",    "  GPa",
    "kJ mol-1", "kJ mol-1", "kJ mol-1", "kJ mol-1", "kJ mol-1", "kJ mol-1", "kJ mol-1", "kJ mol-1",
    " g cm-3",  "cm3mol-1", "    A",    "    A",    "    A",    "   deg.",  "   deg.",  "   deg."};

// A count given as a real on a deck card, for an I field: its integer part,
// held within the integer range (a card may hold 1E30, which then shows as
// asterisks, or NaN).
int wholeCount(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

}  // namespace

void startState(Viewer& w) {
  ViewerState& v = w.v;
  v.VERTEXT = "Version 150228";
  v.HSTART = 1;
  v.HEND = w.run.NRECRD(5);
  v.HINTV = 1;
  v.HRANGE = 0;
  v.IBACK = 2;
  v.IPLOT = 1;
  for (int q = 1; q <= 24; ++q) {
    v.HLABEL(q) = kLabels[q - 1];
    v.HUNIT(q) = fixedText(kUnits[q - 1], 8);
  }
  // Per-species temperature and displacement: the species' first two
  // letters; slots beyond the species count (and the tenth) stay blank.
  for (int k = 1; k <= 10; ++k) {
    const std::string el =
        k <= 9 && k <= w.run.NSPEC ? fixedText(w.run.ELMT(k), 2) : std::string(2, ' ');
    v.HLABEL(24 + k) = "Temp_" + el;
    v.HUNIT(24 + k) = fixedText("    K", 8);
    v.HLABEL(34 + k) = " MSD_" + el;
    v.HUNIT(34 + k) = fixedText("    A", 8);
  }
  for (int c = 1; c <= 8; ++c) {
    v.SLABEL(c) = std::string(7, ' ');
    v.SUNIT(c) = std::string(8, ' ');
  }
}

std::vector<std::string> runSummary(const md::RunRecord& r) {
  using rec::format;
  using rec::Layout;
  std::vector<std::string> s;
  s.push_back("--- MD result analysis ---");
  s.push_back(" Title: " + fixedText(r.DECKTITLE, 60));
  s.push_back(format(Layout("(1X,I5,' Elements ',I6,' particles')"), {r.NSPEC, r.NION(0)}));
  s.push_back(" No.Emnt Charge Weight      a      b      c      d Number");
  static const Layout species("(1X,I1,2X,A4,6(1X,F6.3),I6)");
  for (int k = 1; k <= std::min(r.NSPEC, md::LEL); ++k)
    s.push_back(format(species, {k, fixedText(r.ELMT(k), 4), r.CHARGE(k), r.WEIGHT(k), r.POTA(k),
                                 r.POTB(k), r.POTC(k), r.POTD(k), r.NION(k)}));
  // The barostat settings of the deck.
  s.push_back(" Pressure                 ");
  s.push_back(format(Layout("(6(1X,F8.4))"),
                     {r.PSET(1), r.PSET(2), r.PSET(3), r.PSET(4), r.PSET(5), r.PSET(6)}));
  s.push_back(" Temperature    dT   ");
  s.push_back(format(Layout("(1X,F10.2,2X,F7.2)"), {r.TSET(3), r.TSET(2)}));
  s.push_back("        dtime  Formula  Cut off  short   long");
  s.push_back(format(Layout("(1X,E12.4,1X,I7,10X,1X,F6.3,1X,F6.3)"),
                     {r.dtime, wholeCount(r.FORMULA), r.RCUTS, r.RCUTL}));
  s.push_back("         Interval for data output");
  s.push_back("   Steps   PCF f07&08  f09p  f09v");
  s.push_back(format(Layout("(1X,I7,1X,I5,2X,I5,1X,I5,1X,I5)"),
                     {r.IRECRD(1), r.IRECRD(2), r.IRECRD(3), r.IRECRD(4), r.IRECRD(5)}));
  s.push_back(" --- Options for calculation ---");
  for (int k = 9; k <= 29; ++k)
    if (!trim(r.KWORD(k)).empty()) s.push_back(std::string(" ").append(fixedText(r.KWORD(k), 10)));
  s.push_back(std::string(56, '-'));
  return s;
}

void startUp(plot::Platform& p, Viewer& w) {
  w.files = md::FileNames();
  // Without the run's deck and snapshot header there is nothing to show:
  // the fault is said, and the program ends.
  const std::string deckMissing = "The control deck " + w.files.FNTAB(2) +
                                  " could not be read; TALVO2 needs the run's file05.dat, "
                                  "file07.dat and file09v.dat in the working directory.";
  try {
    if (md::readDeck(md::DeckEcho::Echo, w.deck, w.run, w.files.FNTAB(2), p) !=
        md::DeckResult::Read)
      stopProgram(deckMissing);
  } catch (const md::ReadFault& f) {
    md::showFault(p, f);
    stopProgram(deckMissing);
  }
  try {
    md::readSnapshot(md::SnapshotPart::HeaderOnly, w.run, w.files.FNTAB(4), p);
  } catch (const md::ReadFault& f) {
    md::showFault(p, f);
    stopProgram("The snapshot header of " + w.files.FNTAB(4) + " could not be read.");
  }
  startState(w);
  p.openText(kSummaryUnit, "MD principal data");
  for (const std::string& rec : runSummary(w.run)) p.writeUnit(kSummaryUnit, rec);
  p.closeUnit(kSummaryUnit, true);
}

}  // namespace korb::viewer
