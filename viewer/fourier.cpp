#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/text.h"
#include "md/history.h"
#include "records/records.h"
#include "viewer/viewer.h"

namespace korb::viewer {

void fourier(const double* t, const double* f, long ystride, long i1, long i2, double phase,
             const double* w, int nw, double* re, double* im, double* amp) {
  const double scale = 1 / std::sqrt(2 * std::numbers::pi);
  auto tAt = [&](long i) { return t[i - 1]; };
  auto fAt = [&](long i) { return f[(i - 1) * ystride]; };
  for (int k = 0; k < nw; ++k) {
    double c = 0, s = 0;
    double cPrev = fAt(i1) * std::cos(w[k] * tAt(i1) + phase);
    double sPrev = fAt(i1) * std::sin(w[k] * tAt(i1) + phase);
    for (long i = i1 + 1; i <= i2; ++i) {
      const double arg = w[k] * tAt(i) + phase;
      const double cNow = fAt(i) * std::cos(arg), sNow = fAt(i) * std::sin(arg);
      const double h = 0.5 * (tAt(i) - tAt(i - 1));
      c += h * (cPrev + cNow);
      s += h * (sPrev + sNow);
      cPrev = cNow;
      sPrev = sNow;
    }
    re[k] = scale * c;
    im[k] = scale * s;
    amp[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  }
}

void fourierPass(plot::Toolkit& tk, Viewer& w) {
  plot::Platform& p = tk.platform();
  ViewerState& v = w.v;
  const int q = v.IFT;
  if (q < 1 || q > md::NHVAL) return;

  long s1, s2;
  plotRange(w, s1, s2);
  const long n = s2 - s1 + 1;
  const double* t = w.hist->HTIME.data();
  const double T = w.hist->HTIME(s2) - w.hist->HTIME(s1);
  p.write(" Fourier transform of " + std::to_string(q) + " [" + v.HLABEL(q) + "] over records " +
          std::to_string(s1) + " - " + std::to_string(s2));
  if (n < 2 || !(T > 0)) {
    p.write(" Fourier transform needs at least two records over a time span; none done");
    return;
  }
  if (n > LFTREC) {
    p.write(" Fourier transform takes at most " + std::to_string(LFTREC) + " records; " +
            "choose a range of them with choice 0");
    return;
  }
  // Frequencies w = 2 pi k / T for k = 1 .. (n - 1) / 2: the lowest whose
  // period fits the plotted time, up to the sampling limit pi / dt with
  // dt = T / (n - 1). A row beyond it would only mirror the one before.
  const int nw = static_cast<int>((n - 1) / 2);
  if (nw < 1) {
    p.write(" Fourier transform needs at least three records; none done");
    return;
  }
  for (int k = 1; k <= nw; ++k) v.FTW(k) = 2 * std::numbers::pi * k / T;
  fourier(t, &w.hist->column(md::HistoryTables::kBeside)(1), 1, s1, s2, 0.0, v.FTW.data(), nw,
          v.FTRE.data(), v.FTIM.data(), v.FTAMP.data());
  v.NFT = nw;

  p.write("     k  real part  imag. part   amplitude");
  static const rec::Layout row("(1X,I5,3(1X,E11.4))");
  for (int k = 1; k <= nw; ++k) p.write(rec::format(row, {k, v.FTRE(k), v.FTIM(k), v.FTAMP(k)}));

  const std::string title =
      std::string("FT-") + (v.IPLOT >= 10 ? std::string("*") : std::to_string(v.IPLOT));
  p.openGraphics(kFourierUnit, title);
  // Taller than the default: the rising title with the quantity's name and
  // unit stands above the plot.
  tk.WinConfig(640, 540, -1, -1, -1, -1, -1);
  // The whole picture in the background colour, so the title above the plot
  // stands on it like the rest.
  int fx2 = tk.LastPixel[0], fy2 = tk.LastPixel[1];
  tk.ViewPaint(0, 0, fx2, fy2, v.IBACK == 1 ? 16 : 15);
  plot::PlotCurveArgs a;
  a.unit = kFourierUnit;
  a.x = v.FTW.data();
  a.i1 = 1;
  a.i2 = nw;
  a.y = v.FTAMP.data();
  a.curveColour = v.IBACK == 1 ? 14 : 1;
  a.wx1 = 2, a.wy1 = 2, a.wx2 = 60, a.wy2 = 26;
  a.vx1 = 10, a.vy1 = 90, a.vx2 = 600, a.vy2 = 525;
  a.background = v.IBACK == 1 ? 16 : 15;
  a.nx = 5;
  a.xtitle = "rad s-1";
  a.ny = 5;
  a.ytitle = "|FT| " + std::string(trim(v.HLABEL(q))) + " (" + std::string(trim(v.HUNIT(q))) + ")";
  int nspare = 5;
  a.nspare = &nspare;
  a.font = "n11";
  a.axisColour = v.IBACK == 1 ? 15 : 0;
  tk.PlotCurve(a);
  p.closeUnit(kFourierUnit, true);
}

}  // namespace korb::viewer
