#!/usr/bin/env bash
# The snapshot histogram side by side with the plain all-pairs loop and
# MDAnalysis InterRDF, on one generated configuration of ATOMS atoms (default
# 32,000: two species at random positions in an 80 A cell), boxes of 0.01 A
# up to 10.01 A (NRCUT(2) = 1001; InterRDF: 1001 bins over 0..10.01), in one
# run. Prints every time as the median and the spread (min-max) of REPEAT
# runs, ratios as median to median of runs taken in turn (A, B, A, B, ...)
# in one go, best-of figures only beside them and labelled; and whether the
# cell list and the plain loop agreed box for box.
#
#   bench/histogram_bench.sh            orthogonal cell
#   bench/histogram_bench.sh --shear    sheared cell (beta 82, gamma 75 degrees)
#   (BUILD=dir to use another build directory, ATOMS=n, REPEAT=k rounds in
#   process, RUNS=n and RUNS_TOOLS=n rounds of the whole-process comparisons)
#
# The plain loop is timed twice: as the tests' reference is built (the
# portable Release build), and compiled for speed (count_native_bench: the
# counting engine's own sources again with -O3 -march=native, the plain loop
# and the cell list in turn), so the speed-up means what a reader takes it to.
#
# Also times the whole analysis of the file07 command on the same atoms
# written as a snapshot (in process: read, pair table, histogram, g(r) of
# every pair, the two table files), and the Monte Carlo and MicroAVS inputs
# side by side with the plain loop: SRFcalc over 21,000 sites of three kinds
# (boxes 1..801), and the MicroAVS command's work on a file of LNI = 32,109
# atoms with its control deck.
#
# Installs Debian's python3-mdanalysis (and python3-scipy) when missing.
# InterRDF gets the same atoms as Cartesian positions in an in-memory
# Universe (bench/histogram_mdanalysis.py); its run() is timed alone, and the
# whole process beside the scripted program. scipy's cKDTree counts the pairs
# of the same atoms into the same 1001 bins (bench/histogram_ckdtree.py:
# count_neighbors over a periodic box, the tree's construction and the
# count; orthogonal cells only).
#
# The scripted program is also split into its phases: start (the program
# run with a session that only opens and cancels a dialog), and read,
# histogram, evaluation and writing timed in process, step by step.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
ATOMS=${ATOMS:-32000}
REPEAT=${REPEAT:-7}
SHEAR=()
if [ "${1:-}" = "--shear" ]; then SHEAR=(--shear); fi
PY=/usr/bin/python3  # Debian's interpreter, the one python3-mdanalysis installs into

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! "$PY" -c 'import MDAnalysis, scipy' 2>/dev/null; then
  echo "installing python3-mdanalysis and python3-scipy ..."
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq python3-mdanalysis python3-scipy >/dev/null
fi

# KORB_LOCK_HELD=1: the caller already holds the build lock (it runs this
# whole script under /work/buildlock.sh, so that no build disturbs the times).
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target histogram_bench count_native_bench korb-qel04 >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
XYZ=$WORK/atoms.txt

status=0
mkdir -p "$WORK/run"
"$BUILD/bench/histogram_bench" --file07 --atoms "$ATOMS" "${SHEAR[@]}" --write "$WORK/run/file07.dat"
# One pause for the evaluation, then the Display Menu is cancelled.
printf 'menu 2. file07.dat type (a snap shot)\npress OK\ntype\npress Cancel this dialog\n' \
  >"$WORK/run/session"
# Start alone: the same program opens the file dialog and cancels it.
printf 'menu 2. file07.dat type (a snap shot)\npress Cancel\n' >"$WORK/run/start"
# First, while the machine is as a user finds it: the plain loops and the
# Python tools below leave it in a state (its memory in use and scattered)
# that slowed the next fresh processes by a fifth to a third in our runs.
# What the build and the snapshot's generation wrote is put on the disk
# first: the program syncs its three table files, and a sync's journal
# commit also writes what else waits to be written (right after a build,
# tens of megabytes), a cost that belongs to neither program timed.
echo "whole processes in turn: the scripted program, its start alone, cat ..."
sync
processes=$("$PY" "$ROOT/bench/interleave.py" -n "${RUNS:-41}" --cwd "$WORK/run" \
  "korb-qel04=$BUILD/analyzer/korb-qel04 --script session" \
  "start=$BUILD/analyzer/korb-qel04 --script start" \
  "cat=cat file07.dat") || status=$?

