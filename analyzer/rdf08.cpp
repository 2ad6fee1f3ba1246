#include "analyzer/rdf08.h"

#include <array>
#include <string>

#include "base/text.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// The largest histogram file: a header and LTB + 1 records of LCOL counts
// in 10 columns, with room to spare. Anything larger is not one.
constexpr std::size_t kMaxBytes = static_cast<std::size_t>(LTB + 2) * (LCOL * 10 + 2) * 4;

// A text of the file in a message: its start only, control characters as
// escapes.
std::string quotedText(std::string_view s) {
  return "\"" + rec::shownText(s) + "\"";
}

// Columns 63-64 of the first record tell the layouts apart: in the 8-column
// layout they hold the last two digits of NPCOL; in the 10-column layout
// they lie inside the seventh field and stay blank (or 0).
bool layoutOf(std::string_view first, const std::string& name, int& mode, Console& con) {
  const std::string head = fixedText(first, 64);
  const std::string_view field = std::string_view(head).substr(62, 2);
  int v = 0;
  try {
    v = rec::parseInt(field);
  } catch (const rec::Error&) {
    con.write(" " + name + ", record 1, columns 63-64: " + quotedText(field) +
              " is not a number; this is not a histogram file. The file is not read.");
    return false;
  }
  mode = v == 0 ? 2 : 1;
  return true;
}

bool headerFits(const std::array<int, 8>& hd, const std::string& name, Console& con) {
  const int k0 = hd[0], last = hd[1], npcol = hd[7];
  if (npcol < 0 || npcol > LCOL) {
    con.write(" " + name + ", record 1: NPCOL = " + std::to_string(npcol) +
              " pair columns asked for; the histogram table holds 0 .. " + std::to_string(LCOL) +
              ". The file is not read.");
    return false;
  }
  if (k0 < 0 || k0 > LTB || last < 1 || last > LTB) {
    con.write(" " + name + ", record 1: boxes " + std::to_string(k0) + " .. " +
              std::to_string(last) + " asked for; the histogram table holds boxes 0 .. " +
              std::to_string(LTB) + " and the last box must be 1 or more. The file is not read.");
    return false;
  }
  // g(r) divides by the number of configurations: none, or a negative
  // number, would give tables of Inf, NaN or negative densities.
  if (hd[2] <= 0) {
    con.write(" " + name + ", record 1: NRECRD(2) = " + std::to_string(hd[2]) +
              " configurations; the histograms must come from at least one. The file is not "
              "read.");
    return false;
  }
  return true;
}

// A file cut short (a full disk, a killed run) ends inside its last record,
// without a line end: blanks would read as zero counts.
bool cutShort(const rec::InFile& f, std::size_t columns, const std::string& name, Console& con) {
  if (!f.lastUnterminated() || f.lastLength() >= columns) return false;
  con.write(" " + name + ", record " + std::to_string(f.recordNumber()) +
            ": the last record is cut short (" + std::to_string(f.lastLength()) + " of " +
            std::to_string(columns) +
            " columns, no line end): the file looks truncated. The file is not read.");
  return true;
}

}  // namespace

bool Rdf08(int& mode, md::RunRecord& run, Histograms& h, const std::string& name, Console& con) {
  rec::InFile f;
  std::string why;
  if (!f.open(name, &why, kMaxBytes)) {
    con.write(" " + why);
    return false;
  }
  std::string_view first;
  if (!f.next(first)) {
    md::report(con, md::ReadFault(name, 0, 0, "the file is empty; no histograms to read."));
    return false;
  }
  if (!layoutOf(first, name, mode, con)) return false;
  con.write("mode : " + rec::fmtI(mode, 2));
  f.rewind();

  con.write("Reading [" + md::shownName(name, 16) + "].");
  h.IHIST.fill(0);

  const rec::Layout layout(mode == 1 ? "(10I8)" : "(10I10)");
  std::array<int, 8> hd{};
  try {
    rec::read(f, layout, {rec::in(hd.data(), hd.size())});
  } catch (const rec::Error& e) {
    con.write(" " + std::string(e.what()));
    md::report(
        con, md::ReadFault(name, 0, 0, "the header record cannot be read. The file is not read."));
    return false;
  }
  const std::size_t width = mode == 1 ? 8 : 10;
  if (cutShort(f, 8 * width, name, con)) return false;
  if (!headerFits(hd, name, con)) return false;
  const int k0 = hd[0];
  const struct { int nrcut, nrecrd, npcol; } before{h.NRCUT(2), run.NRECRD(2), run.NPCOL};
  h.NRCUT(2) = hd[1];
  run.NRECRD(2) = hd[2];
  run.NPCOL = hd[7];

  const int npcol = run.NPCOL;
  std::array<int, LCOL> row{};
  for (int k = k0; k <= h.NRCUT(2); ++k) {
    bool ok = true;
    try {
      if (npcol == 0) {
        std::string_view skipped;  // a read with nothing to read still takes a record
        ok = f.next(skipped);
      } else {
        rec::read(f, layout, {rec::in(row.data(), static_cast<std::size_t>(npcol))});
      }
    } catch (const rec::EndOfFile&) {
      ok = false;
    } catch (const rec::Error& e) {
      con.write(" " + std::string(e.what()));
      ok = false;
    }
    if (!ok) {
      const int old = h.NRCUT(2);
      h.NRCUT(2) = k - 1;
      con.write("file08 RDF data is too short or over the counter max!");
      con.write("NRCUT(2)=" + rec::fmtI(old, 6) + ", but data size is " + rec::fmtI(k - 1, 6));
      break;
    }
    if (cutShort(f, static_cast<std::size_t>(npcol) * width, name, con)) {
      h.IHIST.fill(0);
      h.NRCUT(2) = before.nrcut;
      run.NRECRD(2) = before.nrecrd;
      run.NPCOL = before.npcol;
      return false;
    }
    for (int ip = 1; ip <= npcol; ++ip) h.IHIST(k, ip) = row[ip - 1];
  }
  f.close();
  return true;
}

}  // namespace korb::analyzer
