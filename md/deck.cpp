#include "md/deck.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "md/read_fault.h"

namespace korb::md {
namespace {

struct Layouts {
  rec::Layout title{"(A10,15A4)"};    // cards 1 and 2
  rec::Layout steps{"(A10,6F10.2)"};  // card 3
  rec::Layout card{"(A10,6F10.5)"};   // cards 4 to 8 and the option cards
  rec::Layout element{"(I1,A1,A2,F6.0,6F10.0)"};
  rec::Layout elementEcho{"(I1,1X,A4,1X,I6,6F10.6)"};
  rec::Layout pairHead{"(3I2,I2)"};
  rec::Layout pair4{"(3I2,I2,2X,5F10.0)"};
  rec::Layout pair6{"(3I2,I2,2X,6F10.0)"};
  rec::Layout pairExtra{"(30X,2F10.0)"};
  rec::Layout belono{"(10F5.0)"};
};

const Layouts& layouts() {
  static const Layouts l;
  return l;
}

// Card words are compared as 10-character fields, trailing blanks included.
bool isWord(const std::string& word, std::initializer_list<const char*> list) {
  for (const char* w : list)
    if (word == fixedText(w, 10)) return true;
  return false;
}

const std::string kBlank10(10, ' ');

// The largest deck file read: a deck is some tens of cards, and a file may
// hold a few decks and comment lines before them. A larger file is not a
// deck; reading it whole would only fill memory.
constexpr std::size_t kMaxDeckBytes = std::size_t{1} << 20;

// The smallest cell length a volume card may set (Å), as for a snapshot.
constexpr double kSmallestCell = 0.01;

std::string shownNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Integer part of a card value; values beyond the integer range saturate
// (a card can hold 1E30 where a count is expected).
int intPart(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT_MAX;
  if (x <= -2147483648.0) return INT_MIN;
  return static_cast<int>(x);
}

int elementMark(char c) {
  switch (c) {
    case '-':
      return -1;
    case '*':
      return -999;
    case '=':
      return 1;
    case '/':
      return 2;
    default:
      return 0;
  }
}

class DeckRead {
 public:
  DeckRead(DeckEcho echo, DeckReader& s, RunRecord& r, const std::string& name, Console& con)
      : echo_(echo == DeckEcho::Echo), s_(s), r_(r), name_(name), con_(con) {}

  DeckResult run() {
    for (int k = 1; k <= NKWORD; ++k) r_.KWORD(k) = kBlank10;
    if (echo_) con_.write("Reading [" + shownName(name_, 16) + "]");
    if (!s_.file.isOpen()) {
      std::string why;
      if (!s_.file.open(name_, &why, kMaxDeckBytes)) throw ReadFault::told(name_, {" " + why}, why);
    }
    try {
      if (!runKind()) return DeckResult::EndOfFile;
      const DeckResult r = control();
      if (r != DeckResult::Read) return r;
      clearElements();
      stepSettings();
      timeStep();
      thermostat();
      barostat();
      volume();
      model();
      elements();
      neutrality();
      speciesCount();
      pairCards();
      startStep();
      options();
      r_.DECKTITLE = s_.titleCopy;
      return DeckResult::Read;
    } catch (const ReadFault&) {
      s_.file.close();  // a later call starts afresh
      throw;
    }
  }

 private:
  // ------------------------------------------------------------ card input

  bool next(std::string_view& c) { return s_.file.next(c); }

  // A card that must be there: its absence means the deck was cut short.
  std::string_view need(const char* what) {
    std::string_view c;
    if (!next(c))
      throw ReadFault::at(
          s_.file.name(), s_.file.recordNumber() + 1,
          std::string("the file ends before the option cards (") + what + " expected)");
    return c;
  }

