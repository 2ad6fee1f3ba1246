// The time curves of korb-msd, over the whole trajectory and over each of
// its blocks at once: one pass over the atoms' series computes every run.
#pragma once

#include <vector>

#include "transport/motion.h"

namespace korb::transport {

// Frames [from, from + frames), lags 0 .. maxLag.
struct Run {
  int from = 0, frames = 0, maxLag = 0;
};

struct Curves {
  std::vector<std::vector<double>> msd;    // per species: mean over its atoms, A^2
  std::vector<std::vector<double>> vacf;   // per species: <v(0) . v(t)>, (A/ps)^2 (velocities)
  std::vector<std::vector<double>> cross;  // per pair a <= b (pairIndex): <dR_a . dR_b>, A^2
  std::vector<double> charge;              // <|dJ|^2>, J = sum q r: e^2 A^2 (charges)
  std::vector<double> current;             // <I(0) . I(t)>, I = sum q v: e^2 A^2/ps^2
};

// The pairs of species whose collective terms are computed: all of them up
// to this many species (each pair is a transform of every run).
constexpr int kMostSpeciesForPairs = 16;
inline int pairIndex(int a, int b, int species) {  // a <= b
  return a * species - a * (a - 1) / 2 + (b - a);
}

std::vector<Curves> curvesOf(const Motion& m, const std::vector<Run>& runs, int threads);

}  // namespace korb::transport
