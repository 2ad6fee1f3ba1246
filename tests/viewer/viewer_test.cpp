// The viewer's routines on tables filled here: the menu and list texts,
// the run summary, where the History window puts its strips, the saved
// table for each thinning step, and the Fourier transform.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "plot/baked_fonts.h"
#include "plot/script/script_platform.h"
#include "tests/support/label_ink.h"
#include "records/records.h"
#include "viewer/viewer.h"

namespace korb::viewer {
namespace {

// A run of n counted records (n + 1 read), 10 fs apart; quantity c of
// record i is c + i / 100, except where `constant` says.
std::unique_ptr<Viewer> synthetic(int n, bool constant) {
  auto w = std::make_unique<Viewer>();
  w->run.NSPEC = 2;
  w->run.ELMT(1) = "K   ";
  w->run.ELMT(2) = "Cl  ";
  w->run.NRECRD(5) = n;
  startState(*w);
  w->run.DECKTITLE = "synthetic run";
  w->run.NSEL = 7;
  const int group[7] = {1, 2, 14, 17, 19, 20, 21};
  for (int c = 1; c <= 7; ++c) {
    w->run.ISEL(c) = group[c - 1];
    w->v.SLABEL(c) = w->v.HLABEL(group[c - 1]);
    w->v.SUNIT(c) = w->v.HUNIT(group[c - 1]);
  }
  w->hist->hold(n + 1);
  for (long i = 1; i <= n + 1; ++i) {
    w->hist->HTIME(i) = static_cast<double>(i) * 1e-14;
    for (int c = 1; c <= 7; ++c) w->hist->HSEL(c, i) = constant ? 2.5 * c : c + i / 100.0;
  }
  return w;
}

struct Drawn {
  std::istringstream script;
  std::ostringstream out, err;
  plot::ScriptPlatform p{script, out, err, "", nullptr};
  Drawn() { p.setKeepPictures(true); }
  const plot::Raster& picture() { return *p.keptPicture(0); }
};

void draw(Drawn& d, Viewer& w) {
  plot::Toolkit tk(d.p, w.toolkit);
  historyWindow(tk, w);
}

TEST(HistoryWindow, SevenStripsAndTheTimeAxisOnTheirRows) {
  auto w = synthetic(25, true);
  Drawn d;
  draw(d, *w);
  EXPECT_NE(d.out.str().find("== window History-1 =="), std::string::npos);
  const plot::Raster& r = d.picture();
  // g = 8 strips, h = 62, b = 7: strip j covers rows 7j + 62(j-1) + 2 to
  // 7j + 62j + 2, the axis strip rows 492 to 523. Painting a viewport fills
  // one row and column beyond its corner; the rest of each gap stays
  // unpainted.
  struct Rows {
    int top, bottom;
  } strips[] = {{9, 71}, {78, 140}, {423, 485}, {492, 523}};
  for (const Rows& s : strips) {
    EXPECT_EQ(r.at(250, s.top - 1), 0) << s.top;
    EXPECT_EQ(r.at(250, s.top), 15) << s.top;
    EXPECT_EQ(r.at(250, s.bottom), 15) << s.bottom;
    EXPECT_EQ(r.at(250, s.bottom + 1), 15) << s.bottom;
    EXPECT_EQ(r.at(250, s.bottom + 2), 0) << s.bottom;
  }
  EXPECT_EQ(r.at(1, 30), 0);    // columns 2 to 400 only
  EXPECT_EQ(r.at(401, 30), 15);
  EXPECT_EQ(r.at(402, 30), 0);
  // A constant quantity is a level line in the middle of a scale from
  // value - 1 to value + 1: strip 1's viewport has 64 rows for 2.4 units,
  // so the line lies 32 rows below its top, in curve colour 9.
  EXPECT_EQ(r.at(250, 9 + 32), 9);
  EXPECT_EQ(r.at(250, 9 + 31), 15);
  EXPECT_EQ(r.at(250, 78 + 32), 0);  // strip 2 draws in colour 0
}

TEST(HistoryWindow, GrayBackgroundAndPanelsOfGroupFive) {
  auto w = synthetic(25, false);
  w->v.IBACK = 1;
  w->v.IGROUP = 5;
  Drawn d;
  draw(d, *w);
  const plot::Raster& r = d.picture();
  EXPECT_EQ(r.at(250, 9), 16);  // strip 1 painted grey
  // The scale mark at time 0 in the text colour (white). The records run
  // from 10 to 250 fs: dx = 24 fs, the window from -48 to 298 fs over 400
  // columns, so time 0 is column 2 + round(48 * 399 / 346) = 57.
  const int zero = 2 + static_cast<int>(std::lround(48.0 * 399 / 346));
  EXPECT_EQ(zero, 57);
  EXPECT_EQ(r.at(zero, 25), 15);
  EXPECT_EQ(r.at(zero + 1, 25), 16);
  // Strips 2 to 4 form one panel: no gap between strips 2 and 3 (row 141).
  EXPECT_EQ(r.at(250, 141), 16);
  EXPECT_EQ(r.at(250, 140 + 7 + 62 * 2 + 7), 16);
  // The panel's scale mark is drawn in colour 0.
  EXPECT_EQ(r.at(zero, 100), 0);
}

TEST(HistoryWindow, TitleFromPassTenOn) {
  for (int pass : {9, 10, 23}) {
    auto w = synthetic(5, false);
    w->v.IPLOT = pass;
    Drawn d;
    draw(d, *w);
    const std::string want = pass < 10 ? "History-9" : "History-*";
    EXPECT_NE(d.out.str().find("== window " + want + " =="), std::string::npos) << pass;
  }
}

TEST(HistoryWindow, ChosenRangeStaysInsideTheRecords) {
  auto w = synthetic(25, false);
  struct Case {
    int hrange, start, end;
    long s1, s2;
  } cases[] = {{0, 7, 9, 1, 25}, {1, 7, 9, 7, 9}, {1, 0, 400, 1, 25}, {1, 30, 2, 25, 25}};
  for (const Case& c : cases) {
    w->v.HRANGE = c.hrange;
    w->v.HSTART = c.start;
    w->v.HEND = c.end;
    long s1, s2;
    plotRange(*w, s1, s2);
    EXPECT_EQ(s1, c.s1);
    EXPECT_EQ(s2, c.s2);
  }
}

// Drawn with the programs' own font, as a person reads it.
struct DrawnWithText {
  plot::BakedGlyphs glyphs;
  std::istringstream script;
  std::ostringstream out, err;
  plot::ScriptPlatform p{script, out, err, "", &glyphs};
  DrawnWithText() { p.setKeepPictures(true); }
  const plot::Raster& picture() { return *p.keptPicture(0); }
};

TEST(HistoryWindow, TimeLabelsSitCentredOnTheirTicks) {
  for (const bool ranged : {false, true}) {
    SCOPED_TRACE(ranged ? "a chosen range" : "every record");
    auto w = synthetic(25, false);
    if (ranged) w->v.HRANGE = 1, w->v.HSTART = 7, w->v.HEND = 20;
    DrawnWithText d;
    plot::Toolkit tk(d.p, w->toolkit);
    historyWindow(tk, *w);
    const plot::Raster& r = d.picture();
    // The axis strip was drawn last: its real window is the raster's. Ticks
    // run from y = 1 down to y = -1 in colour 0, the labels under them.
    const plot::PixelRect vp = r.viewport();
    const int fh = d.glyphs.metrics(11).pixHeight;
    int found = 0;
    for (int k = 0; k <= 30; ++k) {
      const double t = ranged ? 7e-14 + k * 1e-14 : k * 5e-14;
      int px, py;
      r.toPixel(t, -1, px, py);
      px += vp.x1;
      py += vp.y1;
      if (px < vp.x1 + 12 || px > vp.x2 - 12 || r.at(px, py) != 0) continue;  // no tick there
      const auto label = korb::testing::labelAt(r, px, py + 2, py + 2 + fh, 0);
      ASSERT_TRUE(label.has_value()) << "t = " << t;
      EXPECT_NEAR(label->centre(), px, 1.0) << "t = " << t;
      ++found;
    }
    EXPECT_GE(found, 3) << "several labelled ticks";
  }
}

TEST(HistoryWindow, ChosenRangeFillsTheStripsAndConstantPanelsShowALevel) {
  // Records 7..20 of 25: the curve runs from near the strip's left edge to
  // near its right, as the whole history does.
  auto w = synthetic(25, false);
  w->v.HRANGE = 1, w->v.HSTART = 7, w->v.HEND = 20;
  Drawn d;
  draw(d, *w);
  const plot::Raster& r = d.picture();
  int first = 1000, last = -1;
  for (int x = 2; x <= 401; ++x)
    for (int y = 9; y <= 71; ++y)
      if (r.at(x, y) == 9) first = std::min(first, x), last = std::max(last, x);
  EXPECT_LT(first, 80);
  EXPECT_GT(last, 320);

  // Group 5 of a constant-volume, orthogonal run: every panel shows its
  // level lines, not an empty panel.
  auto c = synthetic(25, true);
  c->v.IGROUP = 5;
  for (long i = 1; i <= 26; ++i)
    for (int k = 2; k <= 4; ++k) c->hist->HSEL(k, i) = 34.404;  // a, b, c of a cube
  Drawn e;
  draw(e, *c);
  const plot::Raster& p = e.picture();
  // The three edges lie on one line; the last drawn (colour 12) shows.
  int ink = 0;
  for (int y = 78; y <= 78 + 62 * 3 + 14; ++y)
    for (int x = 100; x <= 300; ++x) ink += p.at(x, y) == 12;
  EXPECT_GT(ink, 150);
}

TEST(SavedTable, LayoutAndRecordCountForEachThinningStep) {
  auto w = synthetic(25, false);
  struct Case {
    int nthin;
    int records;
  } cases[] = {{1, 25}, {2, 13}, {3, 9}, {10, 3}, {25, 1}, {40, 1}, {0, 25}, {-4, 25}};
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    std::istringstream s(historyText(*w, c.nthin, "2025/ 1/ 2  3: 4"));
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u + c.records) << c.nthin;
    EXPECT_EQ(lines[0],
              "5==== MD Result -- History of MD simulation -- output of [TALVO2.EXE] at "
              "2025/ 1/ 2  3: 4 ====");
    EXPECT_EQ(lines[1], "synthetic run" + std::string(47, ' '));
    EXPECT_EQ(lines[2].substr(0, 35), " Time           Temp.        Press.");
    EXPECT_EQ(lines[3].substr(0, 36), " / fs            K           GPa    ");
    EXPECT_EQ(lines[3].size(), 7u + 7 * 14);  // ends with the seventh unit
    // The first data record is record 1 (10 fs); the next is 1 + nthin.
    EXPECT_EQ(lines[4].substr(0, 24), "      10.0  0.101000E+01");
    if (c.records > 1) {
      const int second = 1 + std::max(c.nthin, 1);
      EXPECT_EQ(lines[5].substr(0, 10), korb::rec::fmtF(second * 10.0, 10, 1)) << c.nthin;
    }
  }
}

