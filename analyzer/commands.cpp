#include "analyzer/commands.h"

#include "analyzer/analysis.h"
#include "analyzer/pairlist.h"
#include "analyzer/rdf08.h"
#include "analyzer/resources/dialogs.h"
#include "analyzer/table_files.h"
#include "base/text.h"
#include "md/read_fault.h"
#include "md/snapshot.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// The pair choice after an analysis: from the pair-list file when one was
// named on the command line, else asked when there are too many pairs.
void choosePairs(plot::Platform& p, Analyzer& a) {
  if (a.settings.IAUTO == 1)
    readPairList(a.settings, a.run, a.tables.pairs, p);
  else if (a.tables.pairs.NPAIR1 > 15)
    pairTable(PairTableStep::Ask, a.run, a.tables.pairs, p);
}

}  // namespace

void runCommand(plot::Platform& p, const std::function<void()>& command) {
  try {
    command();
  } catch (const md::ReadFault& f) {
    md::showFault(p, f);
  }
}

bool askFileName(plot::Platform& p, const std::string& promptText, const std::string& defaultName,
                 std::string& name) {
  plot::Dialog d(res::dialog(114));
  d.setText(res::IDC_PROMPT, promptText);
  d.setText(res::IDC_FILENAME, defaultName);
  bool taken = false;
  d.bind(plot::IDOK, [&](plot::Dialog& dd, int) {
    dd.end(plot::IDOK);
    // The name is used whole: a name cut to a field width would open
    // another file.
    name = std::string(trim(dd.text(res::IDC_FILENAME)));
    taken = true;
  });
  p.runDialog(d);
  return taken;
}

void file08Command(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  a.tables.ISOURCE = 8;
  a.tables.basis = Basis::Species;
  p.write("Reading [file07.dat] ....");
  md::readSnapshot(md::SnapshotPart::HeaderOnly, a.run, a.files.FNTAB(4), p);
  p.write(rec::writeFree({a.run.NSPEC}));
  p.write("Set default element pairs");
  pairTable(PairTableStep::Build, a.run, a.tables.pairs, p);
  int mode = 0;
  if (!Rdf08(mode, a.run, a.tables.hist, a.files.FNTAB(5), p)) return p.markFailed();
  p.write("Create  [pcd_all.dat & rcn_all.dat]");
  p.write("");
  PCFall(a, p, Stamp::now());
  choosePairs(p, a);
  DisplayMenu(p, a, g);
}

void file07Command(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  a.tables.ISOURCE = 7;
  std::string name;
  if (!askFileName(p, "Input a file name (file07 type)", "file07.dat", name)) return;
  a.files.FNTAB(4) = name;
  // The echo pads the name to the file-name table's 14 characters, as the
  // MicroAVS command echoes its file (a longer name is shown whole).
  p.write("Read data from [" + md::shownName(name, 14) + "]");
  analyzeSnapshot(a, p, Stamp::now());
  choosePairs(p, a);
  DisplayMenu(p, a, g);
}

// ---------------------------------------------------------------- Display Menu

MenuChoice runDisplayMenuOnce(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  const PairTables& pt = a.tables.pairs;
  plot::Dialog d(res::dialog(101));

  int count = 0;
  int entry[16] = {};
  if (pt.IPMODE == 1) {
    count = pt.NPAIR1;
  } else if (pt.IPMODE == 2) {
    count = pt.NPSEL;
  }
  count = std::min(count, 15);
  for (int k = 1; k <= count; ++k) entry[k] = pt.IPMODE == 1 ? pt.IPAIR(3, k) : pt.IPSEL(3, k);

  MenuChoice choice;
  // Only the buttons of entries listed carry a caption and can be pressed:
  // a button beyond them would open a pair the user did not choose.
  for (int k = 1; k <= 15; ++k) {
    const int button = res::kPairButtons[k - 1];
    const bool shown = k <= count;
    d.setText(button, shown ? pt.PAIRLBL(entry[k]) : std::string());
    d.setText(res::kPairTexts[k - 1],
              shown ? rec::fmtF(a.tables.hist.RNEAR(entry[k]) * 0.1, 6, 4) : std::string());
    d.setEnabled(button, shown && static_cast<bool>(g.pcfGraph));
    const int e = entry[k];
    d.bind(button, [&choice, e](plot::Dialog& dd, int) {
      dd.end(0);
      choice = {MenuChoice::Graph, e};
    });
  }
  d.setEnabled(res::IDC_ALL, static_cast<bool>(g.allPairs));
  d.bind(res::IDC_ALL, [&choice](plot::Dialog& dd, int) {
    dd.end(0);
    choice = {MenuChoice::All, 0};
  });
  d.bind(res::IDC_SAVE, [&choice](plot::Dialog& dd, int) {
    dd.end(0);
    choice = {MenuChoice::Save, 0};
  });
  d.bind(res::IDC_END, [](plot::Dialog&, int) { stopProgram("", "", false); });
  p.runDialog(d);
  return choice;
}

namespace {

// "save all in file": dialog 107. True when the files were written and the
// menu comes back; false when the user cancelled.
bool saveChosenPairs(plot::Platform& p, Analyzer& a) {
  plot::Dialog d(res::dialog(107));
  if (a.tables.ISOURCE == 8) {
    d.setText(res::IDC_PCF_NAME, "pcf.dat");
    d.setText(res::IDC_RCN_NAME, "rcn.dat");
  } else if (a.tables.ISOURCE == 7) {
    d.setText(res::IDC_PCF_NAME, "pcf_f07.dat");
    d.setText(res::IDC_RCN_NAME, "rcn_f07.dat");
  }
  bool create = false;
  std::string pcfName, rcnName;
  d.bind(plot::IDOK, [&](plot::Dialog& dd, int) {
    dd.end(plot::IDOK);
    pcfName = std::string(trim(dd.text(res::IDC_PCF_NAME)));
    rcnName = std::string(trim(dd.text(res::IDC_RCN_NAME)));
    create = true;
  });
  p.runDialog(d);
  if (!create) return false;
  if (pcfName.empty() || rcnName.empty()) {
    p.write(" Both file names are needed; nothing was written.");
    return true;
  }
  writeChosenTables(a.run, a.settings, a.tables, pcfName, rcnName, Stamp::now(), p);
  return true;
}

}  // namespace

void DisplayMenu(plot::Platform& p, Analyzer& a, const GraphRoutines& g) {
  for (;;) {
    MenuChoice c = runDisplayMenuOnce(p, a, g);
    switch (c.kind) {
      case MenuChoice::Leave:
        return;
      case MenuChoice::Graph:
        g.pcfGraph(c.entry);
        break;
      case MenuChoice::All:
        g.allPairs();
        break;
      case MenuChoice::Save:
        if (!saveChosenPairs(p, a)) return;
        break;
    }
  }
}

}  // namespace korb::analyzer
