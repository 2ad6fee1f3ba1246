/*
 * Asks whether to save the plotted history, under which number and how thinned, then formats the
 * selected columns as text and hands that to the file writer. saveDialog fixes the order: the
 * answer, the file number kept in NHIST, the thinning step, then historyText. historyText only
 * reads the viewer and reports values too wide for their field through HistoryOverflow, from which
 * the dialog names the first one and marks the run failed.
 */
#include <algorithm>
#include <climits>
#include <functional>
#include <span>

#include "base/ask.h"
#include "base/text.h"
#include "records/records.h"
#include "records/stamp.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

// The file number for a group of the user's own (or when none was chosen
// before): 6 to 9, since 1 to 5 name the fixed groups' files. The name has
// room for one digit, so 10 and more are asked again too.
int askFileNumber(plot::Platform& p) {
  for (;;) {
    p.write(rec::writeFree({" file name is [history#.dat]. "}));
    p.write(rec::writeFree({" Input a # number (5< # <10 ) : "}));
    // The full int range is let through so that the warnings below answer a wrong number, not
    // askInteger's own refusal.
    const int n = askInteger(p, "", INT_MIN, INT_MAX);
    if (n <= 5)
      p.write(" Warning !!  Can not use under 5. ");
    else if (n >= 10)
      p.write(" Warning !!  Can not use over 9. ");
    else
      return n;
  }
}

int askThinning(plot::Platform& p, int nrec) {
  p.write(" Save data from the first to [" + rec::fmtI(nrec, 6) + " ] steps");
  for (const char* t : {"   1 = Save all", " Thin out (mabiku)", "   2 = half", "   3 = 1/3",
                        "   4 = 1/4", "   5 = 1/5", "   6 = 1/10", "   7 = other(input)"})
    p.write(rec::writeFree({fixedText(t, 20)}));
  const int choice = askInteger(p, "", INT_MIN, INT_MAX);
  // Choices 1 to 5 are themselves the step: 3 keeps records 1, 4, 7 and so on. Only 6 and 7 are
  // translated; another number, such as 12, serves as the step as typed.
  int nthin = choice;
  if (choice == 6) {
    nthin = 10;
  } else if (choice == 7) {
    p.write(" Input thin out size ");
    nthin = askInteger(p, "", INT_MIN, INT_MAX);
  }
  // A step below 1 would never move on: it is taken as 1.
  return std::max(nthin, 1);
}

// The save question; a key pressed in the graph meanwhile goes to `onKey`
// and the question stays open. Refusals as askInteger gives them.
int askSave(plot::Platform& p, const std::function<void(int)>& onKey) {
  static constexpr std::string_view kQuestion = " Save data ? 1=Yes / 2=No   ";
  // Calling an empty std::function would throw, so without a handler the plain question is asked.
  if (!onKey) return askInteger(p, kQuestion, INT_MIN, INT_MAX);
  p.setKeyHint(
      "History window: S shows the statistics beside the strips; answer in the main window");
  // The destructor clears the hint on every way out, whether a number is returned or an exception
  // passes through.
  struct ClearHint {
    plot::Platform& p;
    ~ClearHint() { p.setKeyHint(""); }
  } clear{p};
  // A refused line sets again and repeats the question; a key press, or a line that is neither a
  // number nor refused, waits on without printing it twice.
  for (bool again = true;;) {
    if (again) p.prompt(kQuestion);
    again = false;
    std::string line;
    int key = 0;
    if (p.readLineOrKey(line, key)) {
      onKey(key);
      continue;
    }
    const TypedInteger t = firstInteger(line);
    if (t.kind == Typed::Number) return t.value;
    if (t.kind == Typed::Other) {
      p.write(" Not an integer: " + t.text + " (enter " + std::to_string(INT_MIN) + " .. " +
              std::to_string(INT_MAX) + ")");
      again = true;
    }
  }
}

}  // namespace

