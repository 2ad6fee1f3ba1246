// The analyzer's tables: the pair table, the histograms, and what the
// evaluation makes of them (g(r), RCN, first shells). One instance, a member
// of the program state (Analyzer::tables); the routines of the analyzer's
// core take it, or the part of it they use, by reference.
#pragma once

#include "analyzer/histogram.h"
#include "analyzer/limits.h"
#include "analyzer/pairs.h"
#include "base/fixed_array.h"
#include "base/zero_page_table.h"
#include "shell/first_shell.h"

namespace korb::analyzer {

// Row i belongs to radius RBOX(i - 1); column p is pair-table entry p.
// Row 1 is never evaluated; rows above NRCUT(2) keep what an earlier
// evaluation left.
struct PcfTables {
  ZeroPageFixed2<double, 1, LTB, 1, LPAIR> PCF;  // room for every entry, reversed ones too
  ZeroPageFixed2<double, 1, LTB, 1, LPAIRTAB> RCN;
};

// What the densities of the evaluation are made of. MD and MicroAVS data:
// NION of the species and the volume of the cell, oblique where its angles
// say so. Monte Carlo atom data: NION and the orthogonal box a b c (the
// Monte Carlo program knows no other box, whatever angles an earlier
// snapshot left). Site data: the site counts NSTOT of the site kinds and a b c.
enum class Basis { Species, OrthogonalSpecies, Sites };

// The first shell of each first-kind entry, as the last evaluation found it
// (shell.h).
struct ShellTable {
  Fixed<shell::ShellResult, 1, LPAIR> SHELL;  // first-kind entries 1..NSHELL
  int NSHELL = 0;
  ZeroPageFixed<double, 1, LTB> COUNTS;  // scratch: the counts of the entry searched
};

struct Tables {
  PairTables pairs;
  Histograms hist;   // IHIST, NRCUT, RNEAR
  PcfTables pcf;     // PCF, RCN
  ShellTable shell;  // first shell of each first-kind entry, after each evaluation
  // Kind of the last data read: 7 snapshot, 8 file08.dat histograms, 0 none.
  // Decides the names of the all-pairs files and the save dialog's defaults.
  int ISOURCE = 0;
  // What the evaluation divides by, set by the command that read the data.
  Basis basis = Basis::Species;
  // PCF holds every first-kind entry of the pair table, evaluated from the
  // counts and volume of the data read last (the structure factor item
  // needs that).
  bool evaluated = false;
};

}  // namespace korb::analyzer