echo "counting $ATOMS atoms: cell list and plain loop in turn, $REPEAT rounds ..."
ours=$("$BUILD/bench/histogram_bench" --compare --atoms "$ATOMS" --repeat "$REPEAT" \
  "${SHEAR[@]}" --xyz "$XYZ") || status=$?
echo "the same count compiled with -O3 -march=native: plain loop and cell list in turn ..."
native=$("$BUILD/bench/count_native_bench" "$XYZ" --repeat "$REPEAT") || status=$?
echo "timing the whole file07 analysis of the same atoms (read, histogram, g(r), tables) ..."
whole=$("$BUILD/bench/histogram_bench" --file07 --atoms "$ATOMS" --repeat "$REPEAT" \
  "${SHEAR[@]}") || status=$?
echo "SRFcalc over 21,000 sites: fast count and plain loop in turn ..."
sites=$("$BUILD/bench/histogram_bench" --srf-sites --repeat "$REPEAT") || status=$?
echo "a MicroAVS file of 32,109 atoms: the whole command's work and the count against the plain loop ..."
mgfrun=$("$BUILD/bench/histogram_bench" --mgf --repeat 5) || status=$?
echo "MDAnalysis InterRDF run() and scipy's cKDTree on the same atoms (3 runs each) ..."
# Their imports warn about deprecated modules on stderr: shown only on failure.
mda=$("$PY" "$ROOT/bench/histogram_mdanalysis.py" "$XYZ" 3 2>"$WORK/mda.err") ||
  { cat "$WORK/mda.err" >&2; exit 1; }
read -r mda_s mda_min mda_max mda_pairs mda_version <<<"$mda"
kdt=$("$PY" "$ROOT/bench/histogram_ckdtree.py" "$XYZ" 3 2>"$WORK/kdt.err") ||
  { cat "$WORK/kdt.err" >&2; exit 1; }
read -r kdt_s kdt_min kdt_max kdt_pairs kdt_version <<<"$kdt"

field() {
  printf '%s\n' "$ours $native $whole $sites $mgfrun" | tr ' ' '\n' | sed -n "s/^$1=//p" | head -n 1
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
# A time: median (min-max), with its best beside it.
spread() {
  printf '%9.4f s  (%.4f-%.4f; best-of-%s %.4f)' "$(field "$1")" "$(field "$1_min")" \
    "$(field "$1_max")" "$2" "$(field "$1_min")"
}
cells2=$(field cells_2threads)
plain=$(field plain)

printf '\n%s atoms, %s cell, 1001 boxes of 0.01 A (cell list %s cells, reach %s; %s of %s pairs examined)\n' \
  "$(field atoms)" "$(field cell)" "$(field cells)" "$(field reach)" "$(field examined)" "$(field all_pairs)"
printf '  times: median (min-max) of %s rounds taken in turn\n' "$REPEAT"
printf '  %-38s %s   (target < 0.010)\n' "cell list, 2 threads" "$(spread cells_2threads "$REPEAT")"
printf '  %-38s %s\n' "cell list, 1 thread" "$(spread cells_1thread "$REPEAT")"
printf '  %-38s %s\n' "plain all-pairs loop (tests' reference)" "$(spread plain "$REPEAT")"
printf '  distance kernels, 2 threads: %s   (minimum images from the cells: %s)\n' \
  "$(field kernels | tr ',' '\n' |
    awk -F: '{ printf "%s%s %.1f ms (%.1f-%.1f)", (NR > 1 ? ", " : ""), $1, $2 * 1000, $3 * 1000, $4 * 1000 }')" \
  "$(field cell_images)"
printf '  identical IHIST and RNEAR: %s\n' "$(field identical)"
printf '  plain / cell list (2 threads) = %s   (median to median; target >= 30)\n' \
  "$(ratio "$plain" "$cells2")"
