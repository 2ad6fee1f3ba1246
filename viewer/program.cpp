#include <cmath>

#include "md/history.h"
#include "md/read_fault.h"
#include "viewer/stats.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

// Decks with the field option: one more quantity, the magnitude of the
// deck's field vector, the same in every record.
void appendFieldQuantity(Viewer& w) {
  md::RunRecord& r = w.run;
  if (r.KWORD(20) != "ELEC.FIELD" || r.NSEL >= 8) return;
  ++r.NSEL;
  w.v.SLABEL(r.NSEL) = "Elec.F.";
  w.v.SUNIT(r.NSEL) = "  V m-1 ";
  const double e =
      std::sqrt(r.EFIELD(1) * r.EFIELD(1) + r.EFIELD(2) * r.EFIELD(2) + r.EFIELD(3) * r.EFIELD(3));
  const double value = static_cast<double>(static_cast<float>(e));
  // The last record read is stored but not counted.
  const long n = std::min<long>(static_cast<long>(r.NRECRD(5)) + 1, md::LHIST);
  for (long i = 1; i <= n; ++i) w.hist->HSEL(r.NSEL, i) = value;
}

}  // namespace

void pass(plot::Platform& p, Viewer& w) {
  plot::Toolkit tk(p, w.toolkit);
  // One read a pass: the group's quantities, and the quantity of a Fourier
  // transform beside them.
  const bool transform = w.v.ICHOICE == 7 && w.v.IFT >= 1 && w.v.IFT <= md::NHVAL;
  try {
    md::readHistory(w.run, *w.hist, w.files.FNTAB(8), md::LHIST, transform ? w.v.IFT : 0);
  } catch (const md::ReadFault& f) {
    // A history cut short or refused still shows the records read before
    // the fault, but the run must not end as if the whole file had been
    // plotted.
    md::showFault(p, f);
  }
  w.v.historyRead = true;
  if (transform) fourierPass(tk, w);
  appendFieldQuantity(w);
  if (w.run.NRECRD(5) < 1) {
    // Nothing to draw and nothing to save: the pass ends here, and the run
    // must not end as if the history had been plotted.
    p.write(" The history " + w.files.FNTAB(8) + " has no records to plot");
    p.markFailed();
    return;
  }
  historyPass(tk, w);
}

void historyPass(plot::Toolkit& tk, Viewer& w) {
  plot::Platform& p = tk.platform();
  // The window stays open through the save question: a key in it shows
  // the statistics beside its strips meanwhile.
  drawHistoryWindow(tk, w);
  tk.WinSelect(plot::kMainUnit, 0);
  for (const std::string& line : statisticsRecords(w)) p.write(line);
  bool extended = false;  // the code after 0 or 224 names a key, not a character
  saveDialog(p, w, [&](int key) {
    if (!extended && (key == kStatsKey || key == kStatsKey - 'A' + 'a')) statisticsPanel(tk, w);
    extended = !extended && (key == 0 || key == 224);
  });
  p.closeUnit(kHistoryUnit, true);
}

void mainProgram(plot::Platform& p, Viewer& w) {
  startUp(p, w);
  for (;;) {
    w.v.ICHOICE = menu(p, w);
    pass(p, w);
    ++w.v.IPLOT;
  }
}

}  // namespace korb::viewer