TEST(Fourier, TransformOfACosineAndTheTableBack) {
  // f = cos(w0 t) sampled over exactly 8 periods: the amplitude peaks at
  // k = 8, where the cosine integral is about T / (2 sqrt(2 pi)).
  const long n = 401;
  std::vector<double> t(n), f(n);
  const double T = 4e-12, w0 = 2 * std::numbers::pi * 8 / T;
  for (long i = 0; i < n; ++i) {
    t[i] = T * i / (n - 1);
    f[i] = std::cos(w0 * t[i]);
  }
  const int nw = 20;
  std::vector<double> w(nw), re(nw), im(nw), amp(nw);
  for (int k = 1; k <= nw; ++k) w[k - 1] = 2 * std::numbers::pi * k / T;
  fourier(t.data(), f.data(), 1, 1, n, 0.0, w.data(), nw, re.data(), im.data(), amp.data());
  const double peak = T / (2 * std::sqrt(2 * std::numbers::pi));
  EXPECT_NEAR(re[7], peak, 1e-3 * peak);
  EXPECT_NEAR(im[7], 0, 1e-3 * peak);
  for (int k = 1; k <= nw; ++k)
    if (k != 8) {
      EXPECT_LT(amp[k - 1], 0.02 * peak) << k;
    }
  // A phase of pi/2 turns the cosine part into minus the sine part.
  std::vector<double> re2(nw), im2(nw), amp2(nw);
  fourier(t.data(), f.data(), 1, 1, n, std::numbers::pi / 2, w.data(), nw, re2.data(), im2.data(),
          amp2.data());
  EXPECT_NEAR(re2[7], -im[7], 1e-9 * peak);
  EXPECT_NEAR(im2[7], re[7], 1e-9 * peak);
}

