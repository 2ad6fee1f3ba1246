#include <algorithm>
#include <climits>

#include "base/ask.h"
#include "base/text.h"
#include "md/history.h"
#include "records/records.h"
#include "viewer/viewer.h"

namespace korb::viewer {

namespace {

constexpr int kGroups[5][7] = {{1, 2, 14, 17, 19, 20, 21},
                               {2, 3, 4, 5, 6, 7, 8},
                               {1, 2, 9, 10, 12, 13, 14},
                               {1, 25, 26, 27, 35, 36, 37},
                               {17, 19, 20, 21, 22, 23, 24}};

constexpr const char* kIndexLines[17] = {"   Temperature       of the system  ...     1",
                                         "   Pressure,               average  ...     2",
                                         "                            Tensor  ...     3- 8",
                                         "   Energy,                 Coulomb  ...     9",
                                         "             short range repulsive  ...    10",
                                         "                            3-body  ...    11",
                                         "                         potential  ...    12",
                                         "                           kinetic  ...    13",
                                         "                   total(internal)  ...    14",
                                         "                           PV term  ...    15",
                                         "   Enthalpy                         ...    16",
                                         "   Density                          ...    17",
                                         "   Molar vloume                     ...    18",
                                         "   Cell parameter,           a,b,c  ...    19-21",
                                         "                  alpha,beta,gamma  ...    22-24",
                                         "   Temperature         of each ion  ...    25-34",
                                         "   Mean square displacement of ion  ...    35-44"};

std::string padded51(std::string_view s) {
  return s.size() >= 51 ? std::string(s) : fixedText(s, 51);
}

// Choice 0: the record range. Each number is asked again until it lies in
// the history (1..NRECRD(5)) and the end is not before the start, so the
// plots never reach outside the records read.
void changeRange(plot::Platform& p, Viewer& w) {
  ViewerState& v = w.v;
  // Before the first pass the history has not been read: the bound is the
  // file's own record count (the last record is not counted, as a read
  // counts them), not the snapshot header's.
  int last = w.run.NRECRD(5);
  if (!w.v.historyRead) {
    const long n = md::historyRecords(w.files.FNTAB(8));
    if (n >= 0) last = static_cast<int>(std::min<long>(std::max(n - 1, 0L), md::LHIST));
  }
  last = std::max(last, 1);
  p.write("----------------------------------");
  v.HRANGE = 1;
  v.HSTART = askInteger(p, " Input new  Start   step (I7): ", 1, last);
  v.HEND = askInteger(p, " Input new   End    step (I7): ", v.HSTART, last);
  v.HINTV = askInteger(p, " Input new Interval step (I7): ", INT_MIN, INT_MAX);
}

// Choice 6: seven quantity numbers, each asked again until it is one of
// the 44 quantities, then sorted.
void newGroup(plot::Platform& p, md::RunRecord& r) {
  p.write(" Choose 7 labels of the value ");
  for (int k = 1; k <= 7; ++k) {
    p.write(std::string(" ").append(std::to_string(k)).append("th"));
    r.ISEL(k) = askInteger(p, "", 1, 44);
  }
  std::sort(&r.ISEL(1), &r.ISEL(1) + 7);
  r.NSEL = 7;
}

// Choice 10, not in the menu: every quantity of the run. More than eight
// are selected, so the history read stops the program (code 2121); the
// selection table keeps the first eight.
void everything(md::RunRecord& r) {
  int n = 0;
  auto add = [&](int q) {
    ++n;
    if (n <= 8) r.ISEL(n) = q;
  };
  for (int q = 1; q <= 24; ++q) add(q);
  for (int k = 1; k <= r.NSPEC; ++k) add(24 + k);
  for (int k = 1; k <= r.NSPEC; ++k) add(34 + k);
  r.NSEL = n;
}

}  // namespace

std::vector<std::string> valuablesRecords() {
  std::vector<std::string> v;
  v.push_back(rec::writeFree({" ==== List of stocked values for history = Index ==="}));
  for (const char* line : kIndexLines) v.push_back(rec::writeFree({fixedText(line, 48)}));
  v.push_back(rec::writeFree({" ---------------------------------------------------"}));
  return v;
}

std::vector<std::string> menuRecords(const ViewerState& v) {
  std::vector<std::string> m = {
      "***************************************************",
      "**************    [ TALVO-QEL03 ]    **************",
      "*****      Molecular Dynamics Simulation      *****",
      "*****           data analysis series          *****",
      "*****    Display the history of simulation    *****",
      "*****            < " + fixedText(v.VERTEXT, 14) + " >           *****",
      "***************************************************",
      "",
      "Current setting - - - - - - - - - -",
      "   Start        End      Interval",
      " [" + rec::fmtI(v.HSTART, 7) + "] - [" + rec::fmtI(v.HEND, 7) + "] / [" +
          rec::fmtI(v.HINTV, 7) + "]",
      "- - - - - - - - - - - - - - - - - -",
      "Select -----------------",
      "0. Change [ start / end / interval ] steps",
      "1. Temp(1)/Press(2)/Tot_E(14)/Density(17)/a(19)/b(20)/c(21)",
      "2. Press(2)/Pxx(3)/Pyy(4)/Pzz(5)/Pyz(6)/Pxz(7)/Pxy(8)",
      "3. Temp(1)/Press(2)/Coul_E(9)/short_E(10)/pot_E(12)/kin_E(13)/tot_E(14)",
      "4. Temp of ions / mean square displacement of ions",
      "5. density(17)/a(19)/b(20)/c(21)/alpha(22)/beta(23)/gamma(24)",
      "6. Create a new parameter group",
      "7. Run Fourier transform for the selected unit",
      "8. Change background color white/gray (toggle)",
      "9. Quit",
  };
  for (std::string& s : m) s = padded51(s);
  return m;
}

int menu(plot::Platform& p, Viewer& w) {
  ViewerState& v = w.v;
  md::RunRecord& r = w.run;
  p.setFocus(plot::kMainUnit);
  if (v.IPLOT == 1) {
    p.openText(kListUnit, "List of valuables");
    for (const std::string& rec : valuablesRecords()) p.writeUnit(kListUnit, rec);
    p.closeUnit(kListUnit, true);
  }
  int choice = 0;
  for (;;) {
    for (const std::string& rec : menuRecords(v)) p.write(rec);
    // 10, every quantity, is not in the menu but is a choice all the same.
    choice = askInteger(p, "  Select : ", 0, 10);
    if (choice == 0) {
      changeRange(p, w);
      continue;
    }
    if (choice == 8) {
      v.IBACK = v.IBACK == 1 ? 2 : 1;
      continue;
    }
    break;
  }
  if (choice >= 1 && choice <= 5) {
    r.NSEL = 7;
    for (int k = 1; k <= 7; ++k) r.ISEL(k) = kGroups[choice - 1][k - 1];
    v.IGROUP = choice;
  } else if (choice == 6) {
    newGroup(p, r);
    v.IGROUP = 6;
  } else if (choice == 7) {
    p.write(" Select a unit for Fourier Tansform (FT) / label");
    v.IFT = askInteger(p, "", 1, 44);
  } else if (choice == 9) {
    stopProgram("", "", false);
  } else if (choice == 10) {
    everything(r);
  }
  for (int c = 1; c <= std::min(r.NSEL, 8); ++c) {
    v.SLABEL(c) = v.HLABEL(r.ISEL(c));
    v.SUNIT(c) = v.HUNIT(r.ISEL(c));
  }
  return choice;
}

}  // namespace korb::viewer
