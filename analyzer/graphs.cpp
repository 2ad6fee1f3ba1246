#include "analyzer/graphs.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/text.h"
#include "plot/keys.h"
#include "plot/strips.h"
#include "records/records.h"

namespace korb::analyzer {

namespace {

using plot::Toolkit;

// The g(r) window: the plot's viewport (245 rows from kPlotTop) with its
// title above it, then the cursor line in the text row under it.
constexpr int kPcfWidth = 464, kPcfHeight = 292;
constexpr int kPlotTop = 21;    // room above the plot for the rising y title
constexpr int kCursorRow = 18;  // pixel rows 272..287

// Radius of graph point j (nm): the rows of PCF and RCN stand at RBOX(j-1).
double xAt(const Analyzer& a, int j) {
  return a.settings.RBOX(j - 1);
}

const rec::Layout& lineWithRcn() {
  static const rec::Layout L("(1X,I5,' (',E12.5,',',E12.5,') / rcn= ',F8.4)");
  return L;
}
const rec::Layout& lineWithoutRcn() {
  static const rec::Layout L("(1X,I5,' (',E12.5,',',E12.5,')')");
  return L;
}
const rec::Layout& statusLine() {
  static const rec::Layout L("(I5,' (',E12.5,',',E12.5,') / rcn= ',F8.4)");
  return L;
}
const rec::Layout& areaLine() {
  static const rec::Layout L("(1X,I5,1X,I5,' (',E12.5,',',E12.5,')',E12.5,E12.4)");
  return L;
}

// Stores a mark. The list holds two points; a further mark after two marks
// without an analysis (E, E) drops the older one, so that the last two
// points the user picked are the ones analysed.
void addMark(GraphState& g, int i) {
  if (g.NMARK == 2) {
    g.IMARK(1) = g.IMARK(2);
    g.NMARK = 1;
  }
  g.IMARK(++g.NMARK) = i;
}

}  // namespace

std::string cursorLine(const Analyzer& a, int i, bool withRcn) {
  const GraphState& g = a.graph;
  if (withRcn) return rec::format(lineWithRcn(), {i, xAt(a, i), g.GBUF(i), g.RBUF(i)});
  return rec::format(lineWithoutRcn(), {i, xAt(a, i), g.GBUF(i)});
}

std::vector<std::string> areaAnalysis(const Analyzer& a, int i1, int i2) {
  if (i1 == i2) return {rec::writeFree({" Error! same position are selected! "})};
  const auto& y = a.graph.GBUF;
  const int lo = std::min(i1, i2), hi = std::max(i1, i2);
  double area = 0, sy = 0, sxy = 0;
  for (int j = lo; j <= hi - 1; ++j) {
    area += 0.5 * (xAt(a, j + 1) - xAt(a, j)) * (y(j) + y(j + 1));
    sy += y(j);
    sxy += xAt(a, j) * y(j);
  }
  const double av = (sxy + xAt(a, hi) * y(hi)) / (sy + y(hi));
  return {" ----- Area analysis -----------------------------------",
          "     Index    x range from       to           area  av. position",
          rec::format(areaLine(), {lo, hi, xAt(a, lo), xAt(a, hi), area, av}),
          " -------------------------------------------------------"};
}

void PcfGraph(int p, Toolkit& tk, Analyzer& a) {
  plot::Platform& pl = tk.platform();
  GraphState& g = a.graph;
  const int n = std::max(a.tables.hist.NRCUT(2), 1);

  tk.WinSelect(plot::kMainUnit, 0);
  double gmin = 0, gmax = 0;
  plot::MinMax2(a.tables.pcf.PCF.data(), LTB, 1, p, gmin, gmax, 1, n);
  plot::RowColCopy(2, g.GBUF.data(), LTB, a.tables.pcf.PCF.data(), LTB, LPAIR, 1, p);
  plot::RowColCopy(2, g.RBUF.data(), LTB, a.tables.pcf.RCN.data(), LTB, LPAIRTAB, 1, p);
  const std::string title = fixedText(a.tables.pairs.PAIRLBL(p) + " PCF", 31);

  pl.openGraphics(kGraphUnit, "Pair correlation function");
  // Saved pictures of different pairs get different names.
  std::string pairName;
  for (char c : a.tables.pairs.PAIRLBL(p))
    if (c != ' ') pairName += c;
  pl.setPictureName(kGraphUnit, "Pair correlation function " + pairName);
  pl.setKeyHint(
      "g(r) graph: digits or arrows move the cursor, M marks, A sets an area point, S shows the "
      "value, Q leaves");
  // The plot, then its cursor line in a text row of its own under it.
  tk.WinConfig(kPcfWidth, kPcfHeight, -1, -1, -1, -1, -1);
  tk.WinPlace(kGraphUnit, 1, 1, 50, 30, 1);
  int nspare = 5;
  plot::PlotCurveArgs args;
  args.unit = kGraphUnit;
  args.x = a.settings.RBOX.data();
  args.i1 = 1;
  args.i2 = n;
  args.y = g.GBUF.data();
  args.curveColour = 10;
  args.style = 0;
  args.wx1 = 5, args.wy1 = 5, args.wx2 = 70, args.wy2 = 30;
  args.vx1 = 10, args.vy1 = kPlotTop, args.vx2 = 450, args.vy2 = kPlotTop + 245;
  args.background = 1;
  args.nx = 7;
  args.xtitle = "nm";
  args.ny = 5;
  args.ytitle = "PCF";
  args.nspare = &nspare;
  args.font = "n12";
  args.axisColour = 15;
  tk.PlotCurve(args);
  tk.TextAt(0.7 + a.settings.RBOX(0), gmax, 15, "n12", title);
  g.NMARK = 0;
  const double w = 0.01 * (a.settings.RBOX(n - 1) - a.settings.RBOX(0));

  for (;;) {
    // Outer loop: colours are sampled afresh after every command, since a
    // marker may have been drawn over the sampled points.
    tk.WinSelect(kGraphUnit, 0);
    plot::Raster& r = pl.raster();
    r.setTextWindow(kCursorRow, 2, kCursorRow, kPcfWidth / plot::kCellWidth - 1);
    const double dy = (tk.PlotRange[3] - tk.PlotRange[1]) / 25;
    g.ICURS = std::clamp(g.ICURS, 1, n);
    const int m = std::max((n - 1) / 2, 1);
    const int curve = std::max(r.getPixel(xAt(a, m), g.GBUF(m)), 0);
    const int background = std::max(r.getPixel(xAt(a, m), g.GBUF(m) + dy), 0);

    int prev = g.ICURS;
    int letter = 0;
    while (letter == 0) {
      r.setColour(background);
      r.setLineStyle(0xFFFF);
      r.moveTo(xAt(a, prev), g.GBUF(prev) + dy);
      r.lineTo(xAt(a, prev), g.GBUF(prev) + 2 * dy);
      r.setColour(curve);
      r.setPixel(xAt(a, prev), g.GBUF(prev));

      const int i = g.ICURS;
      r.setColour(14);
      r.moveTo(xAt(a, i), g.GBUF(i) + dy);
      r.lineTo(xAt(a, i), g.GBUF(i) + 2 * dy);
      pl.update();
      pl.writeUnit(kGraphUnit, rec::format(statusLine(), {i, xAt(a, i), g.GBUF(i), g.RBUF(i)}));
      prev = i;

      int key = pl.waitKey();
      // An extended key is taken whole: its second code is not a letter
      // typed by the user (Right would mark, PgDn would leave the graph).
      if (key == plot::kExtendedKey || key == plot::kFunctionKey)
        key = plot::keypadDigit(pl.waitKey());
      if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
      if (key >= 'A' && key <= 'Z') {
        letter = key;
        break;
      }
      g.ICURS = std::clamp(g.ICURS + plot::cursorStep(key), 1, n);
    }

    const int i = g.ICURS;
    switch (letter) {
      case 'A':
        pl.write(cursorLine(a, i, true));
        addMark(g, i);
        if (g.NMARK == 2) {
          for (const std::string& rec : areaAnalysis(a, g.IMARK(1), g.IMARK(2))) pl.write(rec);
          g.NMARK = 0;
        }
        break;
      case 'E':
        pl.write(cursorLine(a, i, false));
        addMark(g, i);
        break;
      case 'S':
        pl.write(cursorLine(a, i, true));
        break;
      case 'M':
        tk.ColourSet(11);
        tk.MarkBox(xAt(a, i), g.GBUF(i), w, -1, 0);
        pl.update();
        break;
      case 'Q':
        tk.WinSelect(plot::kInputUnit, 0);
        pl.setKeyHint("");
        pl.closeUnit(kGraphUnit, true);
        return;
      case 'I':
        pl.setKeyHint("");
        pl.closeUnit(kGraphUnit, true);
        return;
      default:
        break;
    }
  }
}

void AllPairsGraph(Toolkit& tk, Analyzer& a) {
  plot::Platform& pl = tk.platform();
  const PairTables& pt = a.tables.pairs;
  int n = 0;
  std::string title;
  if (pt.IPMODE == 1) {
    pl.write("Auto1");
    title = "All pair correlations";
    n = pt.NPAIR;
  } else if (pt.IPMODE == 2) {
    pl.write("Auto2");
    title = "pair correlations";
    n = pt.NPSEL;
  } else {
    return;
  }
  auto column = [&](int j) { return pt.IPMODE == 1 ? pt.IPAIR(3, j) : pt.IPSEL(3, j); };
  auto label = [&](int j) { return pt.IPMODE == 1 ? pt.PAIRLBL(j) : pt.SELLBL(j); };
  // The cycle of ten colours, for as many strips as there are.
  static constexpr int kCycle[10] = {2, 12, 9, 0, 13, 1, 8, 3, 10, 4};
  auto colour = [](int j) { return kCycle[j % 10]; };

  pl.openGraphics(kAllUnit, title);
  pl.place(kAllUnit, plot::Placement::Set, 0, 0, 100, 60);
  tk.WinPlace(kAllUnit, 1, 1, 70, 60, 1);
  // The platform's default size, but tall enough for every strip and the
  // axis strip: with three or more species the strips would otherwise run
  // off the bottom of the picture.
  tk.WinConfig(-1, std::max(480, 10 + 78 * n + 35 + 10), -1, -1, -1, -1, -1);

  const int nrpt = std::clamp(a.settings.NRPT, 2, LTB);
  const double x0 = a.settings.RBOX(0), xN = a.settings.RBOX(nrpt - 1);
  const double dx = (xN - x0) / 10;
  static Fixed<double, 1, LTB> buf;  // one strip's curve
  int fpx = 0, fpy = 0, fh = 0, fa = 0, favg = 0;

  for (int s = 0; s < n; ++s) {
    const int j = s + 1;
    const int t = 10 + 78 * s;
    buf.fill(0);
    for (int i = 1; i <= nrpt; ++i) buf(i) = a.tables.pcf.PCF(i, column(j));
    double ymin, ymax;
    plot::MinMax1(buf.data(), ymin, ymax, 1, nrpt);
    // A flat curve is drawn over a unit range: the platform refuses a real
    // window of zero height.
    const double dy = ymax > ymin ? (ymax - ymin) / 10 : 0.1;
    int x2 = 500, y2 = t + 70;
    tk.ViewPaint(2, t, x2, y2, 15);
    tk.PlotWindow(-dx, -dy, xN + 2 * dx, ymax + dy);
    tk.ColourSet(0);
    tk.MoveTo(0, 0);
    tk.LineStyled(xN, 0, 0);
    tk.ColourSet(colour(j));
    plot::CurveLines(tk, a.settings.RBOX.data(), buf.data(), 1, 1, nrpt);

    pl.raster().selectFont("n11");
    tk.FontMetrics(fpx, fa, fpy, fh, favg);
    auto valueLabel = [&](double v, int raise) {
      plot::RaisedText(tk, xN, v, raise, 0, "n11", plot::LeadZero(rec::fmtF(v, 11, 4)));
    };
    valueLabel(ymax, fh / 10);
    plot::RaisedTextInside(tk, xN, ymin, fh / 4, 0, "n11", plot::LeadZero(rec::fmtF(ymin, 11, 4)));
    tk.TextAt(-dx, ymax, colour(j), "n11", label(j));
  }

  plot::AxisStrip axis;
  axis.top = 10 + 78 * n;
  axis.bottom = axis.top + 34;  // ticks, their labels, and the unit's row under them
  axis.xleft = -dx;
  axis.xright = xN + 2 * dx;
  axis.lineFrom = x0;
  axis.lineTo = xN;
  axis.ticks = std::max(nrpt / 100, 1);
  axis.first = x0;
  axis.step = (xN - x0) / axis.ticks;
  double step = axis.step;
  plot::NiceStep(step, axis.e);  // only the power of ten is used
  axis.tickLow = 0;
  axis.tickHigh = -1;
  axis.unit = "nm";
  axis.unitX = (xN - x0) * 0.5;
  plot::DrawAxisStrip(tk, axis);
  pl.update();
  pl.closeUnit(kAllUnit, true);
}

}  // namespace korb::analyzer