  // Reads a card. `used` is how many of its targets the programs use: a
  // card that ends the file without a line end must reach the end of the
  // last of them, or it was cut off with the file.
  void parse(std::string_view c, const rec::Layout& layout, std::initializer_list<rec::In> targets,
             const char* what, std::size_t used = 0) {
    try {
      rec::read(c, layout, targets);
    } catch (const rec::Error& e) {
      refuse(c, std::string(what) + " does not fit its layout " + layout.text() + ": " + e.what());
    }
    if (used > 0) refuseCutShort(s_.file, c, layout, used, what);
  }

  [[noreturn]] void refuse(std::string_view c, const std::string& why) {
    throw ReadFault::at(s_.file.name(), s_.file.recordNumber(), why, std::string(c));
  }

  // A finding the read goes on after: said where the card stands.
  void warn(std::string_view c, const std::string& why) {
    report(con_, ReadFault::at(s_.file.name(), s_.file.recordNumber(), why, std::string(c)));
  }

  void echo(const rec::Layout& layout, std::initializer_list<rec::Out> values) {
    // Card texts are the file's: control characters in them are shown
    // as escapes, not sent to the terminal.
    if (echo_) con_.write(rec::shownText(rec::format(layout, values), std::string::npos));
  }

  // ------------------------------------------------------------ the cards

  // Card 1: lines before the first "MD.." or "XD.." card are comments.
  // KWORD(1) is only set by a run-kind card, so after the end of the file
  // every word is blank.
  bool runKind() {
    std::string word = kBlank10;
    for (;;) {
      std::string_view c;
      if (!next(c)) return false;
      parse(c, layouts().title, {rec::in(word)}, "card 1");
      if (echo_) con_.write(rec::shownText(word, std::string::npos));
      const std::string head = word.substr(0, 4);
      if (head == "MD.." || head == "md.." || head == "MDX." || head == "mdx.") {
        r_.KWORD(1) = "MD........";
        r_.KWORD(17) = "AMORPHOUS ";
        return true;
      }
      if (head == "XD.." || head == "xd..") {
        r_.KWORD(1) = "XD........";
        r_.KWORD(17) = "CRYSTAL   ";
        return true;
      }
    }
  }

  // Card 2: control word and title. A blank, STOP or END word ends the
  // list of decks.
  DeckResult control() {
    std::string_view c;
    if (!next(c)) return DeckResult::EndOfFile;
    std::array<std::string, 15> t;
    t.fill(std::string(4, ' '));
    std::string& word = r_.KWORD(2);
    parse(c, layouts().title, {rec::in(word), rec::in(t.data(), t.size())}, "card 2");
    r_.DECKTITLE.clear();
    for (const auto& part : t) r_.DECKTITLE += part;
    echo(layouts().title, {word, std::span<const std::string>(t)});
    if (isWord(word, {"", "STOP", "stop", "END"})) {
      r_.DECKTITLE = s_.titleCopy;
      return DeckResult::EndCard;
    }
    s_.titleCopy = r_.DECKTITLE;
    if (isWord(word, {"CONT.", "cont.", "CONTIMUE", "continue"})) word = "CONTINUE  ";
    return DeckResult::Read;
  }

  void clearElements() {
    for (int l = 1; l <= LEM; ++l) {
      r_.CHARGE(l) = r_.WEIGHT(l) = 0;
      r_.POTA(l) = r_.POTB(l) = r_.POTC(l) = r_.POTD(l) = 0;
      r_.ELMARK(l) = 0;
      r_.ELMT(l) = "    ";
    }
    for (int l = 1; l <= LEL; ++l) r_.NION(l) = 0;
    r_.NION9 = 0;
    r_.NSPEC = 0;
  }

  // Card 3: total steps and output intervals.
  void stepSettings() {
    const std::string_view c = need("card 3, the step settings,");
    std::array<float, 5> s{};
    parse(c, layouts().steps, {rec::in(r_.KWORD(3)), rec::in(s.data(), 5)}, "card 3", 6);
    echo(layouts().steps, {r_.KWORD(3), std::span<const float>(s)});
    std::array<int, 5> n{};
    for (int k = 0; k < 5; ++k) n[k] = intPart(s[k]);
    const int m = std::min(n[0], n[1]);
    r_.IRECRD(1) = n[0];
    // A zero interval would divide by zero; the total then serves as the
    // sampling interval, as for any total it does not divide.
    r_.IRECRD(2) = (m != 0 && static_cast<long long>(n[0]) % m == 0) ? m : n[0];
    r_.IRECRD(3) = n[2] >= 1 ? std::min(m, n[2]) : std::min(r_.IRECRD(2), 50);
    r_.IRECRD(4) = n[3];
    r_.IRECRD(5) = n[4] < 1 ? 5 : n[4];
  }

