// Pair correlation functions g(r) (PCF), running coordination numbers (RCN)
// and nearest distances of every pair-table entry, from the histograms.
#pragma once

#include <string_view>

#include "analyzer/limits.h"
#include "analyzer/tables.h"
#include "base/console.h"
#include "md/run_record.h"

namespace korb::analyzer {

struct McData;
struct Settings;

// What the evaluation shows at its pause after each "NRECRD(2)" record.
inline constexpr std::string_view kPausePrompt = " Press Enter to continue";

// 4/3 pi, with pi written as 3.141592654, as the shell volumes always used.
inline constexpr double kShellFactor = 4.1887902053333335;

// Volume of the cell: a b c for an orthogonal cell; for an oblique one
// (isOblique) a b c sqrt(1 - ca^2 - cb^2 - cg^2 + 2 ca cb cg).
double cellVolume(const md::RunRecord& run);

// The atoms (or sites) of kind k and the volume the evaluation divides by,
// for the `basis` the last command that read data set: NION of the run, or
// NSTOT of the site tables in `mc`.
int evaluationCount(const md::RunRecord& run, const McData& mc, Basis basis, int k);
double evaluationVolume(const md::RunRecord& run, Basis basis);

// Evaluates pair-table entry p of `t` from its histograms: mode 0 for
// first-kind entries (RNEAR(p) starts again from 100000.0), mode 1 for
// reversed ones (which read the histogram column of their mirror entry).
// The densities come from `run` (NION, CELL, NRECRD(2)) or, for site data,
// from the site tables of `mc`; the box width is DRBOX of `s`. Writes the
// "NRECRD(2)" record on `con`. Stops the program (code 9898) when the pair
// density is zero.
void PCFcalc(int p, int mode, const md::RunRecord& run, const McData& mc, const Settings& s,
             Tables& t, Console& con);

// Evaluates every entry (1..NPAIR1 in mode 0, then the reversed ones in
// mode 1), pauses once, then finds and shows the first shells (shell.h).
// Writes no file: PCFall (analysis.h) adds the all-pairs files of the MD
// commands; the Monte Carlo and MicroAVS commands call this alone.
void evaluatePairs(const md::RunRecord& run, const McData& mc, const Settings& s, Tables& t,
                   Console& con);

}  // namespace korb::analyzer
