#include "analyzer/table_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "analyzer/settings.h"
#include "analyzer/shell.h"
#include "analyzer/tables.h"
#include "base/team.h"
#include "base/text.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// Aw on output: the first w characters, or the text right-justified.
std::string fieldA(std::string_view s, std::size_t w) {
  if (s.size() >= w) return std::string(s.substr(0, w));
  return std::string(w - s.size(), ' ') + std::string(s);
}

void header(std::string& out, TableKind kind, const TableColumn* columns, int n,
            const md::RunRecord& run, const Settings& s, const Stamp& when) {
  out += kind == TableKind::Pcf ? "4 ====== Pair Correlation Functions .. "
                                : "4 ====== Running Coordination Numbers .. ";
  out +=
      "output of [" + fieldA(s.PROGNAME, 10) + "] ver. [" + fieldA(s.PROGDATE, 10) + "] ======\n";
  out += "created at " + when.text() + "\n";
  out += fixedText(run.DECKTITLE, 60) + "\n";
  out += "  nm   ";
  for (int j = 0; j < n; ++j) {
    out += ' ';
    out += fieldA(columns[j].label, 5);
    out += "  ";
  }
  out += "\n";
}

void rows(std::string& out, TableKind kind, const TableColumn* columns, int n, const Settings& s,
          const PcfTables& t, TableOverflow* over) {
  const int nrpt = std::clamp(s.NRPT, 0, LTB);
  for (int i = 1; i <= nrpt; ++i) {
    const std::size_t start = out.size();
    out += rec::fmtF(s.RBOX(i - 1), 6, 3);
    for (int j = 0; j < n; ++j) {
      const int e = columns[j].entry;
      out += ' ';
      out += rec::fmtF(kind == TableKind::Pcf ? t.PCF(i, e) : t.RCN(i, e), 7, 3);
    }
    // A field of asterisks shows at once; most rows have none.
    if (over && out.find('*', start) != std::string::npos) {
      const std::string_view line(out.data() + start, out.size() - start);
      for (int j = 0; j <= n; ++j) {
        const std::string_view field =
            j == 0 ? line.substr(0, 6)
                   : line.substr(6 + 8 * static_cast<std::size_t>(j - 1) + 1, 7);
        if (field.find_first_not_of('*') != std::string_view::npos) continue;
        if (over->count++ == 0) {
          over->row = i;
          over->column = j + 1;
        }
      }
    }
    out += '\n';
  }
}

// Columns of the pair table's entries 1..n.
int allColumns(const PairTables& pt, int n, std::array<TableColumn, LPAIRTAB>& cols) {
  for (int j = 1; j <= n; ++j) cols[j - 1] = {j, pt.PAIRLBL(j)};
  return n;
}

int chosenColumns(const PairTables& pt, int n, std::array<TableColumn, LPAIRTAB>& cols) {
  for (int d = 1; d <= n; ++d) cols[d - 1] = {pt.IPSEL(3, d), pt.SELLBL(d)};
  return n;
}

// Where a write to `name` lands: the name with its symbolic links followed
// (to a file that may not exist yet), absolute and normalised.
std::filesystem::path landing(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::absolute(name, ec);
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p.lexically_normal();
}

// Whether two names name one file: the same text, the same existing file,
// or two paths (or links) that lead to one place.
bool sameFile(const std::string& x, const std::string& y) {
  if (x == y) return true;
  std::error_code ec;
  if (std::filesystem::equivalent(x, y, ec)) return true;
  return landing(x) == landing(y);
}

// Writes `text` through a temporary file that replaces `name` only when
// complete; false after a message on `con`.
bool writeText(const std::string& name, const std::string& text, Console& con) {
  std::string why;
  if (rec::OutFile::writeWhole(name, text, &why)) return true;
  con.write(" " + why + " (table not written)");
  return false;
}