  // Card 4: time step (fs) and cut-off radii.
  void timeStep() {
    const std::string_view c = need("card 4, the time step,");
    float perFormula = 0;
    parse(c, layouts().card,
          {rec::in(r_.KWORD(4)), rec::in(step_), rec::in(perFormula), rec::in(r_.RCUTS),
           rec::in(r_.RCUTL)},
          "card 4", 5);
    echo(layouts().card, {r_.KWORD(4), step_, perFormula, r_.RCUTS, r_.RCUTL});
    r_.FORMULA = perFormula;
  }

  void thermostat() {
    const std::string_view c = need("card 5, the thermostat,");
    std::string word = kBlank10;
    std::array<float, 3> t{};
    double t4 = 0;
    parse(c, layouts().card, {rec::in(word), rec::in(t.data(), 3), rec::in(t4)}, "card 5", 3);
    echo(layouts().card, {word, t[0], t[1], t[2], t4});
    std::string& mode = r_.KWORD(5);
    if (isWord(word, {"T", "T NO", "T NO-CNTL", "T NO-SCALE"}))
      mode = "T NO-CNTL ";
    else if (isWord(word, {"T SCALING", "T scaling"}))
      mode = "T SCALING ";
    else if (isWord(word, {"T SCALE-A"}))
      mode = "T SCALE-A ";
    else if (isWord(word, {"T NOSE", "T Nose"}))
      mode = "T NOSE    ";
    else if (isWord(word, {"T GRAD", "T grad"}))
      mode = "T GRAD    ";
    r_.TSET(3) = t[0];
    r_.TSET(2) = t[1];
  }

  void barostat() {
    const std::string_view c = need("card 6, the barostat,");
    std::string word = kBlank10;
    parse(c, layouts().card, {rec::in(word), rec::in(r_.PSET.at(1), 6)}, "card 6", 7);
    echo(layouts().card, {word, std::span<const double>(r_.PSET.at(1), 6)});
    std::string& mode = r_.KWORD(6);
    if (isWord(word, {"P", "P NO", "P NO-CNTL"}))
      mode = "P NO-CNTL ";
    else if (isWord(word, {"P SCALING", "P scaling"}))
      mode = "P SCALING ";
    else if (isWord(word, {"P ANDERSEN", "P Andersen"}))
      mode = "P ANDERSEN";
    else if (isWord(word, {"P ANDERS-C"}))
      mode = "P ANDERS-C";
  }

  // Card 7: volume control; two of its words also change the box.
  void volume() {
    const std::string_view c = need("card 7, the volume control,");
    std::string word = kBlank10;
    std::array<double, 6> v{};
    parse(c, layouts().card, {rec::in(word), rec::in(v.data(), 6)}, "card 7");
    std::string& mode = r_.KWORD(7);
    if (word == kBlank10) {
      mode = "V FREE    ";
    } else if (isWord(word, {"V CONST.", "V const.", "V CONSTANT", "V constant", "V CONTROL"})) {
      mode = "V CONST.  ";
    } else if (isWord(word, {"D CONST.", "D CONTROL"})) {
      mode = "D CONST.  ";
    } else if (isWord(word, {"V CHANGE", "V change"})) {
      mode = "V CHANGE  ";
    } else if (isWord(word, {"V CELL", "V cell"})) {
      refuseCutShort(s_.file, c, layouts().card, 4, "card 7");
      // A cell with no volume gives tables of nothing: refused as a
      // snapshot's is.
      for (int k = 1; k <= 3; ++k)
        if (!(std::isfinite(v[k - 1]) && v[k - 1] >= kSmallestCell))
          refuse(c, std::string("card 7: the cell length ") + "abc"[k - 1] + " = " +
                        shownNumber(v[k - 1]) +
                        " is not a usable length (at least 0.01 is needed)");
      mode = "V CELL    ";
      for (int k = 1; k <= 3; ++k) r_.CELL(k) = v[k - 1];
    } else if (isWord(word, {"V DENSITY", "V density"})) {
      refuseCutShort(s_.file, c, layouts().card, 2, "card 7");
      mode = "V DENSITY ";
      scaleToDensity(v[0], c);
    }
  }

