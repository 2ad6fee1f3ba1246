// mdgen: writes MD result files of a generated model run, in each layout
// the readers accept. Used for test fixtures, benchmark inputs and the
// bundled example run.
//
//   mdgen snapshot FILE [--atoms short|long] [--header 1|4|6] [--cells N]
//                       [--thermostat] [--h-tensor] [--defects K] [--binary]
//   mdgen deck FILE     [--model WORD]
//   mdgen history FILE  [--layout narrow|wide]
//   mdgen example DIR   the model melt: DIR/file05.dat, file07.dat, file08.dat,
//                       file09v.dat
//   mdgen sites FILE    [--version 1..6] [--neighbours K]   the melt as a
//                       Monte Carlo site-definition file
//   mdgen xyz FILE      the melt as a Monte Carlo atom-position file
//   mdgen mgf FILE      the melt as a MicroAVS position file
//   mdgen mc-from SNAPSHOT DIR [--neighbours K]
//                       a given snapshot (file07.dat type) as DIR/sites.srt
//                       (version 6), DIR/sites_v2.srt (version 2), DIR/xyz.dat
//                       and DIR/positions.mgf; its species are the site kinds
//                       (at most three) and its atoms the sites
// Every kind takes --records N (the run's history records, default 1000, at
// most 9,999,999), --crlf (Windows line ends) and --seed N. A record spans
// 10 steps of 2 fs; a run too long for the deck's step count takes fewer,
// longer steps per record (1,000,000 records: 8 steps of 2.5 fs).

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "md/file_names.h"
#include "md/read_fault.h"
#include "md/snapshot.h"
#include "records/records.h"
#include "tools/md_models.h"

using namespace korb::tools;

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "mdgen: %s\n", why);
  std::fprintf(stderr,
               "usage: mdgen snapshot FILE [--atoms short|long] [--header 1|4|6] [--cells N]\n"
               "                           [--thermostat] [--h-tensor] [--defects K] [--binary]\n"
               "       mdgen deck FILE [--model WORD]\n"
               "       mdgen history FILE [--layout narrow|wide]\n"
               "       mdgen example DIR\n"
               "       mdgen sites FILE [--version 1..6] [--neighbours K]\n"
               "       mdgen xyz FILE | mdgen mgf FILE\n"
               "       mdgen mc-from SNAPSHOT DIR [--neighbours K]\n"
               "       every kind also takes --records N, --crlf and --seed N\n");
  return 2;
}

struct Options {
  std::string kind, target;
  std::string source;                         // mc-from: the snapshot read
  std::map<std::string, std::string> values;  // --name value, or "1" for a flag
  bool has(const std::string& k) const { return values.count(k) > 0; }
  std::string get(const std::string& k, const std::string& dflt) const {
    auto it = values.find(k);
    return it == values.end() ? dflt : it->second;
  }
  long number(const std::string& k, long dflt) const {
    auto it = values.find(k);
    if (it == values.end()) return dflt;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || *end != '\0')
      throw std::runtime_error("--" + k + " needs a number");
    return v;
  }
};

bool parse(int argc, char** argv, Options& o) {
  static const std::vector<std::string> flags = {"thermostat", "h-tensor", "binary", "crlf"};
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) == 0) {
      std::string name = a.substr(2);
      bool flag = false;
      for (const auto& f : flags) flag |= f == name;
      if (flag) {
        o.values[name] = "1";
      } else {
        if (i + 1 >= argc) return false;
        o.values[name] = argv[++i];
      }
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() < 2 || plain.size() > 3) return false;
  o.kind = plain[0];
  o.target = plain[1];
  if (plain.size() == 3) {
    if (o.kind != "mc-from") return false;
    o.source = plain[1];
    o.target = plain[2];
  }
  return true;
}

// Writes text to name, with CRLF line ends when asked.
class Writer {
 public:
  Writer(const std::string& name, bool crlf) : crlf_(crlf) {
    std::string why;
    if (!f_.create(name, &why)) throw std::runtime_error(why);
  }
  void put(const std::string& text) {
    if (!crlf_) {
      f_.putRaw(text);
      return;
    }
    std::string t;
    t.reserve(text.size() + text.size() / 40);
    for (char c : text) {
      if (c == '\n') t += '\r';
      t += c;
    }
    f_.putRaw(t);
  }
  void commit() {
    std::string why;
    if (!f_.commit(&why)) throw std::runtime_error(why);
  }

 private:
  korb::rec::OutFile f_;
  bool crlf_;
};

void writeSnapshot(const Options& o, const MeltModel& m, const std::string& name) {
  const std::string atoms = o.get("atoms", "long");
  if (atoms != "short" && atoms != "long") throw std::runtime_error("--atoms is short or long");
  const int header = static_cast<int>(o.number("header", 1));
  if (header != 1 && header != 4 && header != 6) throw std::runtime_error("--header is 1, 4 or 6");
  Snapshot s = meltSnapshot(m, atoms == "long", header);
  if (o.has("binary")) s.binflag = "BIN ";
  if (o.has("thermostat")) {
    s.tkey = "THERMOSTAT";
    s.thermo = {0.125, -0.5, 1.0};
  }
  if (o.has("h-tensor")) {
    s.hkey = "H-TENSOR";
    for (int r = 0; r < 3; ++r) s.hmat[r][r] = s.cell[r];
  }
  // Defects: the first K anions are marked, and listed at the end.
  const long k = o.number("defects", 0);
  const int first = s.counts[0];
  for (long d = 0; d < k && first + d < static_cast<long>(s.atoms.size()); ++d) {
    s.atoms[first + d].mark = '*';
    const int atom = static_cast<int>(first + d + 1);
    s.defects.push_back({atom, 2, 1, atom - first});
  }
  Writer w(name, o.has("crlf"));
  w.put(snapshotText(s));
  w.commit();
}