// A first-shell value too large for its field is reported as in the g(r)
// tables (file, column, row) and fails the command.
void reportShellOverflow(const std::string& name, const std::vector<std::string>& lines,
                         Console& con) {
  static const char* const kColumns[] = {"r_peak/nm", "g_peak", "r_min/nm", "g_min", "CN_min"};
  static const int kWidths[] = {10, 9, 10, 9, 9};
  long count = 0;
  std::string first;
  for (std::size_t row = 1; row < lines.size(); ++row) {
    std::size_t col = 6;  // after the pair label
    for (int f = 0; f < 5 && col + static_cast<std::size_t>(kWidths[f]) <= lines[row].size();
         col += static_cast<std::size_t>(kWidths[f]), ++f) {
      const std::string_view field =
          std::string_view(lines[row]).substr(col, static_cast<std::size_t>(kWidths[f]));
      if (field.find_first_not_of('*') != std::string_view::npos) continue;
      if (count++ == 0)
        first = std::string("column ") + std::to_string(f + 2) + " (" + kColumns[f] + ") in row " +
                std::to_string(row) + " (" + std::string(trim(lines[row].substr(1, 5))) + ")";
    }
  }
  if (count == 0) return;
  con.write(" " + name + ": " + first + " has a value too large for its field" +
            (count > 1 ? " (and " + std::to_string(count - 1) + " more)" : std::string()) +
            "; written as asterisks");
  con.markFailed();
}

// A g(r) or RCN value shown as asterisks: the layout is kept (the table's
// readers count columns), but the value is lost, so the user must hear of it.
void reportTableOverflow(const std::string& name, const TableOverflow& over,
                         const TableColumn* columns, Console& con) {
  if (over.count == 0) return;
  const std::string label =
      over.column == 1 ? std::string("nm") : std::string(trim(columns[over.column - 2].label));
  con.write(" " + name + ": column " + std::to_string(over.column) + " (" + label +
            ") has a value too large for its field F7.3 in row " + std::to_string(over.row) +
            (over.count > 1 ? " and " + std::to_string(over.count - 1) + " more" : std::string()) +
            "; written as *******");
  con.markFailed();
}

// The g(r) and RCN files, and the first-shell table when `shellName` is not
// empty.
bool writePair(const md::RunRecord& run, const Settings& s, const Tables& t,
               const std::string& pcfName, const std::string& rcnName,
               const std::array<TableColumn, LPAIRTAB>& pcfCols, int npcf,
               const std::array<TableColumn, LPAIRTAB>& rcnCols, int nrcn, const Stamp& when,
               Console& con, const std::string& shellName = {}) {
  // One file under two names would hold only the table written last.
  if (sameFile(pcfName, rcnName)) {
    con.write(" The g(r) table and the RCN table cannot both be " + pcfName +
              (pcfName == rcnName ? "" : " (" + rcnName + " names the same file)") +
              ": give them different names; nothing was written.");
    con.markFailed();
    return false;
  }
  // All files of the set are written together: one sync for all of them.
  // Their texts are made side by side (each reads the tables only).
  TableOverflow pcfOver, rcnOver;
  std::string pcfText, rcnText;
  std::vector<std::string> shellLines;
  std::string shellText;
  team::run(2, [&](int k) {
    if (k == 0) {
      pcfText = tableText(TableKind::Pcf, pcfCols.data(), npcf, run, s, t, when, &pcfOver);
      return;
    }
    rcnText = tableText(TableKind::Rcn, rcnCols.data(), nrcn, run, s, t, when, &rcnOver);
    if (!shellName.empty()) {
      shellLines = shellRecords(t);
      for (const std::string& line : shellLines) shellText += line + "\n";
    }
  });
  std::vector<rec::OutFile::Whole> files(shellName.empty() ? 2 : 3);
  files[0].name = pcfName, files[0].text = pcfText;
  files[1].name = rcnName, files[1].text = rcnText;
  if (!shellName.empty()) files[2].name = shellName, files[2].text = shellText;
  rec::OutFile::writeWholeAll(files);
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!files[k].written)
      con.write(" " + files[k].why + " (table not written)");
    else if (k == 0)
      reportTableOverflow(pcfName, pcfOver, pcfCols.data(), con);
    else if (k == 1)
      reportTableOverflow(rcnName, rcnOver, rcnCols.data(), con);
    else
      reportShellOverflow(shellName, shellLines, con);
  }
  const bool pcf = files[0].written, rcn = files[1].written;
  const bool shell = shellName.empty() || files[2].written;
  // Say where the results went: a user should not have to guess the names.
  std::string written;
  if (pcf) written += " " + pcfName;
  if (rcn) written += " " + rcnName;
  if (shell && !shellName.empty()) written += " " + shellName;
  if (!written.empty()) con.write(" Tables written:" + written);
  if (!pcf || !rcn || !shell) con.markFailed();
  return pcf && rcn && shell;
}

}  // namespace

