// Model runs for test fixtures, benchmark inputs and the example: a
// deterministic NaCl-like melt written as an MD run's files, histograms of
// jittered snapshots, and one configuration in the Monte Carlo formats
// (the writers themselves: md/writers.h).
#pragma once

#include <cstdint>
#include <string>

#include "md/writers.h"

namespace korb::tools {

// The models are made of the writers' records.
using md::AtomPositionFile;
using md::Deck;
using md::DeckCard;
using md::DeckElement;
using md::DeckPairCard;
using md::HistoryRecord;
using md::McSite;
using md::MgfFile;
using md::SiteFile;
using md::Snapshot;
using md::SnapshotAtom;
using md::appendHistoryRecord;
using md::atomPositionText;
using md::deckText;
using md::kHistoryValues;
using md::mgfText;
using md::siteFileText;
using md::snapshotText;

// ------------------------------------------------------------- a model run

// A deterministic NaCl-like melt: Na+ and Cl- on a rock-salt lattice with
// thermal displacements, heated through its melting point. Everything is
// derived from the seed, so a file made twice is the same file.
struct MeltModel {
  int cellsPerEdge = 4;       // rock-salt unit cells along each edge (8 atoms each)
  double lattice = 5.64;      // Å, unit-cell edge
  double temperature = 1300;  // K
  std::uint64_t seed = 20150626;
  int stepsPerRecord = 10;  // IRECRD(5)
  double timeStepFs = 2.0;
  long records = 1000;  // history records of the run (its length)
};

// The deck's card 3 gives the run's step count in an F10.2 field: a run
// takes at most this many steps.
inline constexpr long kMaxDeckSteps = 9999999;

// Fits the model's steps to a run of m.records records: as many steps per
// record as before or fewer, and longer ones, so every record still spans
// the same simulated time (the history is unchanged) while the step count
// fits card 3. The time step keeps at most two decimals (fs) so that every
// file gives it exactly. Throws std::invalid_argument when no choice fits.
void fitStepsToDeck(MeltModel& m);

Snapshot meltSnapshot(const MeltModel& m, bool longAtoms, int headerLayout);
Deck meltDeck(const MeltModel& m);
// Record i (1-based) of the melt's history.
HistoryRecord meltHistoryRecord(const MeltModel& m, long i);

// ------------------------------------------------------------- file08.dat

// The pair-distance histograms an MD run accumulates (file08.dat, the
// layout with integers in 8 columns): `frames` configurations made by
// displacing the snapshot's atoms at random (Gaussian, `jitter` Å), every
// atom pair counted once under the minimum image of the orthogonal cell, in
// boxes of 0.01 Å numbered 1..nrcut, one column per species pair.
std::string file08Text(const Snapshot& s, int nrcut, int frames, double jitter,
                       std::uint64_t seed);

// The same configuration in the three formats, made from a snapshot whose
// species are the site kinds (at most three for the site file). The site
// file gives each site its `neighbours` nearest sites (minimum image).
SiteFile siteFileOf(const Snapshot& s, int version, int neighbours);
AtomPositionFile atomPositionsOf(const Snapshot& s);
MgfFile mgfOf(const Snapshot& s);

}  // namespace korb::tools
