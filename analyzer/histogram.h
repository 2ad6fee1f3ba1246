// Pair-distance histograms: one column per unordered pair of species, boxes
// of 0.01 length units, filled by counting the atom pairs of a configuration
// under the minimum-image convention (or read from file08.dat, rdf08.h).
#pragma once

#include <memory>

#include "analyzer/limits.h"
#include "base/console.h"
#include "base/fixed_array.h"
#include "base/zero_page_table.h"
#include "count/count.h"
#include "md/mc_files.h"
#include "md/run_record.h"

namespace korb::analyzer {

struct CellWork;  // the counting engine and its scratch

struct Histograms {
  // IHIST(k, ip): distances r with trunc(100 r) = k of species pair column ip.
  // Box 0 exists for file08.dat files whose first box is 0; the counting
  // routines never fill it (a distance below 0.01 is counted in no box).
  ZeroPageFixed2<int, 0, LTB, 1, LCOL> IHIST;  // cleared by fill(0) page-wise
  Fixed<int, 1, 2> NRCUT;                      // NRCUT(2): boxes in use, 1..NRCUT(2)
  // Nearest distance of each pair-table entry (100000.0: none found). The
  // counting fills the histogram columns; the evaluation replaces them and
  // fills the reversed entries too.
  Fixed<double, 1, LPAIR> RNEAR;

  Histograms();
  ~Histograms();
  Histograms(const Histograms&) = delete;
  Histograms& operator=(const Histograms&) = delete;

  std::unique_ptr<CellWork> work;  // allocated once, with the tables
};

// Whether the cell counts as oblique: any |CELL(4..6)| > 0.001.
bool isOblique(const md::RunRecord& run);

// The general histogram routine (snapshot and MicroAVS commands): writes the
// obliqueness records when the cell is oblique and "Elements pair_index",
// adds the counts of every species pair into IHIST boxes 1..NRCUT(2) (the
// caller clears IHIST), sets RNEAR of columns 1..NSPEC(NSPEC+1)/2,
// NRECRD(2) = 1 and NPCOL = NSPEC(NSPEC-1)/2. Counts with the cell list on
// two threads.
void generalHistogram(md::RunRecord& run, Histograms& h, Console& con);

// The counting alone, two ways that give identical IHIST and RNEAR for every
// input. Both visit the species pairs (i, j), j <= i, and for each add the
// boxes 1..NRCUT(2) of the distances r <= 100.04 into IHIST and set
// RNEAR(ip) to the smallest such r (box 0 is not counted, but its distance
// is the nearest).
//   countPairsReference: the plain loop over every atom pair, one thread.
//   countPairsCells: a cell list over the fractional cell, `threads` workers
//     (1 or more); falls back to the plain loop where no cell list can be
//     bounded (a degenerate cell, coordinates that are not finite or lie
//     beyond +-1000 cells).
void countPairsReference(const md::RunRecord& run, Histograms& h);
void countPairsCells(const md::RunRecord& run, Histograms& h, int threads = 2);

// What a count runs over: positions (three fractional coordinates a point,
// point 1 first) and the consecutive points of each kind (species or site
// kind), kept inside the position table by the count.
struct PointSet {
  const double* xyz = nullptr;
  int capacity = 0;  // points the position table holds
  int kinds = 0;     // 0..LEL
  int first[md::LEL + 1] = {};
  int last[md::LEL + 1] = {};
};
PointSet speciesPoints(const md::RunRecord& run);  // XYZ, ISPAN of species 1..NSPEC
PointSet sitePoints(const md::SiteTables& sites);  // SXYZ, SRANGE of kinds 1..NSITE

// The distance SRFcalc cannot box: beyond box 50020 (r >= 500.21), or not a
// number. Points p (of kind i) and q (of kind j), column ip.
struct SrfOverflow {
  int ip = 0, i = 0, j = 0, p = 0, q = 0;
  double r = 0;
  double box = 0;  // trunc(100 r)
};

// SRFcalc's counting alone: orthogonal distances in the box a x b x c,
// whatever angles the run record holds; every distance enters the nearest
// distance RNEAR; boxes 1..`boxes` are added into IHIST (the caller clears
// it). Two ways that give identical IHIST and RNEAR:
//   srfCountReference: the plain loop over every pair, in the order the
//     pair loops are written; false at the first distance beyond box 50020
//     (*over names it; the tables are then partly filled).
//   srfCount: the cell list where no distance can reach beyond box 50020
//     (half the box diagonal lies below 500.21), else the plain loop.
bool srfCountReference(const PointSet& pts, double a, double b, double c, int boxes, Histograms& h,
                       SrfOverflow* over);
bool srfCount(const PointSet& pts, double a, double b, double c, int boxes, Histograms& h,
              SrfOverflow* over, int threads = 2);

// What countPairsCells did on its last call (for tests and the benchmark).
using CellStats = count::Stats;
CellStats lastCellStats(const Histograms& h);

// The distance kernel of the cell list: Best (the widest vectors the
// processor has) unless a test or the benchmark asks for one; a kernel the
// processor lacks falls back to the plain one.
using CellKernel = count::Kernel;
void setCellKernel(Histograms& h, CellKernel k);
bool cellKernelAvailable(CellKernel k);

// Cells per cut-off radius of the cell list (2 unless changed; for the
// benchmark's comparison of cell sizes).
void setCellsPerCutoff(Histograms& h, int k);

}  // namespace korb::analyzer
