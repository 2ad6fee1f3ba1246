#!/usr/bin/env bash
# The snapshot histogram side by side with the plain all-pairs loop and
# MDAnalysis InterRDF, on one generated configuration of ATOMS atoms (default
# 32,000: two species at random positions in an 80 A cell), boxes of 0.01 A
# up to 10.01 A (NRCUT(2) = 1001; InterRDF: 1001 bins over 0..10.01), in one
# run. Prints the times, the ratios and whether the cell list and the plain
# loop agreed box for box.
#
#   bench/histogram_bench.sh            orthogonal cell
#   bench/histogram_bench.sh --shear    sheared cell (beta 82, gamma 75 degrees)
#   (BUILD=dir to use another build directory, ATOMS=n, REPEAT=k)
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
# Universe; only its run() is timed (not the interpreter start, the import
# or building the Universe). scipy's cKDTree counts the pairs of the same
# atoms into the same 1001 bins (count_neighbors over a periodic box; the
# tree's construction and the count are timed; orthogonal cells only).
#
# The scripted program is also split into its phases: start (the program
# run with a session that only opens and cancels a dialog), and read,
# histogram, evaluation and writing timed in process, step by step.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
ATOMS=${ATOMS:-32000}
REPEAT=${REPEAT:-5}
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
lock cmake --build "$BUILD" --target histogram_bench korb-qel04 >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
XYZ=$WORK/atoms.txt

echo "counting $ATOMS atoms with the cell list (best of $REPEAT) and the plain loop (once) ..."
status=0
ours=$("$BUILD/bench/histogram_bench" --compare --atoms "$ATOMS" --repeat "$REPEAT" \
  "${SHEAR[@]}" --xyz "$XYZ") || status=$?
echo "timing the whole file07 analysis of the same atoms (read, histogram, g(r), tables) ..."
whole=$("$BUILD/bench/histogram_bench" --file07 --atoms "$ATOMS" "${SHEAR[@]}") || status=$?
echo "SRFcalc over 21,000 sites: fast count (best of $REPEAT) and the plain loop (once) ..."
sites=$("$BUILD/bench/histogram_bench" --srf-sites --repeat "$REPEAT") || status=$?
echo "a MicroAVS file of 32,109 atoms: the whole command's work and the count against the plain loop ..."
mgfrun=$("$BUILD/bench/histogram_bench" --mgf --repeat 3) || status=$?
echo "timing the program itself: korb-qel04 --script, the file07 command on that snapshot ..."
mkdir -p "$WORK/run"
"$BUILD/bench/histogram_bench" --file07 --atoms "$ATOMS" "${SHEAR[@]}" --write "$WORK/run/file07.dat"
# One pause for the evaluation, then the Display Menu is cancelled.
printf 'menu 2. file07.dat type (a snap shot)\npress OK\ntype\npress Cancel this dialog\n' \
  >"$WORK/run/session"
# Start alone: the same program opens the file dialog and cancels it.
printf 'menu 2. file07.dat type (a snap shot)\npress Cancel\n' >"$WORK/run/start"
best_run() {  # best_run COMMAND...: best wall time of REPEAT runs, in the run folder
  (cd "$WORK/run" && "$PY" - "$REPEAT" "$@" <<'PYEOF'
import subprocess, sys, time
repeat, cmd = int(sys.argv[1]), sys.argv[2:]
best, status = None, 0
for _ in range(max(1, repeat)):
    t0 = time.perf_counter()
    status = subprocess.run(cmd, stdout=subprocess.DEVNULL).returncode or status
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
print(f"{best:.6f}")
sys.exit(status)
PYEOF
  ) || status=$?
}
scripted=$(best_run "$BUILD/analyzer/korb-qel04" --script session)
started=$(best_run "$BUILD/analyzer/korb-qel04" --script start)
catted=$(best_run cat file07.dat)
field() { printf '%s\n' "$ours $whole $sites $mgfrun" | tr ' ' '\n' | sed -n "s/^$1=//p" | head -n 1; }

