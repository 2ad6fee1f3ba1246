#include "analyzer/pairlist.h"

#include <array>
#include <cctype>
#include <string>

#include "analyzer/settings.h"
#include "base/text.h"
#include "md/read_fault.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

// Element symbols are compared as written by the MD programs: first letter
// upper case, second lower case, two characters in a 4-character field.
void normalise(std::string& s) {
  s = fixedText(s, 4);
  if (std::islower(static_cast<unsigned char>(s[0])))
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (std::isupper(static_cast<unsigned char>(s[1])))
    s[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[1])));
  s[2] = ' ';
  s[3] = ' ';
}

// The name as the messages show it: whole, padded to 50 when shorter.
std::string shown(const std::string& name) {
  return md::shownName(name, 50);
}

[[noreturn]] void unreadable(const std::string& why, Console& con) {
  const std::string m = " " + why + " (pair-list file)";
  con.write(m);
  stopProgram(m);
}

// The largest pair-list file read: it has 7 header records and at most 11
// pair records, so a file of this size is already a thousand lines of
// something else; reading a larger one whole would only fill memory.
constexpr std::size_t kMaxPairListBytes = std::size_t{64} << 10;

struct ListedPair {
  std::string first, second;  // 4 characters each
  int a = 0, b = 0;           // species numbers found, 0: none
};

}  // namespace

namespace {

// The pairs as the file lists them; count of them in use.
struct PairList {
  std::array<ListedPair, LSEL> pairs{};
  int count = 0;
};

// Reads the file itself. Stops the program when it cannot be opened or
// read (the system's reason is said) and with code 3421 for a format
// number other than 1.
PairList loadPairList(const Settings& s, Console& con) {
  const std::string name(trimRight(s.PLNAME));
  PairList list;
  rec::InFile f;
  std::string why;
  if (!f.open(name, &why, kMaxPairListBytes)) {
    const std::string m = "--- reading error [" + shown(s.PLNAME) + "] ---";
    con.write(m);
    con.write(" " + why);
    stopProgram(m + " " + why);
  }
  try {
    int format = 0;
    std::string text;
    bool formatRead = true;
    try {
      rec::read(f, rec::Layout("(I2,A48)"), {rec::in(format), rec::in(text)});
    } catch (const rec::EndOfFile&) {
      throw;
    } catch (const rec::Error& e) {
      con.write(" " + std::string(e.what()));
      formatRead = false;
    }
    if (!formatRead || format != 1) {
      con.write("Error! Format disagreemet in " + shown(s.PLNAME));
      stopProgram("Error! Format disagreemet in " + name, "3421");
    }
    const rec::Layout textLayout("(A50)");
    for (int k = 2; k <= 7; ++k) rec::read(f, textLayout, {rec::in(text)});
    const rec::Layout pairLayout("(I2,1X,A4,1X,A4)");
    bool ended = false;
    for (int i = 1; i <= LSEL; ++i) {
      int unused = 0;
      ListedPair& e = list.pairs[static_cast<std::size_t>(i - 1)];
      e.first.assign(4, ' ');
      e.second.assign(4, ' ');
      rec::read(f, pairLayout, {rec::in(unused), rec::in(e.first), rec::in(e.second)});
      if (e.first == "    ") {
        ended = true;
        break;
      }
      list.count = i;
    }
    // A longer list is not an error, but the user should know that the
    // pairs after the tenth are not shown.
    std::string_view more;
    if (!ended && f.next(more) && more.size() > 3 && trim(more.substr(3)).size() > 0)
      md::report(con, md::ReadFault(name, 0, 0,
                                    "more than " + std::to_string(LSEL) +
                                        " pairs are listed; only the first " +
                                        std::to_string(LSEL) + " are used"));
  } catch (const rec::Error& e) {
    unreadable(e.what(), con);
  }
  f.close();
  return list;
}

}  // namespace

void checkPairList(const Settings& s, Console& con) {
  if (s.IAUTO == 1) loadPairList(s, con);
}

void readPairList(const Settings& s, md::RunRecord& run, PairTables& pt, Console& con) {
  pt.IPMODE = 2;
  PairList list = loadPairList(s, con);
  auto& pairs = list.pairs;
  const int count = list.count;

  for (int e = 0; e < count; ++e) {
    normalise(pairs[e].first);
    normalise(pairs[e].second);
  }
  const int nspec = std::clamp(run.NSPEC, 0, md::LEL);
  for (int j = 1; j <= nspec; ++j) normalise(run.ELMT(j));

  con.write("Read Pair List from    [ " + s.PLNAME + " ]");
  con.write("--< Total number of pairs = " + rec::fmtI(pt.NPAIR1, 3) + " >--");
  con.write("--- Set selected element pairs ---");
  for (int e = 0; e < count; ++e) {
    ListedPair& p = pairs[e];
    con.write(rec::fmtI(e + 1, 2) + " |" + rec::shownText(p.first) + "|" +
              rec::shownText(p.second) + "|");
    for (int j = 1; j <= nspec; ++j) {
      if (run.ELMT(j) == p.first) p.a = j;
      if (run.ELMT(j) == p.second) p.b = j;
    }
  }
  con.write("----------------------------------");

  // A symbol that names no species would pick an arbitrary column; say so
  // and leave its pair out.
  int kept = 0;
  for (int e = 0; e < count; ++e) {
    const ListedPair& p = pairs[e];
    if (p.a == 0 || p.b == 0) {
      std::string missing = p.a == 0 ? "[" + p.first + "]" : "";
      if (p.b == 0) missing += (missing.empty() ? "" : " and ") + ("[" + p.second + "]");
      con.write(" pair " + std::to_string(e + 1) + ": " + missing +
                " names no species of this data set; the pair is left out");
      continue;
    }
    ++kept;
    const int hi = std::max(p.a, p.b), lo = std::min(p.a, p.b);
    pt.IPSEL(1, kept) = hi;
    pt.IPSEL(2, kept) = lo;
    pt.IPSEL(3, kept) = pairColumn(hi, lo);
    pt.SELLBL(kept) = pairLabel(run.ELMT(hi), run.ELMT(lo));
  }
  pt.NPSEL = kept;
  if (kept == 0) {
    pt.NPSELT = 0;
    return;
  }
  appendReversedPartners(run, pt);
}

}  // namespace korb::analyzer
