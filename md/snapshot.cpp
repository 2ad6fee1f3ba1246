#include "md/snapshot.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/team.h"
#include "base/text.h"
#include "md/read_fault.h"
#include "records/numbers.h"
#include "records/plain_fields.h"
#include "records/plain_row.h"
#include "records/records.h"

namespace korb::md {
namespace {

struct Layouts {
  rec::Layout title{"(15A4,2I5)"};
  rec::Layout header6{"(I7,I3,9I10)"};
  rec::Layout header4{"(I7,I3,3I10,5I5,I10,A4)"};
  rec::Layout header1{"(I7,I3,3I10,6I5,2X,A4)"};
  rec::Layout symbols{"(10(2X,A4))"};
  rec::Layout counts{"(10I6)"};
  rec::Layout settings{"(F10.2,F10.4,F10.2,3F10.5)"};
  rec::Layout timeCell{"(E10.3,A10,6F10.6)"};
  rec::Layout densPress{"(F10.6,A10,6F10.6)"};
  rec::Layout triple{"(10X,3F20.10)"};
  rec::Layout atomShort{"(3F9.7,A1,3F8.6,1X,3F9.6)"};
  rec::Layout atomLong{"(3F10.8,A1,3F9.7,1X,3F10.6,1X,I2)"};
  rec::Layout defects{"(3(I10,I5,I4,1X,I6))"};
};

const Layouts& layouts() {
  static const Layouts l;
  return l;
}

// Atom-line lengths (position of the last non-blank column) of the two
// layouts. The short lines carry two unread columns after column 80.
constexpr std::size_t kShortLine = 82;
constexpr std::size_t kAtomColumns = 80;  // what the short layout reads
constexpr std::size_t kLongLine = 92;

// Atom lines a thread takes at a time when two read them (atomsTogether).
constexpr int kAheadBlock = 256;

// The fixed-point columns of an atom line. Short: 3F9.7 A1 3F8.6 1X 3F9.6;
// long: 3F10.8 A1 3F9.7 1X 3F10.6 1X I2 (the species number checked only).
struct AtomColumns {
  int w1, d1, w2, d2, w3;              // the three triples' widths and decimals (the third's: 6)
  int mark() const { return 3 * w1; }  // the A1 column
  int second() const { return 3 * w1 + 1; }
  int third() const { return second() + 3 * w2 + 1; }
  // The first eight fields (the position, the velocity and two of the
  // third triple), for reading them at once where the processor can.
  rec::PlainRowShape firstEight() const {
    using F = rec::PlainRowShape::Field;
    return rec::PlainRowShape({F{0, w1, d1}, F{w1, w1, d1}, F{2 * w1, w1, d1}, F{second(), w2, d2},
                               F{second() + w2, w2, d2}, F{second() + 2 * w2, w2, d2},
                               F{third(), w3, 6}, F{third() + w3, w3, 6}});
  }
};
constexpr AtomColumns kShortColumns{9, 7, 8, 6, 9}, kLongColumns{10, 8, 9, 7, 10};

const rec::PlainRowShape& atomRow(bool isLong) {
  static const rec::PlainRowShape shortRow = kShortColumns.firstEight();
  static const rec::PlainRowShape longRow = kLongColumns.firstEight();
  return isLong ? longRow : shortRow;
}

// The most a snapshot can hold: its header, LNI atom lines of the long
// layout and the defect list, with room to spare. A larger file is not a
// snapshot; reading it whole would only fill memory.
constexpr std::size_t kMaxBytes = 64u << 20;

class SnapshotRead {
 public:
  SnapshotRead(SnapshotPart part, RunRecord& r, const std::string& name, Console& con)
      : part_(part), r_(r), name_(name), con_(con) {}

  void run() {
    // A large snapshot's atom lines are read by two threads: the helper is
    // started now, so that it is there when they begin.
    if (part_ == SnapshotPart::Whole) team::prepare(2);
    if (part_ == SnapshotPart::HeaderOnly) con_.write("Reading [" + shownName(name_, 14) + "]");
    std::string why;
    // Read once, front to back: block by block, not whole (its atom lines
    // are parsed straight into the run record).
    if (!f_.open(name_, &why, kMaxBytes, rec::InFile::Reading::Streamed)) {
      // A mistyped name ends the command, not the session: every window
      // and table of the earlier analyses stays.
      throw ReadFault::told(name_, {" --- reading error ---", " " + why}, why);
    }
    const int iform = header();
    atomLayout_ = chooseAtomLayout();
    longAtoms_ = atomLayout_ == &layouts().atomLong;
    if (part_ == SnapshotPart::Whole) {
      atoms();
      defects();
      con_.write("Format (iform7) = " + rec::fmtI(iform, 3));
      con_.write("");
      con_.write("");
    }
  }

