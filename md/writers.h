// Writers of the MD programs' result files: snapshots (file07.dat type),
// control decks (file05.dat), principal-data histories (file09v.dat) and the
// Monte Carlo and MicroAVS position files, in every layout the readers of
// md/ accept. korb-rdf's --file08 export writes its snapshot and deck with
// them; the generator (tools/) and the tests make their files with them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korb::md {

// ------------------------------------------------------------- snapshot

struct SnapshotAtom {
  std::array<double, 3> xyz{};  // fractional coordinates
  char mark = ' ';              // any other character marks a defect
  std::array<double, 3> v{};
  std::array<double, 3> w{};
  int species = 1;
};

struct Snapshot {
  std::string title;  // up to 60 characters
  std::array<int, 2> khead{};
  int headerLayout = 1;               // record 2 as layout 1, 4 or 6
  std::string binflag = "    ";       // layouts 1 and 4 only
  std::vector<std::string> elements;  // symbols
  std::vector<int> counts;            // atoms per species, in atom order
  std::array<int, 9> nrecrd{};        // NRECRD(6) is set from `defects`
  std::array<double, 3> tset{};
  std::array<double, 3> pset{};
  double dtime = 2e-15;
  std::string tkey = "          ";  // "THERMOSTAT" adds the thermostat record
  std::array<double, 6> cell{};
  double dens = 0;
  std::string hkey = "          ";  // "H-TENSOR" adds the three H-tensor records
  std::array<double, 6> pvec{};
  std::array<double, 3> thermo{};
  std::array<std::array<double, 3>, 3> hmat{};
  bool longAtoms = false;  // 92-column atom lines instead of 82
  std::vector<SnapshotAtom> atoms;
  std::vector<std::array<int, 4>> defects;
};

std::string snapshotText(const Snapshot& s);

// ------------------------------------------------------------- control deck

struct DeckElement {
  int l = 1;  // slot number, 1..9
  char mark = ' ';
  std::string symbol;  // two characters
  double atoms = 0;
  std::array<double, 6> zwabcd{};
};

struct DeckPairCard {
  std::array<int, 4> i{};
  std::vector<double> values;              // four (MORSE kind) or six (BMH kind)
  std::vector<std::vector<double>> extra;  // continuation records (columns 31 on)
};

struct DeckCard {
  std::string word;  // ten characters at most
  std::vector<double> values;
};

struct Deck {
  std::vector<std::string> comments;  // lines before card 1
  std::string runKind = "MD..";
  std::string control = "START";
  std::string title;
  std::array<double, 5> steps{};  // card 3
  DeckCard timeStep{"", {}};      // card 4: time step (fs), atoms per formula, RCUTS, RCUTL
  DeckCard thermostat{"T SCALING", {}};
  DeckCard barostat{"P NO", {}};
  DeckCard volume{"V CONST.", {}};
  DeckCard model{"BUSING", {}};
  std::vector<DeckElement> elements;
  bool endElements = true;  // a blank card after fewer than nine elements
  std::vector<DeckPairCard> pairs;
  bool endPairs = true;        // a blank card after the pair cards
  std::vector<double> belono;  // the BELONO model's extra record of ten values
  std::vector<DeckCard> options;
  bool endOptions = true;  // a blank card after the options
};

std::string deckText(const Deck& d);

// ------------------------------------------------------------- history

inline constexpr int kHistoryValues = 44;
using HistoryRecord = std::array<double, kHistoryValues>;

// One record of five lines; `wide` chooses the 80/90-column layout.
void appendHistoryRecord(std::string& out, const HistoryRecord& v, bool wide);

// ------------------------------------------------------------- Monte Carlo

struct McSite {
  int id = 0;  // the number at the start of the record (two columns)
  std::array<double, 3> xyz{};
  int ncn = 0;                  // the three-column count
  std::vector<int> neighbours;  // MAXCN of its kind are written
};

// The site-definition file (___.srt) of any version 1..6: record 1 starts
// with "F3".."F6" for versions 3..6, "2" for version 2, anything else for 1.
struct SiteFile {
  int version = 6;
  std::string header;  // record 1 after the version mark
  std::string title;
  int count = 0;  // record 3, not used by the reader
  std::vector<int> nstot, first, last, maxcn;
  std::array<std::vector<double>, 3> spar;  // row 3 written in versions 5 and 6
  std::array<double, 3> box{};
  double gbthick = 0;         // written in versions 3 to 6
  std::vector<McSite> sites;  // in the order of the kinds' ranges
};

std::string siteFileText(const SiteFile& f);

// The atom-position file (xyz.dat).
struct AtomPositionFile {
  std::string title;
  int total = 0, npcol = 0;
  std::vector<std::string> elements;
  std::vector<int> counts, first, last;   // per species
  std::vector<int> nstot, sfirst, slast;  // per site kind
  std::array<double, 3> cell{};
  double extra = 0;  // record 5, not used by the reader
  std::vector<std::array<double, 3>> positions;
};

std::string atomPositionText(const AtomPositionFile& f);

// The MicroAVS position file (___.mgf): Cartesian positions in the box.
struct MgfFile {
  std::string title = "MicroAVS geometry";
  std::array<double, 3> box{};
  std::vector<std::array<double, 3>> positions;  // Cartesian, Å
  std::vector<int> kinds;                        // per atom, for its radius and colour
};

std::string mgfText(const MgfFile& f);

}  // namespace korb::md