TEST(Menu, TextsOfTheMenuAndTheListOfValues) {
  auto w = synthetic(25, false);
  const std::vector<std::string> m = menuRecords(w->v);
  ASSERT_EQ(m.size(), 23u);
  for (const std::string& s : m) EXPECT_GE(s.size(), 51u) << s;
  EXPECT_EQ(m[5], "*****            < Version 150228 >           *****");
  EXPECT_EQ(m[7], std::string(51, ' '));
  EXPECT_EQ(m[10], " [      1] - [     25] / [      1]" + std::string(17, ' '));
  EXPECT_EQ(m[14], "1. Temp(1)/Press(2)/Tot_E(14)/Density(17)/a(19)/b(20)/c(21)");
  const std::vector<std::string> l = valuablesRecords();
  ASSERT_EQ(l.size(), 19u);
  EXPECT_EQ(l[0], "  ==== List of stocked values for history = Index ===");
  EXPECT_EQ(l[3], "                             Tensor  ...     3- 8");
  EXPECT_EQ(l[1].size(), 49u);
  // Per-species labels take the species' first two letters; the rest blank.
  EXPECT_EQ(w->v.HLABEL(25), "Temp_K ");
  EXPECT_EQ(w->v.HLABEL(36), " MSD_Cl");
  EXPECT_EQ(w->v.HLABEL(27), "Temp_  ");
  EXPECT_EQ(w->v.HLABEL(44), " MSD_  ");
  EXPECT_EQ(w->v.HUNIT(17), " g cm-3 ");
}