echo "running MDAnalysis InterRDF on the same atoms ..."
# Its import warns about deprecated modules on stderr: shown only on failure.
mda=$("$PY" - "$XYZ" "$REPEAT" 2>"$WORK/mda.err" <<'PYEOF'
import sys, time, warnings
import numpy as np
import MDAnalysis as mda
from MDAnalysis.analysis.rdf import InterRDF
from MDAnalysis.lib.mdamath import triclinic_vectors
warnings.filterwarnings("ignore")
path, repeat = sys.argv[1], int(sys.argv[2])
with open(path) as f:
    head = f.readline().split()
n = int(head[0])
dims = np.array([float(v) for v in head[1:7]], dtype=np.float32)
data = np.loadtxt(path, skiprows=1)
frac = data[:, :3]
u = mda.Universe.empty(n, trajectory=True)
u.dimensions = dims
u.atoms.positions = (frac @ triclinic_vectors(dims)).astype(np.float32)
best = None
for _ in range(max(1, min(repeat, 3))):
    rdf = InterRDF(u.atoms, u.atoms, nbins=1001, range=(0.0, 10.01))
    t0 = time.perf_counter()
    rdf.run()
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
count = rdf.results.count if hasattr(rdf, "results") else rdf.count
# InterRDF counts every pair both ways and each atom with itself (at 0).
pairs = int((count.sum() - n) // 2)
print(f"{best:.6f} {pairs} {mda.__version__}")
PYEOF
) || { cat "$WORK/mda.err" >&2; exit 1; }
read -r mda_s mda_pairs mda_version <<<"$mda"

echo "running scipy's cKDTree count on the same atoms ..."
kdt=$("$PY" - "$XYZ" "$REPEAT" 2>"$WORK/kdt.err" <<'PYEOF'
import sys, time
import numpy as np
import scipy
from scipy.spatial import cKDTree
path, repeat = sys.argv[1], int(sys.argv[2])
with open(path) as f:
    head = f.readline().split()
n = int(head[0])
cell = [float(v) for v in head[1:7]]
if any(abs(a - 90.0) > 1e-9 for a in cell[3:6]):
    print(f"nan 0 {scipy.__version__}")  # the tree knows orthogonal periodic boxes only
    sys.exit(0)
box = np.array(cell[:3])
pos = np.loadtxt(path, skiprows=1)[:, :3] * box
pos = np.mod(pos, box)  # the tree wants positions inside the box
edges = np.linspace(0.0, 10.01, 1002)
best = None
for _ in range(max(1, min(repeat, 3))):
    t0 = time.perf_counter()
    tree = cKDTree(pos, boxsize=box)
    counts = tree.count_neighbors(tree, edges, cumulative=False)
    t = time.perf_counter() - t0
    best = t if best is None else min(best, t)
# Ordered pairs and each atom with itself (at 0), as InterRDF.
pairs = int((counts.sum() - n) // 2)
print(f"{best:.6f} {pairs} {scipy.__version__}")
PYEOF
) || { cat "$WORK/kdt.err" >&2; exit 1; }
read -r kdt_s kdt_pairs kdt_version <<<"$kdt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
cells2=$(field cells_2threads)
cells1=$(field cells_1thread)
plain=$(field plain)

printf '\n%s atoms, %s cell, 1001 boxes of 0.01 A (cell list %s cells, reach %s; %s of %s pairs examined)\n' \
  "$(field atoms)" "$(field cell)" "$(field cells)" "$(field reach)" "$(field examined)" "$(field all_pairs)"
printf '  %-36s %9.4f s   (target < 0.010)\n' "cell list, 2 threads (best of $REPEAT)" "$cells2"
printf '  %-36s %9.4f s\n' "cell list, 1 thread (best of $REPEAT)" "$cells1"
printf '  %-36s %9.3f s\n' "plain all-pairs loop" "$plain"
printf '  distance kernels, 2 threads: %s   (minimum images from the cells: %s)\n' \
  "$(field kernels | tr ',' '\n' | awk -F: '{ printf "%s%s %.1f ms", (NR > 1 ? ", " : ""), $1, $2 * 1000 }')" \
  "$(field cell_images)"
printf '  %-36s %9.3f s   (MDAnalysis %s)\n' "InterRDF run() (best of 3)" "$mda_s" "$mda_version"
if [ "$kdt_s" != nan ]; then
  printf '  %-36s %9.3f s   (scipy %s)\n' "cKDTree build + count (best of 3)" "$kdt_s" "$kdt_version"
fi
printf '  %-36s %9.3f s   (snapshot of %s bytes)\n' "whole file07 analysis, in process" \
  "$(field file07_analysis)" "$(field file07_bytes)"
printf '  %-36s %9.3f s   (best of %s; cat of the snapshot %.4f s, ratio %s)\n' \
  "whole file07 analysis, scripted program" "$scripted" "$REPEAT" "$catted" \
  "$(ratio "$scripted" "$catted")"
printf '    phases: start %.3f s (program, dialog, exit), read %.3f, histogram %.3f, evaluation %.3f, writing %.3f s\n' \
  "$started" "$(field phase_read)" "$(field phase_histogram)" "$(field phase_evaluation)" \
  "$(field phase_writing)"
printf '  pairs within the boxes: ours %s (r in 0.01..10.02), InterRDF %s (r in 0..10.01)\n' \
  "$(field counted)" "$mda_pairs"
printf '  identical IHIST and RNEAR: %s\n' "$(field identical)"
printf '  plain / cell list (2 threads) = %s   (target >= 30)\n' "$(ratio "$plain" "$cells2")"
printf '  InterRDF / cell list (2 threads) = %s   (target >= 20)\n' "$(ratio "$mda_s" "$cells2")"
printf '  InterRDF / whole file07 analysis = %s   (target > 1)\n' \
  "$(ratio "$mda_s" "$(field file07_analysis)")"
printf '  InterRDF / scripted program = %s   (target >= 40)\n' "$(ratio "$mda_s" "$scripted")"
if [ "$kdt_s" != nan ]; then
  printf '  pairs within the bins: cKDTree %s (r in 0..10.01)\n' "$kdt_pairs"
  printf '  cKDTree / scripted program = %s\n' "$(ratio "$kdt_s" "$scripted")"
fi

printf '\nSRFcalc, site variant: %s sites of three kinds, boxes 1..801\n' "$(field sites)"
printf '  %-36s %9.3f s\n' "fast count, 2 threads (best of $REPEAT)" "$(field srf_cells_2threads)"
printf '  %-36s %9.3f s\n' "fast count, 1 thread (best of $REPEAT)" "$(field srf_cells_1thread)"
printf '  %-36s %9.3f s\n' "plain all-pairs loop" "$(field srf_plain)"
printf '  identical IHIST and RNEAR: %s\n' "$(field srf_identical)"
printf '  plain / fast (2 threads) = %s\n' "$(ratio "$(field srf_plain)" "$(field srf_cells_2threads)")"

printf '\nMicroAVS file of %s atoms (%s bytes) with its control deck\n' "$(field mgf_atoms)" \
  "$(field mgf_bytes)"
printf '  %-36s %9.3f s\n' "whole MicroAVS command, in process" "$(field mgf_analysis)"
printf '  %-36s %9.3f s\n' "its count, cell list, 2 threads" "$(field mgf_cells_2threads)"
printf '  %-36s %9.3f s\n' "its count, plain all-pairs loop" "$(field mgf_plain)"
printf '  identical IHIST and RNEAR: %s\n' "$(field mgf_identical)"
printf '  plain / cell list (2 threads) = %s\n' \
  "$(ratio "$(field mgf_plain)" "$(field mgf_cells_2threads)")"
printf '  MicroAVS command / whole file07 analysis = %s   (target about 1)\n' \
  "$(ratio "$(field mgf_analysis)" "$(field file07_analysis)")"
exit "$status"