  // The box keeps its shape and takes the card's density: edges scale by
  // (old density / new density)^(1/3), the exponent in single precision as
  // the MD programs compute it.
  void scaleToDensity(double target, std::string_view c) {
    // Without a snapshot read before, the density of the box is not known
    // (0): scaling from it would shrink the box to nothing.
    if (r_.DENS == 0) {
      warn(c,
           "V DENSITY needs the density of a snapshot read before, and none is known; "
           "the cell is left as it was");
      return;
    }
    const double ratio = target != 0 ? r_.DENS / target : -1;
    if (!(ratio >= 0) || !std::isfinite(ratio)) {
      warn(c, "V DENSITY cannot scale the cell from density " + rec::fmtF(r_.DENS, 10, 6) + " to" +
                  rec::fmtF(target, 10, 6) + "; the cell is left as it was");
      return;
    }
    const double f = std::pow(ratio, static_cast<double>(0.33333334f));
    for (int k = 1; k <= 3; ++k)
      if (!(std::isfinite(r_.CELL(k) * f) && r_.CELL(k) * f >= kSmallestCell)) {
        warn(c, "V DENSITY " + shownNumber(target) + " would make the cell length " + "abc"[k - 1] +
                    " " + shownNumber(r_.CELL(k) * f) +
                    " (at least 0.01 is needed); the cell is left as it was");
        return;
      }
    for (int k = 1; k <= 3; ++k) r_.CELL(k) *= f;
  }

  void model() {
    const std::string_view c = need("card 8, the potential model,");
    std::array<double, 4> p{};
    parse(c, layouts().card, {rec::in(r_.KWORD(8)), rec::in(p.data(), 4)}, "card 8");
    echo(layouts().card, {r_.KWORD(8), p[0], p[1]});
    if (!isWord(r_.KWORD(8), {"", "BUSING", "MORSE", "MORSEQ", "MORSE-AT", "BMH-EXP", "BMH-EXP*",
                              "BMH-EXPQ", "BELONO", "TOSIFUMI", "WOODCOCK", "PAULING", "STSUNE",
                              "L-J", "PAIR-P", "METAL", "BMH-PairP", "YS-TYPE", "Y-TYPE"})) {
      const std::string m = rec::writeFree(
          {"Interatomic potential model ", rec::shownText(r_.KWORD(8)), " is not recognized"});
      ReadFault f = ReadFault::told(s_.file.name(), {m}, m);
      f.endsRun = true;  // as the MD programs ended their run
      throw f;
    }
  }

  // Slot L of the element table's atom counts (slot 9 lies beyond NION).
  int& count(int l) { return l <= LEL ? r_.NION(l) : r_.NION9; }