TEST(Summary, RecordsOfTheRunSummary) {
  md::RunRecord r;
  r.DECKTITLE = "Molten KCl";
  r.NSPEC = 2;
  r.NION(0) = 1000;
  r.NION(1) = r.NION(2) = 500;
  r.ELMT(1) = "K   ";
  r.ELMT(2) = "Cl  ";
  r.CHARGE(1) = 1, r.CHARGE(2) = -1;
  r.WEIGHT(1) = 39.0983, r.WEIGHT(2) = 35.453;
  r.PSET(1) = 0.1;
  r.TSET(3) = 1100, r.TSET(2) = 5;
  r.dtime = 1e-15;
  r.FORMULA = 1;
  r.RCUTS = r.RCUTL = 10;
  for (int k = 1; k <= 5; ++k) r.IRECRD(k) = 100 * k;
  r.KWORD(13) = "PCF       ";
  r.KWORD(17) = "AMORPHOUS ";
  const std::vector<std::string> s = runSummary(r);
  const std::vector<std::string> want = {
      "--- MD result analysis ---",
      " Title: Molten KCl" + std::string(50, ' '),
      "     2 Elements   1000 particles",
      " No.Emnt Charge Weight      a      b      c      d Number",
      " 1  K     1.000 39.098  0.000  0.000  0.000  0.000   500",
      " 2  Cl   -1.000 35.453  0.000  0.000  0.000  0.000   500",
      " Pressure                 ",
      "   0.1000   0.0000   0.0000   0.0000   0.0000   0.0000",
      " Temperature    dT   ",
      "    1100.00     5.00",
      "        dtime  Formula  Cut off  short   long",
      "   0.1000E-14       1           10.000 10.000",
      "         Interval for data output",
      "   Steps   PCF f07&08  f09p  f09v",
      "     100   200    300   400   500",
      " --- Options for calculation ---",
      " PCF       ",
      " AMORPHOUS ",
      std::string(56, '-')};
  EXPECT_EQ(s, want);
}

}  // namespace
}  // namespace korb::viewer