std::string tableText(TableKind kind, const TableColumn* columns, int n, const md::RunRecord& run,
                      const Settings& s, const Tables& t, const Stamp& when, TableOverflow* over) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::clamp(s.NRPT, 0, LTB) + 4) *
              static_cast<std::size_t>(8 + 8 * n));
  header(out, kind, columns, n, run, s, when);
  rows(out, kind, columns, n, s, t.pcf, over);
  return out;
}

bool writeTable(const std::string& name, TableKind kind, const TableColumn* columns, int n,
                const md::RunRecord& run, const Settings& s, const Tables& t, const Stamp& when,
                Console& con) {
  TableOverflow over;
  if (!writeText(name, tableText(kind, columns, n, run, s, t, when, &over), con)) return false;
  reportTableOverflow(name, over, columns, con);
  return true;
}

std::string shellText(const Tables& t) {
  std::string out;
  for (const std::string& line : shellRecords(t)) out += line + "\n";
  return out;
}

bool writeAllPairTables(const md::RunRecord& run, const Settings& s, const Tables& t,
                        const Stamp& when, Console& con) {
  const int source = t.ISOURCE;
  if (source != 7 && source != 8) return true;
  const PairTables& pt = t.pairs;
  std::array<TableColumn, LPAIRTAB> pcfCols{}, rcnCols{};
  const int npcf = allColumns(pt, std::clamp(pt.NPAIR1, 0, LPAIR), pcfCols);
  const int nrcn = allColumns(pt, std::clamp(pt.NPAIR, 0, LPAIR), rcnCols);
  const std::string pcfName = source == 8 ? "pcf_all.dat" : "pcf_all_f07.dat";
  const std::string rcnName = source == 8 ? "rcn_all.dat" : "rcn_all_f07.dat";
  const std::string shellName = source == 8 ? "shell_all.dat" : "shell_all_f07.dat";
  return writePair(run, s, t, pcfName, rcnName, pcfCols, npcf, rcnCols, nrcn, when, con, shellName);
}

bool writeChosenTables(const md::RunRecord& run, const Settings& s, const Tables& t,
                       const std::string& pcfName, const std::string& rcnName, const Stamp& when,
                       Console& con) {
  const PairTables& pt = t.pairs;
  std::array<TableColumn, LPAIRTAB> pcfCols{}, rcnCols{};
  int npcf = 0, nrcn = 0;
  if (pt.IPMODE == 2 && pt.NPSEL > 0) {
    npcf = chosenColumns(pt, std::clamp(pt.NPSEL, 0, LSELT), pcfCols);
    nrcn = chosenColumns(pt, std::clamp(pt.NPSELT, 0, LSELT), rcnCols);
  } else {
    // No choice stands for the data shown (the Display Menu lists every
    // pair): the user saves every pair, as the all-pairs files hold them,
    // rather than files of radii alone or of a choice made for other data.
    npcf = allColumns(pt, std::clamp(pt.NPAIR1, 0, LPAIR), pcfCols);
    nrcn = allColumns(pt, std::clamp(pt.NPAIR, 0, LPAIR), rcnCols);
  }
  return writePair(run, s, t, std::string(trimRight(pcfName)), std::string(trimRight(rcnName)),
                   pcfCols, npcf, rcnCols, nrcn, when, con);
}

}  // namespace korb::analyzer
