/*
 * Turns the evaluated pair correlations into structure factor curves and shows them in a graph
 * with a keyboard cursor. structureCurves does the arithmetic without drawing: it gathers the
 * composition and density, regroups the PCF columns by unordered pair, transforms them to
 * partials, and weights these into neutron and X-ray totals where weights exist.
 * structureFactorCommand calls it first, prints the summary or the reason for failure, then draws
 * the curves and runs the key loop. The curves on screen point into the one StructureCurves object
 * the command holds, so that object must stay unchanged while the window is open.
 */
#include "analyzer/structure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "analyzer/pcf.h"
#include "base/text.h"
#include "lattice/lattice.h"
#include "plot/keys.h"
#include "plot/strips.h"

namespace korb::analyzer {

namespace {

// The format must take exactly one double; text longer than 63 characters is cut by snprintf.
std::string num(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// The distance between opposite faces of the cell (a b c and the cosines of
// alpha, beta, gamma), the smallest of three; a cell the analyzer takes as
// orthogonal has its shortest edge.
double shortestWidth(const md::RunRecord& run) {
  const double a = run.CELL(1), b = run.CELL(2), c = run.CELL(3);
  if (!isOblique(run)) return std::min({a, b, c});
  try {
    return lattice::smallestWidth(
        lattice::cellFromCosines(a, b, c, run.CELL(4), run.CELL(5), run.CELL(6)));
  } catch (const std::invalid_argument&) {
    return 0;  // angles that close no cell: no q is to be trusted
  }
}

}  // namespace

// Results are built in a local object and moved to out at the very end, so a false return leaves
// out untouched. On failure *why is written without a null check, so callers must pass a string.
bool structureCurves(const Analyzer& a, StructureCurves& out, std::string* why) {
  const PairTables& pt = a.tables.pairs;
  // Rows above NRCUT(2) may hold values of an earlier evaluation, so the transform stops there.
  // With last below 2 there would be row 1 alone, which is never evaluated.
  const int last = std::min(a.tables.hist.NRCUT(2), LTB);
  if (!a.tables.evaluated || pt.NPAIR1 < 1 || last < 2) {
    *why = "No pair correlations yet: read data first (Read Data menu).";
    return false;
  }
  int kinds = 0;
  // The number of kinds is the highest species number in the first-kind entries: 1-1, 1-2 and 2-2
  // give 2.
  for (int p = 1; p <= pt.NPAIR1; ++p) kinds = std::max({kinds, pt.IPAIR(1, p), pt.IPAIR(2, p)});
  StructureCurves s;
  double total = 0;
  for (int k = 1; k <= kinds; ++k) {
    s.species.emplace_back(trim(a.run.ELMT(k)));
    s.concentration.push_back(evaluationCount(a.run, a.mc, a.tables.basis, k));
    total += s.concentration.back();
  }
  const double volume = evaluationVolume(a.run, a.tables.basis);
  // Written as negated comparisons so that a NaN is refused too, before anything is divided by
  // these values.
  if (!(total > 0) || !(volume > 0)) {
    *why = "No atoms or no volume in the data read last.";
    return false;
  }
  // Counts become fractions here, which has to wait until the loop above has summed them all.
  for (double& c : s.concentration) c /= total;
  s.rho = total / volume;
  s.width = shortestWidth(a.run);
  s.q = sq::qGrid(20.0, 0.02);

  // Row i of PCF is the shell from (i - 1) to i boxes: bin k = i - 1 of the
  // transform, centred at (k + 0.5) boxes. Row 1 is never evaluated; no
  // pair lies closer than one box.
  const sq::PairIndex index(kinds);
  // gs keeps raw pointers into the inner vectors of g, so g must live, and its columns must not be
  // resized, until sq::partials has returned.
  std::vector<std::vector<double>> g(static_cast<std::size_t>(index.count()));
  std::vector<sq::PartialG> gs(g.size());
  s.labels.resize(g.size());
  for (int p = 1; p <= pt.NPAIR1; ++p) {
    // Species numbers start at 1 and the pair index at 0, with the smaller first: an entry (3, 1)
    // becomes x = 0, y = 2, the same slot as (1, 3).
    const int x = std::min(pt.IPAIR(1, p), pt.IPAIR(2, p)) - 1;
    const int y = std::max(pt.IPAIR(1, p), pt.IPAIR(2, p)) - 1;
    const int at = index(x, y);
    // When two entries name the same unordered pair, the first one is used.
    if (!g[at].empty()) continue;
    g[at].assign(static_cast<std::size_t>(last), 0.0);
    for (int i = 2; i <= last; ++i) g[at][i - 1] = a.tables.pcf.PCF(i, p);
    gs[at] = {x, y, g[at].data()};
    s.labels[at] = s.species[x] + "-" + s.species[y];
  }
  // A slot still empty has no data pointer in gs, so it must be caught before the transform.
  for (std::size_t k = 0; k < g.size(); ++k)
    if (g[k].empty()) {
      *why = "The pair table lacks a pair of the " + std::to_string(kinds) + " kinds.";
      return false;
    }
  s.partial = sq::partials(gs, last, a.settings.DRBOX, s.rho, sq::Window::None, s.q);

  // Passes complete weights through. If any species lacks data, it adds a note and returns an
  // empty Radiation, whose empty wq later tells both this function and the command to leave that
  // total out.
  auto weights = [&](const char* what, sq::Radiation r) {
    if (r.missing.empty()) return r;
    std::string names;
    for (const std::string& m : r.missing) names += (names.empty() ? "" : ", ") + m;
    s.notes.push_back(
        std::string("No ") + what + " total: " + names +
        (r.missing.size() > 1 ? " are not element symbols" : " is not an element symbol") +
        " with " + what + " data.");
    return sq::Radiation{};
  };
  s.neutron = weights("neutron", sq::neutronWeights(s.species, s.q));
  s.xray = weights("X-ray", sq::xrayWeights(s.species, s.q));
  if (!s.neutron.wq.empty())
    s.sNeutron = sq::weightedTotal(s.partial, s.concentration, s.neutron.wq);
  if (!s.xray.wq.empty()) s.sXray = sq::weightedTotal(s.partial, s.concentration, s.xray.wq);
  out = std::move(s);
  return true;
}

namespace {

// y is borrowed from a StructureCurves, which must outlive the curve list.
struct Curve {
  std::string label;
  int colour;
  const std::vector<double>* y;
};

constexpr int kSqWidth = 600, kSqHeight = 340;
constexpr int kPlotTop = 21;
constexpr int kCursorRow = 20;  // the text row under the plot

// i counts from 1, like the cursor position, hence the i - 1 in the lookups.
std::string cursorRecord(const StructureCurves& s, const std::vector<Curve>& curves, int i) {
  std::string r = " q =" + num("%8.3f", s.q[i - 1]) + " /A";
  for (const Curve& c : curves) r += "  " + c.label + " =" + num("%9.4f", (*c.y)[i - 1]);
  return r;
}

}  // namespace

void structureFactorCommand(plot::Toolkit& tk, Analyzer& a) {
  plot::Platform& pl = tk.platform();
  StructureCurves s;
  std::string why;
  if (!structureCurves(a, s, &why)) {
    pl.write(" Structure factor: " + why);
    return;
  }
  pl.write(" Structure factor S(q) (Faber-Ziman) from the pair correlations:");
  pl.write("   rho = " + num("%.6f", s.rho) + " /A^3, r up to " +
           num("%.2f", std::min(a.tables.hist.NRCUT(2), LTB) * a.settings.DRBOX) +
           " A, q = 0.02 .. 20 /A, no window");
  if (!s.neutron.wq.empty()) pl.write("   neutron: " + s.neutron.described);
  if (!s.xray.wq.empty()) pl.write("   X-ray: neutral-atom form factors, s = q / 4 pi");
  for (const std::string& n : s.notes) pl.write("   " + n);
  // With L = 20 A this is 0.3142 /A. As the grid starts at 0.02, the warning appears for widths
  // below about 314 A. A width of 0, from angles that close no cell, makes the limit infinite, so
  // the warning is printed then as well.
  const double qLeast = 2 * std::numbers::pi / s.width;
  if (s.q.front() < qLeast)
    pl.write("   Below q = " + num("%.4f", qLeast) + " /A (2 pi / L, L = " + num("%.3f", s.width) +
             " A) the curve is not meaningful.");

  // The first curve carries the cursor: the neutron total when there is one.
  static constexpr int kColours[] = {11, 12, 13, 9, 3, 2, 4, 5, 6, 7, 8, 0};
  std::vector<Curve> curves;
  if (!s.sNeutron.empty()) curves.push_back({"S_neutron", 10, &s.sNeutron});
  if (!s.sXray.empty()) curves.push_back({"S_xray", 14, &s.sXray});
  const std::vector<int> listed = sq::PairIndex(static_cast<int>(s.species.size())).listed();
  for (std::size_t n = 0; n < listed.size(); ++n) {
    const int k = listed[n];
    // Colours repeat after twelve pairs: the thirteenth (n = 12) gets colour 11 again.
    curves.push_back({"S(" + s.labels[k] + ")", kColours[n % std::size(kColours)], &s.partial[k]});
  }
  const std::vector<double>& main = *curves.front().y;
  const int n = static_cast<int>(s.q.size());
  double ymin = main.front(), ymax = main.front();
  for (const Curve& c : curves)
    for (double v : *c.y) ymin = std::min(ymin, v), ymax = std::max(ymax, v);

  tk.WinSelect(plot::kMainUnit, 0);
  pl.openGraphics(kSqUnit, "Structure factor");
  pl.setKeyHint("S(q) graph: digits or arrows move the cursor, S writes, Q leaves");
  tk.WinConfig(kSqWidth, kSqHeight, -1, -1, -1, -1, -1);
  tk.WinPlace(kSqUnit, 1, 1, 60, 30, 1);
  // The frame is set by the range of every curve: a line from the lowest to
  // the highest value drawn in the background colour, then each curve.
  const double frameX[2] = {s.q.front(), s.q.back()}, frameY[2] = {ymin, ymax};
  int nspare = 5;
  plot::PlotCurveArgs args;
  args.unit = kSqUnit;
  args.x = frameX;
  args.i1 = 1;
  args.i2 = 2;
  args.y = frameY;
  args.curveColour = 1;
  args.wx1 = 5, args.wy1 = 5, args.wx2 = 80, args.wy2 = 30;
  args.vx1 = 10, args.vy1 = kPlotTop, args.vx2 = kSqWidth - 14, args.vy2 = kPlotTop + 290;
  args.background = 1;
  args.nx = 10;
  args.xtitle = "q /A";
  args.ny = 5;
  args.ytitle = "S(q)";
  args.nspare = &nspare;
  args.font = "n12";
  args.axisColour = 15;
  tk.PlotCurve(args);
  // The reverse order also matters to the key loop, which reads the cursor curve's colour back
  // from a pixel and would pick up another curve's colour if that one were drawn later.
  for (auto c = curves.rbegin(); c != curves.rend(); ++c) {  // the cursor's curve on top
    tk.ColourSet(c->colour);
    plot::CurveLines(tk, s.q.data(), c->y->data(), 1, 1, n);
  }
  // The legend, top right.
  const double lx = s.q.front() + 0.72 * (s.q.back() - s.q.front());
  const double ly = (tk.PlotRange[3] - tk.PlotRange[1]) / 14;
  for (std::size_t k = 0; k < curves.size(); ++k)
    tk.TextAt(lx, ymax - static_cast<double>(k) * ly, curves[k].colour, "n12", curves[k].label);
  pl.update();

  // Positions count from 1, so 100 stands for q[99] = 2. Rounding keeps a quotient just under 100
  // from becoming 99, and the clamp covers a shorter grid.
  int icurs = std::clamp(static_cast<int>(std::lround(2.0 / 0.02)), 1, n);  // q = 2 /A
  auto xAt = [&](int i) { return s.q[i - 1]; };
  auto yAt = [&](int i) { return main[i - 1]; };
  // Each letter key ends the inner loop; unless it leaves the graph, this loop selects the window
  // again and resamples the colours before the marker is redrawn.
  for (;;) {
    tk.WinSelect(kSqUnit, 0);
    plot::Raster& r = pl.raster();
    r.setTextWindow(kCursorRow, 2, kCursorRow, kSqWidth / plot::kCellWidth - 1);
    const double dy = (tk.PlotRange[3] - tk.PlotRange[1]) / 25;
    // Samples the middle of the curve (position 499 of 1000) for its colour, and a point dy away
    // for the background. The max with 0 keeps a negative pixel result from being used as a
    // colour.
    const int m = std::max((n - 1) / 2, 1);
    const int curve = std::max(r.getPixel(xAt(m), yAt(m)), 0);
    const int background = std::max(r.getPixel(xAt(m), yAt(m) + dy), 0);
    int prev = icurs;
    int letter = 0;
    while (letter == 0) {
      // The old marker is painted over before the new one is drawn. On the first pass both are at
      // the same place, so the reverse order would wipe out the new marker.
      r.setColour(background);
      r.setLineStyle(0xFFFF);
      r.moveTo(xAt(prev), yAt(prev) + dy);
      r.lineTo(xAt(prev), yAt(prev) + 2 * dy);
      r.setColour(curve);
      r.setPixel(xAt(prev), yAt(prev));
      r.setColour(14);
      r.moveTo(xAt(icurs), yAt(icurs) + dy);
      r.lineTo(xAt(icurs), yAt(icurs) + 2 * dy);
      pl.update();
      pl.writeUnit(kSqUnit, " q =" + num("%8.3f", xAt(icurs)) + " /A   " + curves.front().label +
                                " =" + num("%9.4f", yAt(icurs)));
      prev = icurs;
      int key = pl.waitKey();
      // Extended and function keys arrive as two codes, so a second one is read and mapped to the
      // digit that moves the cursor the same way.
      if (key == plot::kExtendedKey || key == plot::kFunctionKey)
        key = plot::keypadDigit(pl.waitKey());
      if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
      if (key >= 'A' && key <= 'Z') {
        letter = key;
        break;
      }
      // The clamp holds the cursor at the ends, so that xAt and yAt stay within their vectors.
      icurs = std::clamp(icurs + plot::cursorStep(key), 1, n);
    }
    switch (letter) {
      case 'S':
        pl.write(cursorRecord(s, curves, icurs));
        break;
      case 'Q':
        tk.WinSelect(plot::kInputUnit, 0);
        pl.setKeyHint("");
        pl.closeUnit(kSqUnit, true);
        return;
      case 'I':
        pl.setKeyHint("");
        pl.closeUnit(kSqUnit, true);
        return;
      default:
        break;
    }
  }
}

}  // namespace korb::analyzer