  void elements() {
    if (echo_)
      con_.write("L/elmt/  nion   z     |    w    |    a    |    b    |    c    |    d    |");
    r_.NION(0) = 0;
    long long total = 0;
    anion_ = cation_ = 0;
    int cards = 0;
    for (int e = 1; e <= LEM - 1; ++e) {
      std::string_view c;
      if (!next(c)) break;
      int l = 0;
      std::string mark(1, ' '), symbol(2, ' ');
      double atoms = 0;
      std::array<double, 6> v{};
      parse(c, layouts().element,
            {rec::in(l), rec::in(mark), rec::in(symbol), rec::in(atoms), rec::in(v.data(), 6)},
            "an element card");
      if (l <= 0 || symbol == "  ") break;
      refuseCutShort(s_.file, c, layouts().element, 10, "element card " + std::to_string(l));
      // The count sizes the atom tables and every sum of atoms: a count
      // they cannot hold is refused here, where the card is known, and not
      // saturated into a total that overflows later.
      if (!(atoms >= 0 && atoms <= LNI))
        refuse(c, "element card " + std::to_string(l) + " (" + std::string(trim(symbol)) +
                      ") gives " + shownNumber(atoms) + " atoms; a count must be 0 to " +
                      std::to_string(LNI) + " (LNI)");
      const int n = intPart(atoms);
      if (total + n > LNI)
        refuse(c, "element card " + std::to_string(l) + " (" + std::string(trim(symbol)) +
                      ") brings the atoms to " + std::to_string(total + n) + "; the tables hold " +
                      std::to_string(LNI) + " (LNI)");
      ++cards;
      r_.ELMT(l) = symbol + "  ";
      count(l) = n;
      r_.CHARGE(l) = v[0];
      r_.WEIGHT(l) = v[1];
      r_.POTA(l) = v[2];
      r_.POTB(l) = v[3];
      r_.POTC(l) = v[4];
      r_.POTD(l) = v[5];
      r_.ELMARK(l) = elementMark(mark[0]);
      total += n;
      // The sums are single precision in the MD programs; the warning
      // below depends on it.
      float& sum = v[0] < 0 ? anion_ : cation_;
      sum = static_cast<float>(static_cast<double>(sum) + n * v[0]);
      echo(layouts().elementEcho, {l, r_.ELMT(l), n, std::span<const double>(v)});
    }
    r_.NION(0) = static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
    r_.NSPEC = cards;
  }

  void neutrality() {
    if (cation_ == std::fabs(anion_)) return;
    const std::string stars(44, '*');
    const std::string dashes = "** - - - - - - - - - - - - - - - - - - - -**";
    con_.write(stars);
    con_.write("** Warning! Charge neutrality is borken!  **");
    con_.write("**  Tot. charge of anion: " + rec::fmtF(anion_, 15, 8) + " **");
    con_.write("**                cation: " + rec::fmtF(cation_, 15, 8) + " **");
    con_.write(dashes);
    con_.write("** Element    NION  Z(charge)             **");
    con_.write(dashes);
    for (int k = 1; k <= r_.NSPEC; ++k)
      con_.write("**  " + rec::fmtI(k, 2) + " " + r_.ELMT(k) + rec::fmtI(count(k), 7) + "  " +
                 rec::fmtF(r_.CHARGE(k), 12, 9) + "          **");
    con_.write(stars);
    con_.write("");
  }

  // A deck may skip element numbers (cards 1 and 3 only): the species
  // count reaches the highest slot with atoms.
  void speciesCount() {
    for (int s = r_.NSPEC + 1; s <= LEL; ++s)
      if (r_.NION(s) > 0) r_.NSPEC = s;
    r_.NPCOL = r_.NSPEC * (r_.NSPEC + 1) / 2;
  }

  // Pair-potential cards. Their values serve the MD programs only; they are
  // read so that the option cards after them are found.
  void pairCards() {
    const std::string& m = r_.KWORD(8);
    const bool morse = isWord(m, {"MORSE", "MORSE-AT", "BELONO", "BMH-PairP"});
    const bool bmh = isWord(m, {"BMH-EXP", "BMH-EXP*", "Y-TYPE", "YS-TYPE"});
    if (!morse && !bmh) return;
    const rec::Layout& layout = morse ? layouts().pair4 : layouts().pair6;
    const std::size_t nv = morse ? 4 : 6;
    for (;;) {
      const std::string_view c = need("a pair card or the card ending them");
      std::array<int, 4> i{};
      parse(c, layouts().pairHead, {rec::in(i.data(), 4)}, "a pair card", 4);
      for (int k = 0; k < 3; ++k)
        if (i[k] != 0 && i[k] % 10 == 0) i[k] /= 10;
      if (i[0] < 1 || i[0] > r_.NSPEC || i[1] < 1 || i[1] > r_.NSPEC) break;
      std::array<int, 4> raw{};
      std::array<double, 6> v{};
      parse(c, layout, {rec::in(raw.data(), 4), rec::in(v.data(), nv)}, "a pair card");
      echo(layout, {std::span<const int>(i), std::span<const double>(v.data(), nv)});
      if (i[2] != 0 && i[2] != i[0]) {
        extra(2);
      } else if (bmh && i[2] == 0 && v[5] > 0) {
        extra(2);
        extra(1);
      }
    }
    if (isWord(m, {"BELONO"})) {
      const std::string_view c = need("the BELONO parameter card");
      std::array<double, 10> v{};
      parse(c, layouts().belono, {rec::in(v.data(), 10)}, "the BELONO parameter card");
    }
  }