// Builds the table in memory: two heading lines, labels, units, then a row for each kept record.
// With over null, overflowing values are still written but not counted.
std::string historyText(const Viewer& w, int nthin, const std::string& stamp,
                        HistoryOverflow* over) {
  const md::RunRecord& r = w.run;
  const ViewerState& v = w.v;
  // The arrays below have eight places, while the menu's choice 10 can set NSEL higher.
  const int nsel = std::clamp(r.NSEL, 0, 8);
  nthin = std::max(nthin, 1);
  std::string out;
  out += "5==== MD Result -- History of MD simulation -- output of [TALVO2.EXE] at " +
         fixedText(stamp, 16) + " ====\n";
  out += fixedText(r.DECKTITLE, 60) + "\n";
  std::string labels[8], units[8];
  for (int c = 1; c <= nsel; ++c) {
    labels[c - 1] = fixedText(v.SLABEL(c), 7);
    units[c - 1] = fixedText(v.SUNIT(c), 8);
  }
  static const rec::Layout labelLine("(' Time  ',8(7X,A7))"), unitLine("(' / fs  ',8(6X,A8))"),
      data("(F10.1,8(1X,E13.6))");
  rec::write(out, labelLine, {std::span<const std::string>(labels, nsel)});
  rec::write(out, unitLine, {std::span<const std::string>(units, nsel)});
  const long nrec = std::max(r.NRECRD(5), 0);
  double row[8];
  // Rows start at record 1 whatever range was chosen for the plot.
  for (long i = 1; i <= nrec; i += nthin) {
    for (int c = 1; c <= nsel; ++c) row[c - 1] = w.hist->HSEL(c, i);
    const std::size_t start = out.size();
    // Times are held in seconds and written in fs: 2.5e-12 becomes 2500.0.
    rec::write(out, data, {w.hist->HTIME(i) * 1e15, std::span<const double>(row, nsel)});
    // Searching from start keeps asterisks in the title or an earlier row out of the count. A row
    // counts once however many of its fields overflow, and record and column keep the first case.
    if (over && out.find('*', start) != std::string::npos) {
      const int field =
          rec::overflowedField(data, std::string_view(out).substr(start, out.size() - start - 1));
      if (field >= 0 && over->count++ == 0) {
        over->record = i;
        over->column = field + 1;
      }
    }
  }
  return out;
}

void saveDialog(plot::Platform& p, Viewer& w, const std::function<void(int)>& onKey) {
  ViewerState& v = w.v;
  const md::RunRecord& r = w.run;
  if (askSave(p, onKey) != 1) return;

  const int choice = v.ICHOICE;
  bool named = true;
  // After a Fourier pass (choice 7) a valid NHIST is kept, so following a save of group 3 the name
  // is history3.dat again.
  if (choice >= 1 && choice <= 5)
    v.NHIST = choice;
  else if (choice == 6 || v.NHIST < 1 || v.NHIST > 9)
    v.NHIST = askFileNumber(p);
  else
    named = false;  // the file of the previous save
  if (named) p.write(" Save [history" + rec::fmtI(v.NHIST, 1) + ".dat] ");

  // The result is at least 1, which the division in the message below relies on.
  const int nthin = askThinning(p, r.NRECRD(5));
  const std::string stamp = rec::Stamp::now().textToMinute();
  // Each branch above leaves NHIST within 1 to 9, so the index stays inside the nine digits.
  const std::string name = "history" + std::string(1, "123456789"[v.NHIST - 1]) + ".dat";

  p.write(rec::writeFree({" thin out per ", nthin, " step"}));
  p.write(rec::writeFree({" Thin out step is", std::max(r.NRECRD(5), 0) / nthin}));

  std::string why;
  HistoryOverflow over;
  if (rec::OutFile::writeWhole(name, historyText(w, nthin, stamp, &over), &why)) {
    p.write(" Table written: " + name);
    if (over.count > 0) {
      // The layout stays, but a value shown as asterisks is lost.
      const std::string column = over.column == 1
                                     ? std::string("Time, F10.1")
                                     : std::string(trim(v.SLABEL(over.column - 1))) + ", E13.6";
      // The record named is the history's own number, not the row in the file: with a step of 10
      // the third row is record 21.
      p.write(" " + name + ": column " + std::to_string(over.column) + " (" + column +
              ") has a value too large for its field in record " + std::to_string(over.record) +
              (over.count > 1 ? " and in " + std::to_string(over.count - 1) + " more rows"
                              : std::string()) +
              "; written as asterisks");
      p.markFailed();
    }
  } else {
    p.write(" " + why + " (history not saved)");
    p.markFailed();
  }
}

}  // namespace korb::viewer