 private:
  // The next header record; the end of the file here means the file is
  // not a snapshot (or was cut inside its header).
  std::string_view record(const char* what) {
    std::string_view line;
    if (!f_.next(line))
      throw ReadFault::at(name_, f_.recordNumber() + 1,
                          std::string("the file ends before ") + what);
    return line;
  }

  void parse(std::string_view line, const rec::Layout& layout,
             std::initializer_list<rec::In> targets, const char* what) {
    try {
      rec::read(line, layout, targets);
    } catch (const rec::Error& e) {
      fault(line, std::string("cannot read ") + what + " " + layout.text() + ": " + e.what());
    }
  }

  [[noreturn]] void fault(std::string_view line, const std::string& why) {
    throw ReadFault::at(name_, f_.recordNumber(), why, std::string(line));
  }

  // A file larger than the tables: the MD programs ended the run here.
  [[noreturn]] void endRun(std::vector<std::string> records, const std::string& why) {
    ReadFault f = ReadFault::told(name_, std::move(records), why);
    f.endsRun = true;
    throw f;
  }

  // Records 1 to 9 and the optional thermostat and H-tensor records.
  // Returns the layout code of record 2 ("iform7").
  int header() {
    const Layouts& L = layouts();
    std::array<std::string, 15> title;
    title.fill(std::string(4, ' '));
    parse(record("the title record"), L.title,
          {rec::in(title.data(), 15), rec::in(r_.KHEAD.at(1), 2)}, "the title record");
    r_.TITLE.clear();
    for (const auto& t : title) r_.TITLE += t;

    // Record 2 has three layouts; its length and column 75 tell them apart.
    const std::string_view counts = record("the record of atom and species counts");
    const std::string text = fixedText(counts, 100);
    int iform = 6;
    if (trimmedLength(text) != 100) {
      const auto code = static_cast<unsigned char>(text[74]);
      con_.write(" ia = " + rec::fmtI(code, 3));
      iform = (code >= '0' && code <= '9') ? 4 : 1;
    }
    r_.BINFLAG.assign(4, ' ');
    const char* what = "the record of atom and species counts";
    if (iform == 6)
      parse(counts, L.header6,
            {rec::in(r_.NION(0)), rec::in(r_.NSPEC), rec::in(r_.NRECRD.at(1), 9)}, what);
    else
      parse(counts, iform == 4 ? L.header4 : L.header1,
            {rec::in(r_.NION(0)), rec::in(r_.NSPEC), rec::in(r_.NRECRD.at(1), 9),
             rec::in(r_.BINFLAG)},
            what);

    if (r_.NION(0) > LNI) {
      const std::string m = "Error!! Number of atoms :" + rec::fmtI(r_.NION(0), 7) +
                            " is greater than LNI:" + rec::fmtI(LNI, 7);
      endRun({m}, m);
    }
    if (r_.NSPEC > LEL) {
      const std::string m = "Error!! Number of ion species :" + rec::fmtI(r_.NSPEC, 3) +
                            " is larger than " + rec::fmtI(LEL, 3);
      endRun({m}, m);
    }

    // Counts that cannot describe a snapshot: refused here, before a
    // negative count reuses the atoms of the previous data set.
    if (r_.NION(0) <= 0)
      fault(counts, "the snapshot announces " + std::to_string(r_.NION(0)) +
                        " atoms; it must hold at least one");
    if (r_.NSPEC <= 0)
      fault(counts, "the snapshot announces " + std::to_string(r_.NSPEC) +
                        " species; it must hold at least one");

    r_.KWORD(18) = r_.BINFLAG == "BIN " ? "BINARY    " : std::string(10, ' ');
    const int n = std::max(r_.NSPEC, 0);
    for (int k = 1; k <= n; ++k) r_.ELMT(k).assign(4, ' ');
    parse(record("the element symbols"), L.symbols, {rec::in(r_.ELMT.at(1), n)},
          "the element symbols");
    const std::string_view countLine = record("the atom counts");
    parse(countLine, L.counts, {rec::in(r_.NION.at(1), n)}, "the atom counts");
    // A species' count enters the densities of the evaluation: one that no
    // snapshot of NION(0) atoms can have is refused where it is read.
    for (int k = 1; k <= n; ++k)
      if (r_.NION(k) < 0 || r_.NION(k) > r_.NION(0))
        fault(countLine, "species " + std::to_string(k) + " has " + std::to_string(r_.NION(k)) +
                             " atoms; a count is 0 to the " + std::to_string(r_.NION(0)) +
                             " atoms of the snapshot");
    std::array<int, LEL> span{};
    for (int row = 1; row <= 2; ++row) {
      const char* spanWhat = row == 1 ? "the first atom numbers" : "the last atom numbers";
      const std::string_view line = record(spanWhat);
      parse(line, L.counts, {rec::in(span.data(), n)}, spanWhat);
      for (int k = 1; k <= n; ++k) r_.ISPAN(row, k) = span[k - 1];
      if (row == 2) checkRanges(line);
    }
    parse(record("the temperature and pressure settings"), L.settings,
          {rec::in(r_.TSET.at(1), 3), rec::in(r_.PSET.at(1), 3)},
          "the temperature and pressure settings");
    r_.TKEY().assign(10, ' ');
    const std::string_view cellLine = record("the time step and cell");
    parse(cellLine, L.timeCell, {rec::in(r_.dtime), rec::in(r_.TKEY()), rec::in(r_.CELL.at(1), 6)},
          "the time step and cell");
    checkCell(cellLine);
    r_.HKEY().assign(10, ' ');
    parse(record("the density and pressure tensor"), L.densPress,
          {rec::in(r_.DENS), rec::in(r_.HKEY()), rec::in(r_.PVEC.at(1), 6)},
          "the density and pressure tensor");
    if (r_.TKEY() == "THERMOSTAT")
      parse(record("the thermostat record"), L.triple, {rec::in(r_.THERMO.at(1), 2)},
            "the thermostat record");
    if (r_.HKEY() == "H-TENSOR  ") {
      for (int row = 1; row <= 3; ++row) {
        std::array<double, 3> h{};
        parse(record("an H-tensor record"), L.triple, {rec::in(h.data(), 3)}, "an H-tensor record");
        for (int c = 1; c <= 3; ++c) r_.HMAT(row, c) = h[c - 1];
      }
    }
    return iform;
  }

