// The g(r) graph window and its cursor analysis, and the all-pairs window,
// driven through the scripted front end on hand-made tables.
#include "analyzer/graphs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "plot/baked_fonts.h"
#include "plot/script/script_platform.h"
#include "tests/support/label_ink.h"
#include "records/records.h"

namespace korb::analyzer {
namespace {

// Two species, a g(r) peak near 0.28 nm for entry 2 (Cl-Na) and a flat
// zero curve for entry 1.
std::unique_ptr<Analyzer> peakTables() {
  auto a = std::make_unique<Analyzer>();
  startTables(*a);
  a->run.NSPEC = 2;
  a->run.ELMT(1) = "Na  ";
  a->run.ELMT(2) = "Cl  ";
  NullConsole quiet;
  pairTable(PairTableStep::Build, a->run, a->tables.pairs, quiet);
  a->tables.hist.NRCUT(2) = 1001;
  for (int i = 1; i <= 1001; ++i) {
    const double r = a->settings.RBOX(i - 1);
    const double g = 2.5 * std::exp(-std::pow((r - 0.28) / 0.03, 2)) + (r > 0.25 ? 1.0 : 0.0);
    a->tables.pcf.PCF(i, 2) = g;
    a->tables.pcf.RCN(i, 2) = 6.0 * r;
    a->tables.pcf.PCF(i, 4) = g;
  }
  return a;
}

struct Session {
  int status;
  std::string out;
};

Session graph(Analyzer& a, int entry, const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out, err;
  plot::ScriptPlatform p(in, out, err, "", nullptr);
  plot::Program prog{"t", {}, [&](plot::Platform& pl) {
                       plot::Toolkit tk(pl);
                       PcfGraph(entry, tk, a);
                       pl.write("left");
                     }};
  int status = p.run(prog);
  return {status, out.str() + err.str()};
}

std::vector<std::string> mainLines(const std::string& out) {
  std::vector<std::string> v;
  std::istringstream s(out);
  for (std::string l; std::getline(s, l);)
    if (l.rfind("Pair correlation function|", 0) != 0 && l.rfind("==", 0) != 0) v.push_back(l);
  return v;
}

TEST(PcfGraph, CursorMovesClampAndLettersAct) {
  auto a = peakTables();
  // From point 1: 7 stays at 1, 6 +10, 9 +50, 3 +1, 9 +50, 4 -10, 1 -1,
  // 5 stays; lower-case s shows the point.
  Session s = graph(*a, 2, "keys 76939415s\nkeys q\n");
  ASSERT_EQ(s.status, 0) << s.out;
  EXPECT_EQ(a->graph.ICURS, 101);
  std::vector<std::string> lines = mainLines(s.out);
  ASSERT_EQ(lines.size(), 2u) << s.out;
  EXPECT_EQ(lines[0], cursorLine(*a, 101, true));
  EXPECT_EQ(lines[1], "left");
  EXPECT_EQ(lines[0], "   101 ( 0.10000E+00, 0.57988E-15) / rcn=   0.6000");
  // The status line shows in the window, code by code as keys arrive.
  EXPECT_NE(s.out.find("Pair correlation function|     1 ( 0.00000E+00,"), std::string::npos);
}

TEST(PcfGraph, ExtendedKeysActAsTheirKeypadDigits) {
  // Each key from point 1; the arrows and their neighbours move the cursor
  // like the digits they share a key with, and none of them marks a point
  // or leaves the graph (their second codes are the letters K M H P G O I Q R).
  struct Case {
    const char* keys;
    int want;
  } cases[] = {
      {"{Right}", 11},           {"{Right}{Left}", 1},    {"{PgUp}", 51},
      {"{PgUp}{PgDn}", 52},      {"{PgUp}{End}", 50},     {"{PgUp}{Home}", 1},
      {"{Up}{Down}{Right}", 11}, {"{Right}{Insert}", 11},
  };
  for (const Case& c : cases) {
    auto a = peakTables();
    Session s = graph(*a, 2, std::string("keys ") + c.keys + "\nkeys q\n");
    ASSERT_EQ(s.status, 0) << c.keys << "\n" << s.out;
    EXPECT_EQ(a->graph.ICURS, c.want) << c.keys;
    EXPECT_EQ(a->graph.NMARK, 0) << c.keys;
    EXPECT_EQ(mainLines(s.out), std::vector<std::string>{"left"}) << c.keys;
  }
}

TEST(PcfGraph, AreaAnalysisMatchesATrapezoidSum) {
  auto a = peakTables();
  a->graph.ICURS = 1;
  // Mark 201 with A, then 259 (+50 +10 -1 -1) with A: the area table follows.
  Session s = graph(*a, 2, "keys 9999{Down}\nkeys A\nkeys 9611A\nkeys Q\n");
  ASSERT_EQ(s.status, 0) << s.out;
  std::vector<std::string> lines = mainLines(s.out);
  ASSERT_GE(lines.size(), 6u) << s.out;
  EXPECT_EQ(lines[2], " ----- Area analysis -----------------------------------");
  EXPECT_EQ(lines[3], "     Index    x range from       to           area  av. position");
  double area = 0, sy = 0, sxy = 0;
  for (int j = 201; j < 259; ++j) {
    const double x0 = a->settings.RBOX(j - 1), x1 = a->settings.RBOX(j);
    area += 0.5 * (x1 - x0) * (a->tables.pcf.PCF(j, 2) + a->tables.pcf.PCF(j + 1, 2));
    sy += a->tables.pcf.PCF(j, 2);
    sxy += x0 * a->tables.pcf.PCF(j, 2);
  }
  sy += a->tables.pcf.PCF(259, 2);
  sxy += a->settings.RBOX(258) * a->tables.pcf.PCF(259, 2);
  rec::Layout L("(1X,I5,1X,I5,' (',E12.5,',',E12.5,')',E12.5,E12.4)");
  EXPECT_EQ(lines[4], rec::format(L, {201, 259, a->settings.RBOX(200), a->settings.RBOX(258), area,
                                      sxy / sy}));
  // The {Down} key is 224 then 80 ("P"): the P is a letter, which does nothing.
  EXPECT_EQ(a->graph.NMARK, 0);
}

TEST(PcfGraph, SameMarkTwiceAndThirdMarkAfterTwoE) {
  auto a = peakTables();
  a->graph.ICURS = 10;
  Session s = graph(*a, 2, "keys AA\nkeys Q\n");
  std::vector<std::string> lines = mainLines(s.out);
  ASSERT_EQ(lines.size(), 4u) << s.out;
  EXPECT_EQ(lines[2], "  Error! same position are selected! ");

  a->graph.ICURS = 10;
  s = graph(*a, 2, "keys E3E3A\nkeys Q\n");
  lines = mainLines(s.out);
  // E at 10, E at 11, A at 12: the last two points (11 and 12) are analysed.
  ASSERT_EQ(lines.size(), 8u) << s.out;
  EXPECT_EQ(lines[5].substr(0, 12), "    11    12");
}

TEST(PcfGraph, CursorIsKeptBetweenWindowsAndWindowSurvives) {
  auto a = peakTables();
  a->graph.ICURS = 0;
  graph(*a, 2, "keys 666Q\n");
  EXPECT_EQ(a->graph.ICURS, 31);
  Session s = graph(*a, 4, "keys S\nkeys I\n");
  EXPECT_EQ(mainLines(s.out)[0].substr(0, 7), "    31 ");
}

TEST(AllPairsGraph, StripsAxisAndFlatCurves) {
  auto a = peakTables();
  std::istringstream in("");
  std::ostringstream out, err;
  plot::ScriptPlatform p(in, out, err, "", nullptr);
  p.setKeepPictures(true);
  plot::Toolkit tk(p);
  a->tables.pairs.IPMODE = 1;
  // Entries 1 and 3 are flat (zero): they must not hit the refusal of a
  // zero-height window.
  ASSERT_NO_THROW(AllPairsGraph(tk, *a));
  EXPECT_EQ(out.str(), "Auto1\n== window All pair correlations ==\n");
  const plot::Raster* r = p.keptPicture(0);
  ASSERT_NE(r, nullptr);
  // Four strips 78 pixels apart, 72 rows each, then the axis strip at row 322.
  for (int s = 0; s < 4; ++s) {
    const int t = 10 + 78 * s;
    EXPECT_EQ(r->at(3, t), 15) << s;
    EXPECT_EQ(r->at(3, t + 71), 15) << s;
    EXPECT_EQ(r->at(3, t + 74), 0) << s;
    EXPECT_EQ(r->at(1, t + 30), 0) << s;
  }
  EXPECT_EQ(r->at(3, 322), 15);
  EXPECT_EQ(r->at(3, 356), 15);
  EXPECT_EQ(r->at(3, 358), 0);
  // Strip 2 (entry 2, the peak) is drawn in colour 9 and strip 4 in colour 0:
  // look for the peak's colour in strip 2's rows.
  int peak = 0;
  for (int y = 88; y < 160; ++y)
    for (int x = 2; x <= 501; ++x) peak += r->at(x, y) == 9;
  EXPECT_GT(peak, 50);

  a->tables.pairs.IPMODE = 0;
  out.str("");
  AllPairsGraph(tk, *a);
  EXPECT_EQ(out.str(), "");
}

// Pictures as a person reads them: drawn with the programs' own fonts.

TEST(PcfGraph, AxisTicksLabelsAndCursorLineAllShowAndLabelsSitOnTheirTicks) {
  auto a = peakTables();
  plot::BakedGlyphs glyphs;
  std::istringstream in("keys 99999\nkeys Q\n");
  std::ostringstream out, err;
  plot::ScriptPlatform p(in, out, err, "", &glyphs);
  p.setKeepPictures(true);
  plot::Program prog{"t", {}, [&](plot::Platform& pl) {
                       plot::Toolkit tk(pl);
                       PcfGraph(2, tk, *a);
                     }};
  ASSERT_EQ(p.run(prog), 0) << out.str() << err.str();
  const plot::Raster* r = p.keptPicture(0);
  ASSERT_NE(r, nullptr);
  const plot::PixelRect vp = r->viewport();
  const int fh = glyphs.metrics(12).pixHeight;

  // The x axis and every tick 0.0 .. 1.0 nm, each label centred on its tick,
  // none of it under the cursor line's text row.
  const plot::PixelRect text = r->textWindow();
  const int textTop = (text.y1 - 1) * plot::kCellHeight;
  // The x axis line: the lowest row of the axis colour between two ticks.
  int between, unused;
  r->toPixel(0.05, 0, between, unused);
  between += vp.x1;
  int axisRow = vp.y2;
  while (axisRow > vp.y1 && r->at(between, axisRow) != 15) --axisRow;
  ASSERT_GT(axisRow, vp.y1) << "the x axis is drawn";
  EXPECT_LT(axisRow, textTop);
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(::testing::Message() << "tick " << k);
    int px, py;
    r->toPixel(0.1 * k, 0, px, py);
    px += vp.x1;
    int bottom = axisRow;
    while (r->at(px, bottom + 1) == 15) ++bottom;
    EXPECT_GT(bottom, axisRow) << "the tick mark reaches below the axis";
    EXPECT_LT(bottom, textTop) << "the tick clear of the cursor line";
    const auto label = korb::testing::labelAt(*r, px, bottom + 1, bottom + fh, 15);
    ASSERT_TRUE(label.has_value());
    EXPECT_NEAR(label->centre(), px, 1.0);
    EXPECT_LT(bottom + fh, textTop) << "the label clear of the cursor line";
  }
  // The cursor line shows its record in its own row, under the plot.
  EXPECT_GT(textTop, vp.y2);
  int ink = 0;
  for (int y = textTop; y < textTop + plot::kCellHeight; ++y)
    for (int x = 0; x < r->width(); ++x) ink += r->at(x, y) != r->at(0, textTop);
  EXPECT_GT(ink, 100) << "the cursor line's text";
  // Nothing but margin beyond the parts: the picture ends a little after them.
  EXPECT_LE(r->width() - 1 - vp.x2, 16);
  EXPECT_LE(r->height() - (textTop + plot::kCellHeight), 8);
}

TEST(AllPairsGraph, AxisLabelsSitCentredOnTheirTicks) {
  auto a = peakTables();
  plot::BakedGlyphs glyphs;
  std::istringstream in("");
  std::ostringstream out, err;
  plot::ScriptPlatform p(in, out, err, "", &glyphs);
  p.setKeepPictures(true);
  plot::Toolkit tk(p);
  a->tables.pairs.IPMODE = 1;
  AllPairsGraph(tk, *a);
  const plot::Raster* r = p.keptPicture(0);
  ASSERT_NE(r, nullptr);
  // The axis strip is the last viewport: its ticks at 0.0, 0.1, ... 1.0 nm
  // run from its line (y = 0) down, the labels under them.
  const plot::PixelRect vp = r->viewport();
  const int fh = glyphs.metrics(11).pixHeight;
  for (int k = 0; k <= 10; ++k) {
    SCOPED_TRACE(::testing::Message() << "tick " << k);
    int px, py;
    r->toPixel(0.1 * k, 0, px, py);
    px += vp.x1;
    py += vp.y1;
    int bottom = py;
    while (r->at(px, bottom + 1) == 0 && bottom < vp.y2) ++bottom;
    const auto label = korb::testing::labelAt(*r, px, bottom + 1, bottom + fh, 0);
    ASSERT_TRUE(label.has_value());
    EXPECT_NEAR(label->centre(), px, 1.0);
  }
}

}  // namespace
}  // namespace korb::analyzer
