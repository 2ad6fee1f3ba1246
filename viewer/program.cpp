#include <cmath>

#include "md/history.h"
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
  if (w.v.ICHOICE == 7) fourierPass(tk, w);
  // A history cut short or refused still shows the records read before the
  // fault, but the run must not end as if the whole file had been plotted.
  if (!md::readHistory(w.run, *w.hist, w.files.FNTAB(8), p)) p.markFailed();
  w.v.historyRead = true;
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