  // The species' atom ranges follow each other inside 1..NION(0): a range
  // beyond the atoms read would count atoms that are not in the file.
  void checkRanges(std::string_view line) {
    int next = 1;
    for (int k = 1; k <= r_.NSPEC; ++k) {
      const int first = r_.ISPAN(1, k), last = r_.ISPAN(2, k);
      if (first != next || last < first - 1 || last > r_.NION(0))
        fault(line, "the atoms of species " + std::to_string(k) + " (" + std::to_string(first) +
                        ".." + std::to_string(last) + ") do not follow on from atom " +
                        std::to_string(next - 1) + " inside the " + std::to_string(r_.NION(0)) +
                        " atoms of the snapshot");
      next = last + 1;
    }
  }

  // A cell with no volume, or one not a number, gives tables of nothing
  // but zeros or NaN; say which length is wrong instead.
  void checkCell(std::string_view line) {
    static const char* const names[6] = {"a", "b", "c", "cos(alpha)", "cos(beta)", "cos(gamma)"};
    for (int k = 1; k <= 6; ++k) {
      const double v = r_.CELL(k);
      const bool length = k <= 3;
      if (std::isfinite(v) && (!length || v >= kSmallestCell)) continue;
      char shown[32];
      std::snprintf(shown, sizeof shown, "%g", v);
      fault(
          line,
          std::string("the cell ") + (length ? "length " : "") + names[k - 1] + " = " + shown +
              (length ? " is not a usable length (at least 0.01 is needed)" : " is not a number"));
    }
  }

  // The first atom line decides between the two atom layouts by its
  // length; it is kept and read again as atom 1.
  const rec::Layout* chooseAtomLayout() {
    if (!f_.next(first_))
      throw ReadFault::at(name_, f_.recordNumber() + 1, "the file ends before the first atom line");
    const std::size_t len = trimmedLength(first_.substr(0, kLongLine));
    if (len == kShortLine) return &layouts().atomShort;
    if (len == kLongLine) return &layouts().atomLong;
    endRun({" File07 format error", " (position,velocity line)"},
           "File07 format error (position,velocity line): " + name_ + ", line " +
               std::to_string(f_.recordNumber()) + " has " + std::to_string(len) +
               " columns, not 82 or 92");
  }

  void atoms() {
    r_.NDEFECT = 0;
    // Every atom's three triples are written now: their pages mapped at once.
    r_.atomPages.willWrite(static_cast<std::size_t>(r_.NION(0)) * 3 * sizeof(double));
    std::string mark(1, ' ');
    int species = 0;  // the long layout's species number is read, not kept
    const int n = r_.NION(0);
    int i = n >= 4 * kAheadBlock && !f_.lastUnterminated() ? atomsTogether(mark, species) : 1;
    for (; i <= n; ++i) atom(i, mark, species);
    if (r_.NDEFECT > 0) {
      std::string m(" ");
      m += rec::fmtI(r_.NDEFECT, 6);
      m += " defects were detected";
      con_.write(m);
    }
  }