printf '  compiled with -O3 -march=native (count_native_bench, in turn):\n'
printf '  %-38s %s\n' "plain all-pairs loop" "$(spread native_plain "$REPEAT")"
printf '  %-38s %s\n' "cell list, 2 threads" "$(spread native_cells_2threads "$REPEAT")"
printf '  identical counts: %s\n' "$(field native_identical)"
printf '  plain (-O3 -march=native) / cell list (2 threads, same build) = %s   (median to median)\n' \
  "$(ratio "$(field native_plain)" "$(field native_cells_2threads)")"
printf '  %-38s %9.3f s  (%.3f-%.3f, 3 runs; MDAnalysis %s)\n' "InterRDF run()" "$mda_s" \
  "$mda_min" "$mda_max" "$mda_version"
if [ "$kdt_s" != nan ]; then
  printf '  %-38s %9.3f s  (%.3f-%.3f, 3 runs; scipy %s)\n' "cKDTree build + count" "$kdt_s" \
    "$kdt_min" "$kdt_max" "$kdt_version"
fi
printf '  pairs within the boxes: ours %s (r in 0.01..10.02), InterRDF %s (r in 0..10.01)' \
  "$(field counted)" "$mda_pairs"
if [ "$kdt_s" != nan ]; then printf ', cKDTree %s (r in 0..10.01)' "$kdt_pairs"; fi
printf '\n  %-38s %s   (snapshot of %s bytes)\n' "whole file07 analysis, in process" \
  "$(spread file07_analysis "$REPEAT")" "$(field file07_bytes)"
printf '    phases (medians): read %.4f s, histogram %.4f, evaluation %.4f, writing %.4f\n' \
  "$(field phase_read)" "$(field phase_histogram)" "$(field phase_evaluation)" \
  "$(field phase_writing)"

printf '\nwhole processes in turn (timed first): the scripted program on the snapshot, its start alone, cat of the snapshot\n'
printf '%s\n' "$processes"
printf '\nwhole processes in turn: the scripted program, InterRDF and cKDTree as a user runs them\n'
compare=("korb-qel04=$BUILD/analyzer/korb-qel04 --script session"
  "InterRDF=$PY $ROOT/bench/histogram_mdanalysis.py $XYZ")
ratios=(--ratio InterRDF/korb-qel04)
if [ "$kdt_s" != nan ]; then
  compare+=("cKDTree=$PY $ROOT/bench/histogram_ckdtree.py $XYZ")
  ratios+=(--ratio cKDTree/korb-qel04)
fi
"$PY" "$ROOT/bench/interleave.py" -n "${RUNS_TOOLS:-5}" --cwd "$WORK/run" "${ratios[@]}" \
  "${compare[@]}" || status=$?

printf '\nSRFcalc, site variant: %s sites of three kinds, boxes 1..801 (%s rounds in turn)\n' \
  "$(field sites)" "$REPEAT"
printf '  %-38s %s\n' "fast count, 2 threads" "$(spread srf_cells_2threads "$REPEAT")"
printf '  %-38s %s\n' "fast count, 1 thread" "$(spread srf_cells_1thread "$REPEAT")"
printf '  %-38s %s\n' "plain all-pairs loop" "$(spread srf_plain "$REPEAT")"
printf '  identical IHIST and RNEAR: %s\n' "$(field srf_identical)"
printf '  plain / fast (2 threads) = %s   (median to median)\n' \
  "$(ratio "$(field srf_plain)" "$(field srf_cells_2threads)")"

printf '\nMicroAVS file of %s atoms (%s bytes) with its control deck (5 rounds)\n' \
  "$(field mgf_atoms)" "$(field mgf_bytes)"
printf '  %-38s %s\n' "whole MicroAVS command, in process" "$(spread mgf_analysis 5)"
printf '  %-38s %s\n' "its count, cell list, 2 threads" "$(spread mgf_cells_2threads 5)"
printf '  %-38s %s\n' "its count, plain all-pairs loop" "$(spread mgf_plain 5)"
printf '  identical IHIST and RNEAR: %s\n' "$(field mgf_identical)"
printf '  plain / cell list (2 threads) = %s   (median to median)\n' \
  "$(ratio "$(field mgf_plain)" "$(field mgf_cells_2threads)")"
printf '  MicroAVS command / whole file07 analysis = %s   (medians of separate runs; target about 1)\n' \
  "$(ratio "$(field mgf_analysis)" "$(field file07_analysis)")"
exit "$status"