void writeDeck(const Options& o, const MeltModel& m, const std::string& name) {
  Deck d = meltDeck(m);
  d.model.word = o.get("model", d.model.word);
  Writer w(name, o.has("crlf"));
  w.put(deckText(d));
  w.commit();
}

void writeHistory(const Options& o, const MeltModel& m, const std::string& name, bool wide,
                  long records) {
  Writer w(name, o.has("crlf"));
  std::string block;
  for (long i = 1; i <= records; ++i) {
    appendHistoryRecord(block, meltHistoryRecord(m, i), wide);
    if (block.size() > (1 << 20)) {
      w.put(block);
      block.clear();
    }
  }
  w.put(block);
  w.commit();
}

void writeText(const Options& o, const std::string& name, const std::string& text) {
  Writer w(name, o.has("crlf"));
  w.put(text);
  w.commit();
}

int neighboursOf(const Options& o) {
  const long k = o.number("neighbours", 6);
  if (k < 0 || k > 26) throw std::runtime_error("--neighbours is 0..26");
  return static_cast<int>(k);
}

// A snapshot read with the analyzer's own reader, as the generator's model.
Snapshot snapshotFrom(const std::string& path) {
  auto run = std::make_unique<korb::md::RunRecord>();
  korb::md::FileNames fn;
  fn.FNTAB(4) = path;
  korb::NullConsole con;
  try {
    korb::md::readSnapshot(korb::md::SnapshotPart::Whole, *run, fn.FNTAB(4), con);
  } catch (const korb::md::ReadFault& f) {
    throw std::runtime_error(path + " is not a readable snapshot: " + f.what());
  }
  Snapshot s;
  s.title = std::string(korb::trimRight(run->TITLE));
  for (int k = 1; k <= run->NSPEC; ++k) {
    s.elements.push_back(std::string(korb::trim(run->ELMT(k))));
    s.counts.push_back(run->ISPAN(2, k) - run->ISPAN(1, k) + 1);
  }
  for (int c = 0; c < 6; ++c) s.cell[c] = run->CELL(c + 1);
  for (int c = 0; c < 3; ++c) s.tset[c] = run->TSET(c + 1);
  for (int k = 1; k <= run->NSPEC; ++k)
    for (int a = run->ISPAN(1, k); a <= run->ISPAN(2, k); ++a) {
      SnapshotAtom at;
      for (int c = 0; c < 3; ++c) at.xyz[c] = run->XYZ(c + 1, a);
      at.species = k;
      s.atoms.push_back(at);
    }
  return s;
}

int run(const Options& o) {
  MeltModel m;
  m.seed = static_cast<std::uint64_t>(o.number("seed", static_cast<long>(m.seed)));
  m.cellsPerEdge = static_cast<int>(o.number("cells", m.cellsPerEdge));
  if (m.cellsPerEdge < 1 || m.cellsPerEdge > 15) throw std::runtime_error("--cells is 1..15");
  m.records = o.number("records", m.records);
  if (m.records < 0 || m.records > kMaxDeckSteps)
    throw std::runtime_error("--records is 0.." + std::to_string(kMaxDeckSteps));
  fitStepsToDeck(m);
  if (o.kind == "snapshot") {
    writeSnapshot(o, m, o.target);
  } else if (o.kind == "deck") {
    writeDeck(o, m, o.target);
  } else if (o.kind == "history") {
    const std::string layout = o.get("layout", "wide");
    if (layout != "narrow" && layout != "wide")
      throw std::runtime_error("--layout is narrow or wide");
    writeHistory(o, m, o.target, layout == "wide", m.records);
  } else if (o.kind == "example") {
    // The bundled example run: what an MD run of the model melt leaves in
    // its working directory, for both programs' demos.
    const std::string dir = o.target + "/";
    writeDeck(o, m, dir + "file05.dat");
    writeSnapshot(o, m, dir + "file07.dat");
    writeHistory(o, m, dir + "file09v.dat", true, m.records);
    // The run's pair-distance histograms, from configurations around its
    // snapshot, so the example's two analyses tell the same story.
    Writer w(dir + "file08.dat", o.has("crlf"));
    w.put(file08Text(meltSnapshot(m, true, 1), 1001, 20, 0.1, m.seed + 8));
    w.commit();
  } else if (o.kind == "sites") {
    const long version = o.number("version", 6);
    if (version < 1 || version > 6) throw std::runtime_error("--version is 1..6");
    writeText(o, o.target,
              siteFileText(siteFileOf(meltSnapshot(m, true, 1), static_cast<int>(version),
                                      neighboursOf(o))));
  } else if (o.kind == "xyz") {
    writeText(o, o.target, atomPositionText(atomPositionsOf(meltSnapshot(m, true, 1))));
  } else if (o.kind == "mgf") {
    writeText(o, o.target, mgfText(mgfOf(meltSnapshot(m, true, 1))));
  } else if (o.kind == "mc-from") {
    // The Monte Carlo and MicroAVS files of a given configuration; the
    // MicroAVS file goes with the run's own control deck.
    const Snapshot s = snapshotFrom(o.source);
    const std::string dir = o.target + "/";
    writeText(o, dir + "sites.srt", siteFileText(siteFileOf(s, 6, neighboursOf(o))));
    writeText(o, dir + "sites_v2.srt", siteFileText(siteFileOf(s, 2, neighboursOf(o))));
    writeText(o, dir + "xyz.dat", atomPositionText(atomPositionsOf(s)));
    writeText(o, dir + "positions.mgf", mgfText(mgfOf(s)));
  } else {
    return usage(("unknown kind " + o.kind).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage("wrong arguments");
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mdgen: %s\n", e.what());
    return 1;
  }
}
