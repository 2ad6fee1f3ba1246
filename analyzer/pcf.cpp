#include "analyzer/pcf.h"

#include <cmath>
#include <string>

#include "analyzer/histogram.h"
#include "analyzer/mc_data.h"
#include "analyzer/settings.h"
#include "analyzer/shell.h"
#include "analyzer/tables.h"
#include "records/records.h"

namespace korb::analyzer {

double cellVolume(const md::RunRecord& run) {
  const double abc = run.CELL(1) * run.CELL(2) * run.CELL(3);
  if (!isOblique(run)) return abc;
  // The parallelepiped's volume; a b c alone would leave g(r) of an oblique
  // cell off by this factor at every distance.
  const double ca = run.CELL(4), cb = run.CELL(5), cg = run.CELL(6);
  return abc * std::sqrt(1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg);
}

namespace {

// The histogram column of entry p: its own number, or for a reversed entry
// the number of its mirror entry.
int columnOf(const PairTables& pt, int p) {
  if (p <= pt.NPAIR1) return p;
  const int a = pt.IPAIR(1, p), b = pt.IPAIR(2, p);
  for (int j = 1; j <= pt.NPAIR; ++j)
    if (pt.IPAIR(1, j) == b && pt.IPAIR(2, j) == a) return j;
  return p;
}

// The atoms (or sites) of kind k the evaluation counts with.
int countOf(const md::RunRecord& run, const McData& mc, Basis basis, int k) {
  if (basis == Basis::Sites) return k >= 1 && k <= md::LKIND ? mc.sites->NSTOT(k) : 0;
  return run.NION(k);
}

double volumeOf(const md::RunRecord& run, Basis basis) {
  if (basis == Basis::Species) return cellVolume(run);
  return run.CELL(1) * run.CELL(2) * run.CELL(3);
}

[[noreturn]] void densityIsZero(const md::RunRecord& run, const McData& mc, Basis basis, int a,
                                int b, Console& con) {
  const char* name = basis == Basis::Sites ? " <---- NSTOT(" : " <---- NION(";
  const auto zero = [name](int s) { return name + rec::fmtI(s, 2) + ") = 0"; };
  std::string line = "Error! RHO is zero. ";
  const bool za = countOf(run, mc, basis, a) == 0, zb = countOf(run, mc, basis, b) == 0;
  if (za) line += zero(a);
  if (zb && !za) line += zero(b);
  con.write(line);
  if (zb && za) con.write(zero(b));
  stopProgram("Error! RHO is zero.", "9898");
}

}  // namespace

int evaluationCount(const md::RunRecord& run, const McData& mc, Basis basis, int k) {
  return countOf(run, mc, basis, k);
}
double evaluationVolume(const md::RunRecord& run, Basis basis) {
  return volumeOf(run, basis);
}

void PCFcalc(int p, int mode, const md::RunRecord& run, const McData& mc, const Settings& s,
             Tables& tables, Console& con) {
  const PairTables& pt = tables.pairs;
  Histograms& h = tables.hist;
  PcfTables& t = tables.pcf;
  const Basis basis = tables.basis;

  const int a = pt.IPAIR(1, p), b = pt.IPAIR(2, p);
  const int col = columnOf(pt, p);
  con.write("NRECRD(2) " + rec::fmtI(run.NRECRD(2), 10));

  const double Na = countOf(run, mc, basis, a), Nb = countOf(run, mc, basis, b);
  const double V = volumeOf(run, basis);
  const double RHO = Na * Nb / V;
  const double f = a == b ? 0.5 : 1.0;
  if (mode == 0) h.RNEAR(p) = 100000.0;
  // Not a number (a cell whose angles do not close) counts as zero too.
  if (!(RHO >= 1.0E-7)) densityIsZero(run, mc, basis, a, b, con);

  const double ns = run.NRECRD(2);
  const double cg = V / (f * Na * Nb * ns);
  const double cn = 1.0 / (f * Na * ns);
  const int last = std::min(h.NRCUT(2), LTB);
  if (last < 2) return;
  const double DR = s.DRBOX;
  double S = 0;
  bool nearestSet = false;
  // Row i takes box i and the shell between (i - 1) DR and i DR.
  for (int i = 2; i <= last; ++i) {
    const double count = h.IHIST(i, col);
    S += count * cn;
    t.RCN(i, p) = S;
    const double r1 = static_cast<double>(static_cast<float>(i - 1)) * DR;
    const double r2 = DR + r1;
    const double shell = kShellFactor * (r2 * r2 * r2 - r1 * r1 * r1);
    t.PCF(i, p) = count * cg / shell;
    if (!nearestSet && t.PCF(i, p) > 1.0E-7) {
      h.RNEAR(p) = r1;
      nearestSet = true;
    }
  }
}

void evaluatePairs(const md::RunRecord& run, const McData& mc, const Settings& s, Tables& t,
                   Console& con) {
  const PairTables& pt = t.pairs;
  t.evaluated = false;
  for (int p = 1; p <= pt.NPAIR1; ++p) PCFcalc(p, 0, run, mc, s, t, con);
  for (int p = pt.NPAIR1 + 1; p <= pt.NPAIR; ++p) PCFcalc(p, 1, run, mc, s, t, con);
  // One pause for the whole evaluation: a pause after every entry made a
  // user of eight species press Enter 64 times.
  con.pause(kPausePrompt);
  t.evaluated = true;
  firstShells(s, t);
  showShells(t, con);
}

}  // namespace korb::analyzer