  void extra(std::size_t values) {
    const std::string_view c = need("a continuation record of a pair card");
    std::array<double, 2> v{};
    parse(c, layouts().pairExtra, {rec::in(v.data(), values)},
          "a continuation record of a pair card");
  }

  void startStep() {
    if (r_.KWORD(2) != "START     ") return;
    if (step_ > 0.0001f) r_.dtime = static_cast<double>(step_) * 1e-15;
    if (r_.dtime < 1e-18) r_.dtime = 2e-15;
  }

  // Option cards up to a blank keyword; the end of the file ends them too.
  void options() {
    for (;;) {
      std::string_view c;
      if (!next(c)) return;
      std::string key = kBlank10;
      std::array<float, 5> x{};
      parse(c, layouts().card, {rec::in(key), rec::in(x.data(), 5)}, "an option card");
      if (key == kBlank10) return;
      if (isWord(key, {"ELEC.FIELD", "ELEC.F."}))
        refuseCutShort(s_.file, c, layouts().card, 6, "the option card " + std::string(trim(key)));
      echo(layouts().card, {key, std::span<const float>(x)});
      option(key, x);
    }
  }

  void option(const std::string& key, const std::array<float, 5>& x) {
    struct Entry {
      const char* key;
      int k;
      const char* word;
    };
    static const Entry table[] = {
        {"STRUCTURE", 9, "STRUCTURE "},   {"NETWORK", 10, "NETWORK   "},
        {"VELOCITY", 11, "VELOCITY  "},   {"POSITION", 11, "POSITION  "},
        {"QUANTUM", 12, "QUANTUM   "},    {"PCF", 13, "PCF       "},
        {"RDF", 13, "PCF       "},        {"DIPOLE", 14, "DIPOLE    "},
        {"CENTER", 15, "CENTER    "},     {"CENTRE", 15, "CENTER    "},
        {"NO(MV=0)", 16, "NO(MV=0)  "},   {"CRYSTAL", 17, "CRYSTAL   "},
        {"BINARY", 18, "BINARY    "},     {"NLARGE", 19, "NLARGE    "},
        {"THERMCNDCT", 41, "THERMCNDCT"}, {"thermcndct", 41, "THERMCNDCT"},
    };
    for (const Entry& e : table)
      if (isWord(key, {e.key})) {
        r_.KWORD(e.k) = e.word;
        return;
      }
    if (isWord(key, {"ELEC.FIELD", "ELEC.F."})) {
      r_.KWORD(20) = "ELEC.FIELD";
      for (int k = 1; k <= 3; ++k) r_.EFIELD(k) = x[k];
      r_.EFTIME = x[4];
    }
  }

  bool echo_;
  DeckReader& s_;
  RunRecord& r_;
  const std::string& name_;
  Console& con_;
  float step_ = 0;  // card 4's time step in fs
  float anion_ = 0, cation_ = 0;
};

}  // namespace

DeckResult readDeck(DeckEcho echo, DeckReader& state, RunRecord& r, const std::string& name,
                    Console& con) {
  return DeckRead(echo, state, r, name, con).run();
}

}  // namespace korb::md
