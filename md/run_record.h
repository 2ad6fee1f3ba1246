// The run record: everything both programs know about one MD run (or one
// Monte Carlo or MicroAVS configuration). One instance lives for the whole
// run of a program; readers overwrite the items they read, item by item, and
// leave all others as they were. Indices are those of the MD programs' own
// tables (mostly 1-based); every access is bounds-checked.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "base/fixed_array.h"
#include "base/growing_table.h"
#include "base/zero_page_table.h"

namespace korb::md {

inline constexpr int LNI = 32109;  // largest number of atoms
inline constexpr int LEL = 8;      // largest number of species in a configuration
inline constexpr int LEM = 10;     // element slots of the control deck's element table
// Boxes of a pair-distance histogram column (file08.dat; 0.01 length units
// each): the most an analysis of the histograms takes.
inline constexpr int LTB = 10004;
inline constexpr int NKWORD = 53;
inline constexpr int LDEF = 4096;       // defect entries kept from one snapshot
inline constexpr long LHIST = 1000000;  // history records kept

// Names the tables are known by, so code reads like the file descriptions.
using Text = std::string;  // blank-padded to its declared width

struct RunRecord {
  // Species and atoms.
  int NSPEC = 0;
  Fixed<Text, 1, LEM> ELMT;  // 4 characters each
  Fixed<int, 0, LEL> NION;   // NION(0): total atoms
  // Atom count of an element card numbered 9. The deck's element table has
  // ten slots but NION stops at LEL = 8, so this count is kept on its own
  // (it still enters NION(0) and the charge sums like every other card).
  int NION9 = 0;
  Fixed2<int, 1, 2, 0, LEL> ISPAN;  // first/last atom number of species k
  int NPCOL = 0;
  // Atom tables: zero pages until written (most runs hold far fewer atoms),
  // the three in one mapping (a reader tells it how much it will write).
  zero_pages::Shared atomPages{ZeroPageFixed2<double, 1, 3, 1, LNI>::bytes, 3};
  ZeroPageFixed2<double, 1, 3, 1, LNI> XYZ{atomPages.part(0)};  // fractional coordinates
  ZeroPageFixed2<double, 1, 3, 1, LNI> VXYZ{atomPages.part(1)};
  ZeroPageFixed2<double, 1, 3, 1, LNI> WXYZ{atomPages.part(2)};
  int NDEFECT = 0;
  ZeroPageFixed2<int, 1, 4, 1, LDEF> DEFLIST;

  // Element table of the control deck, slots 1..LEM.
  Fixed<double, 1, LEM> CHARGE, WEIGHT, POTA, POTB, POTC, POTD;
  Fixed<int, 1, LEM> ELMARK;

  // Box.
  Fixed<double, 1, 6> CELL;  // a, b, c in Å; cos alpha, beta, gamma
  Fixed2<double, 1, 3, 1, 3> HMAT;
  double DENS = 0;

  // Run identification and settings.
  Text TITLE;  // 60 characters
  Fixed<int, 1, 2> KHEAD;
  Text DECKTITLE;                // 60 characters
  Fixed<Text, 1, NKWORD> KWORD;  // 10 characters each
  Text BINFLAG;                  // 4 characters
  double dtime = 0;
  Fixed<double, 1, 3> TSET;
  Fixed<double, 1, 6> PSET;
  Fixed<double, 1, 6> PVEC;
  Fixed<double, 1, 2> THERMO;
  double RCUTS = 0, RCUTL = 0;
  // Atoms of species 1 per formula unit, the second value of deck card 4;
  // the viewer's run summary shows it as the "Formula" count.
  double FORMULA = 0;
  Fixed<double, 1, 3> EFIELD;
  double EFTIME = 0;

  // Counters.
  Fixed<int, 1, 9> NRECRD;
  Fixed<int, 1, 9> IRECRD;

  // Principal-data history (viewer only).
  Fixed<double, 1, 44> HVAL;
  int NSEL = 0;
  Fixed<int, 1, 8> ISEL;

  // TKEY and HKEY are KWORD(28) and KWORD(29).
  Text& TKEY() { return KWORD(28); }
  Text& HKEY() { return KWORD(29); }
  const Text& TKEY() const { return KWORD(28); }
  const Text& HKEY() const { return KWORD(29); }

  RunRecord();
};

// The history tables: room for a million records, of which a read holds
// (and makes memory of) only what it stores: a short history costs a page
// or two, not the 72 MB of the whole layout. Each selected quantity is a
// series of its own, so that drawing or summing one reads its values
// side by side. Record 1 is always there, zero until a read stores it, so
// that a range of one record can be taken before any read.
struct HistoryTables {
  using Series = Growing<double, 1, LHIST>;
  // The selection's eight quantities, and one more a read may take beside
  // them (the quantity a Fourier transform is asked of), so that one read
  // of the file serves a whole pass.
  static constexpr int kColumns = 9;
  static constexpr long kBeside = 9;
  Series HTIME;
  std::array<Series, kColumns> series;  // HSEL(c, .) is series[c - 1]

  HistoryTables() { hold(1); }
  double& HSEL(long c, long i) { return row(c)(i); }
  const double& HSEL(long c, long i) const { return row(c)(i); }
  Series& row(long c) { return series[slot(c)]; }
  const Series& row(long c) const { return series[slot(c)]; }
  // Column c of a read: 1..8 the selection (HSEL), kBeside the quantity
  // read beside it.
  Series& column(long c) { return c == kBeside ? series[kBeside - 1] : row(c); }
  const Series& column(long c) const { return c == kBeside ? series[kBeside - 1] : row(c); }
  // Makes records 1..n usable (n at most LHIST); never shrinks.
  void hold(long n) {
    HTIME.hold(n);
    for (Series& s : series) s.hold(n);
  }
  long records() const { return HTIME.extent(); }

 private:
  static std::size_t slot(long c) {
    if (c < 1 || c > 8) indexFault(c, 1, 8);
    return static_cast<std::size_t>(c - 1);
  }
};

// Derives ISPAN from the atom counts, species by species (after a deck read).
void deriveSpans(RunRecord& r);

// NION(1) + .. + NION(NSPEC), summed so that it cannot overflow.
long long atomTotal(const RunRecord& r);

}  // namespace korb::md