  // Atom line i taken (the first was taken already: first_) and read.
  void atom(int i, std::string& mark, int& species) {
    std::string_view line = first_;
    if (i > 1 && !f_.next(line)) {
      throw ReadFault::at(name_, 0,
                          "the file ends after " + std::to_string(i - 1) + " of the " +
                              std::to_string(r_.NION(0)) + " atom lines its header announces");
    }
    if (!plainAtom(line, longAtoms_, i, mark)) readAtom(line, i, mark, species);
    for (int c = 1; c <= 3; ++c)
      if (!std::isfinite(r_.XYZ(c, i)))
        fault(line, "atom " + std::to_string(i) + " has a position that is not a number");
    // A file cut short ends inside its last line: blanks would read as
    // zeros and put the atom at the origin.
    if (i == r_.NION(0) && f_.lastUnterminated() &&
        line.size() < (longAtoms_ ? kLongLine : kAtomColumns))
      fault(line, "the last atom line is cut short (" + std::to_string(line.size()) +
                      " columns, no line end): the file looks truncated");
    if (defect(i, mark)) ++r_.NDEFECT;
  }

  // A marked atom is a defect: its velocity is not kept.
  bool defect(int i, const std::string& mark) {
    if (mark[0] == ' ') return false;
    for (int c = 1; c <= 3; ++c) r_.VXYZ(c, i) = 0.0;
    return true;
  }

  // The atom lines of a large snapshot, read by two threads: this one takes
  // them from the front, line by line as above, while a helper reads blocks
  // from the back (readAt), where every line is where the first line's
  // length puts it, as in the files the MD program writes. The helper's
  // lines count only when the lines before them turn out to end exactly
  // there; a line it cannot read the plain way, or a file of other lengths,
  // and this thread reads the rest again itself: the tables and messages
  // are those of a read by one thread. Returns the next line to read; the
  // last line is always read here (its end is checked).
  int atomsTogether(std::string& mark, int& species) {
    const int n = r_.NION(0);
    const std::uint64_t first = f_.recordOffset();
    const std::uint64_t stride = f_.nextOffset() - first;
    if (stride < 2 || stride > 4096) return 1;
    struct Split {
      std::mutex m;
      int frontEnd = 1;  // lines before this are the front's
      int backStart;     // lines from this on (up to n - 1) are the helper's
      std::atomic<bool> stop{false};
      bool failed = false;
      int defects = 0;
    } split;
    split.backStart = n;
    std::vector<char> buffer(static_cast<std::size_t>(kAheadBlock * stride));
    int next = 1;
    team::run(2, [&](int t) {
      if (t == 0) {
        // Also when a line ends the read: the helper then stops.
        struct Done {
          Split& s;
          ~Done() { s.stop = true; }
        } done{split};
        for (;;) {
          int end;
          {
            std::lock_guard<std::mutex> lock(split.m);
            if (next >= split.backStart) return;
            end = std::min(next + kAheadBlock, split.backStart);
            split.frontEnd = end;
          }
          for (; next < end; ++next) atom(next, mark, species);
        }
      }
      std::string helperMark(1, ' ');
      while (!split.stop.load(std::memory_order_relaxed)) {
        int from, to;
        {
          std::lock_guard<std::mutex> lock(split.m);
          if (split.backStart <= split.frontEnd) return;
          to = split.backStart;
          from = std::max(to - kAheadBlock, split.frontEnd);
          split.backStart = from;
        }
        if (!aheadBlock(from, to, first, stride, buffer.data(), helperMark, split.defects)) {
          split.failed = true;
          return;
        }
      }
    });
    const int back = split.backStart;
    if (back >= n || split.failed || next != back ||
        f_.nextOffset() != first + static_cast<std::uint64_t>(back - 1) * stride)
      return next;
    f_.skipTo(first + static_cast<std::uint64_t>(n - 1) * stride, n - back);
    r_.NDEFECT += split.defects;
    return n;
  }

