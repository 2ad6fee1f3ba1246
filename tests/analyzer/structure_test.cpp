// The structure factor item's curves from hand-made PCF tables: row i is the
// shell from (i - 1) to i boxes, so a single raised row gives the damped sine
// of its centre; the density is the atoms over the cell.
#include "analyzer/structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using korb::analyzer::Analyzer;

std::unique_ptr<Analyzer> twoSpecies(const char* first, const char* second, int rows) {
  auto a = std::make_unique<Analyzer>();
  a->run.NSPEC = 2;
  a->run.ELMT(1) = std::string(first) + "  ";
  a->run.ELMT(2) = std::string(second) + "  ";
  a->run.NION(1) = 300;
  a->run.NION(2) = 100;
  for (int k = 1; k <= 3; ++k) a->run.CELL(k) = 20.0 + k;  // 21 x 22 x 23 A
  auto& pt = a->tables.pairs;
  const int pairs[3][2] = {{1, 1}, {2, 1}, {2, 2}};  // larger index first
  for (int p = 1; p <= 3; ++p) {
    pt.IPAIR(1, p) = pairs[p - 1][0];
    pt.IPAIR(2, p) = pairs[p - 1][1];
    pt.IPAIR(3, p) = p;
  }
  pt.NPAIR1 = pt.NPAIR = 3;
  a->tables.hist.NRCUT(2) = rows;
  a->settings.DRBOX = 0.01;
  for (int i = 1; i <= rows; ++i)
    for (int p = 1; p <= 3; ++p) a->tables.pcf.PCF(i, p) = 1.0;
  a->tables.evaluated = true;
  return a;
}

TEST(AnalyzerStructure, RowsAreShellsAndTheDensityIsTheCells) {
  auto a = twoSpecies("Na", "Cl", 801);
  korb::analyzer::StructureCurves s;
  std::string why;
  ASSERT_TRUE(korb::analyzer::structureCurves(*a, s, &why)) << why;
  const double rho = 400.0 / (21.0 * 22.0 * 23.0);
  EXPECT_NEAR(s.rho, rho, 1e-15);
  EXPECT_NEAR(s.width, 21.0, 1e-12);
  EXPECT_EQ(s.labels, (std::vector<std::string>{"Na-Na", "Na-Cl", "Cl-Cl"}));
  EXPECT_DOUBLE_EQ(s.concentration[0], 0.75);
  ASSERT_EQ(s.q.size(), 1000u);
  // Row 1 (never evaluated) counts as no pairs: every partial is the hole
  // of one box, S = 1 - 4 pi rho (0.005)^2 0.01 sin(q 0.005) / (q 0.005).
  for (std::size_t j : {0u, 499u, 999u}) {
    const double q = s.q[j], r = 0.005;
    const double hole = 1 - 4 * std::numbers::pi * rho * r * r * 0.01 * std::sin(q * r) / (q * r);
    for (const auto& p : s.partial) EXPECT_NEAR(p[j], hole, 1e-15);
    EXPECT_NEAR(s.sNeutron[j], hole, 1e-14);  // every partial alike: the total too
    EXPECT_NEAR(s.sXray[j], hole, 1e-14);
  }
  // Row 301 raised by 2 for Na-Cl only: its shell 3.00-3.01 A, centre 3.005 A.
  a->tables.pcf.PCF(301, 2) = 3.0;
  ASSERT_TRUE(korb::analyzer::structureCurves(*a, s, &why)) << why;
  for (std::size_t j : {9u, 120u, 640u}) {
    const double q = s.q[j], r = 3.005;
    const double hole =
        1 - 4 * std::numbers::pi * rho * 0.005 * 0.005 * 0.01 * std::sin(q * 0.005) / (q * 0.005);
    const double raised =
        4 * std::numbers::pi * rho * r * r * 2.0 * 0.01 * std::sin(q * r) / (q * r);
    EXPECT_NEAR(s.partial[1][j], hole + raised, 1e-12) << q;
    EXPECT_NEAR(s.partial[0][j], hole, 1e-15) << q;
  }
}

TEST(AnalyzerStructure, RefusedWithoutAnEvaluationAndTotalsOnlyForElements) {
  auto a = twoSpecies("Na", "Cl", 801);
  a->tables.evaluated = false;
  korb::analyzer::StructureCurves s;
  std::string why;
  EXPECT_FALSE(korb::analyzer::structureCurves(*a, s, &why));
  EXPECT_NE(why.find("read data first"), std::string::npos);

  auto b = twoSpecies("Na", "Q1", 801);
  ASSERT_TRUE(korb::analyzer::structureCurves(*b, s, &why)) << why;
  EXPECT_TRUE(s.sNeutron.empty());
  EXPECT_TRUE(s.sXray.empty());
  EXPECT_EQ(s.partial.size(), 3u);
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_NE(s.notes[0].find("No neutron total: Q1 is not an element symbol"), std::string::npos);
}

}  // namespace