  // The helper's block: lines from..to-1 where the stride puts them, each
  // of the plain shape with a finite position. False at the first that is
  // not.
  bool aheadBlock(int from, int to, std::uint64_t first, std::uint64_t stride, char* buffer,
                  std::string& mark, int& defects) {
    // Read once: the reading's own members beside it change with every
    // line the other thread takes, and a line shared by both threads
    // halved the speed of each.
    const bool isLong = longAtoms_;
    const std::size_t bytes = static_cast<std::size_t>(to - from) * stride;
    if (f_.readAt(first + static_cast<std::uint64_t>(from - 1) * stride, buffer, bytes) != bytes)
      return false;
    for (int i = from; i < to; ++i) {
      const char* p = buffer + static_cast<std::size_t>(i - from) * stride;
      if (p[stride - 1] != '\n' || std::memchr(p, '\n', stride - 1)) return false;
      if (!plainAtom(rec::detail::stripCR(std::string_view(p, stride - 1)), isLong, i, mark))
        return false;
      for (int c = 1; c <= 3; ++c)
        if (!std::isfinite(r_.XYZ(c, i))) return false;
      if (defect(i, mark)) ++defects;
    }
    return true;
  }

  // An atom line read with its layout: every shape the layout takes, and
  // the message for one it refuses.
  void readAtom(std::string_view line, int i, std::string& mark, int& species) {
    try {
      if (longAtoms_)
        rec::read(line, *atomLayout_,
                  {rec::in(r_.XYZ.column(i), 3), rec::in(mark), rec::in(r_.VXYZ.column(i), 3),
                   rec::in(r_.WXYZ.column(i), 3), rec::in(species)});
      else
        rec::read(line, *atomLayout_,
                  {rec::in(r_.XYZ.column(i), 3), rec::in(mark), rec::in(r_.VXYZ.column(i), 3),
                   rec::in(r_.WXYZ.column(i), 3)});
    } catch (const rec::Error& e) {
      ReadFault f = ReadFault::at(
          name_, f_.recordNumber(),
          "cannot read atom " + std::to_string(i) + " " + atomLayout_->text() + ": " + e.what(),
          std::string(line));
      f.before.push_back(rec::writeFree({"File07.dat : error at the line ", i + 9}));
      throw f;
    }
  }

  // An atom line whose fields all have the plain shape of the layout
  // (rec::readPlainReals), read straight from its columns: what the layout
  // gives, at a fraction of its cost. false for anything else.
  bool plainAtom(std::string_view line, bool isLong, int i, std::string& mark) {
    // The long layout's species number is read only to be checked: blanks
    // or digits.
    if (isLong) {
      if (line.size() < kLongLine) return false;
      for (std::size_t c = kLongLine - 2; c < kLongLine; ++c)
        if (line[c] != ' ' && (line[c] < '0' || line[c] > '9')) return false;
    }
    const AtomColumns& c = isLong ? kLongColumns : kShortColumns;
    double* w = r_.WXYZ.column(i);
    double row[8];
    if (rec::readPlainRow(line, atomRow(isLong), row)) {
      std::memcpy(r_.XYZ.column(i), row, 3 * sizeof(double));
      std::memcpy(r_.VXYZ.column(i), row + 3, 3 * sizeof(double));
      w[0] = row[6], w[1] = row[7];
      if (!rec::readPlainReals(line, c.third() + 2 * c.w3, c.w3, 6, w + 2, 1)) return false;
    } else if (!rec::readPlainReals(line, 0, c.w1, c.d1, r_.XYZ.column(i), 3) ||
               !rec::readPlainReals(line, c.second(), c.w2, c.d2, r_.VXYZ.column(i), 3) ||
               !rec::readPlainReals(line, c.third(), c.w3, 6, w, 3)) {
      return false;
    }
    mark.assign(1, line[c.mark()]);
    return true;
  }

  // Defect entries beyond the capacity LDEF are not read; NRECRD(6) then
  // says how many DEFLIST holds, so DEFLIST(., 1..NRECRD(6)) stays valid.
  void defects() {
    if (r_.NRECRD(6) <= 0) return;
    const int n = std::min(r_.NRECRD(6), LDEF);
    try {
      rec::read(f_, layouts().defects,
                {rec::in(r_.DEFLIST.column(1), 4 * static_cast<std::size_t>(n))});
      r_.NRECRD(6) = n;
    } catch (const rec::Error&) {
      r_.NRECRD(6) = 0;
    }
  }

  SnapshotPart part_;
  RunRecord& r_;
  const std::string& name_;
  Console& con_;
  rec::InFile f_;
  std::string_view first_;
  const rec::Layout* atomLayout_ = nullptr;
  bool longAtoms_ = false;  // atomLayout_ is the long layout
};

}  // namespace

void readSnapshot(SnapshotPart part, RunRecord& r, const std::string& name, Console& con) {
  SnapshotRead(part, r, name, con).run();
}

}  // namespace korb::md
