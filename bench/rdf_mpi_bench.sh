#!/usr/bin/env bash
# korb-rdf-mpi on 2 ranks x 1 thread against korb-rdf-mpi on 1 rank x 2 threads
# (and the plain korb-rdf on 2 threads) on the 100-frame 4,096-ion dump that
# bench/rdf_bench.sh makes (bench/interleave.py: whole processes in turn,
# medians with min-max, ratios median to median), and
# a check that the 2-rank outputs equal the 1-rank ones apart from the rank line.
# (BUILD=dir for another build folder, RUNS=n runs a side, DUMP=file for another dump)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-7}
DUMP=${DUMP:-$BUILD/rdf-bench-data/kcl4096.lammpstrj}
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_btl=self,vader

"$ROOT/scripts/setup"
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target korb-rdf korb-rdf-mpi >/dev/null
[ -s "$DUMP" ] || { echo "no $DUMP: run bench/rdf_bench.sh once to make it"; exit 1; }
RDF=$BUILD/rdf/korb-rdf MPI=$BUILD/rdf/korb-rdf-mpi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== $(basename "$DUMP"): $(grep -c TIMESTEP "$DUMP") frames, $(sed -n 4p "$DUMP") atoms," \
  "$(du -m "$DUMP" | cut -f1) MB"
echo "-- 2 ranks x 1 thread (A) vs 1 rank x 2 threads (B)"
python3 "$ROOT/bench/interleave.py" -n "$RUNS" \
  "A=mpirun -np 2 $MPI --threads 1 -o $WORK/r2 $DUMP" \
  "B=mpirun -np 1 $MPI --threads 2 -o $WORK/r1 $DUMP"
echo "-- 2 ranks x 1 thread (A) vs korb-rdf, no MPI, 2 threads (B)"
python3 "$ROOT/bench/interleave.py" -n "$RUNS" \
  "A=mpirun -np 2 $MPI --threads 1 -o $WORK/r2 $DUMP" "B=$RDF --threads 2 -o $WORK/plain $DUMP"
for f in rdf.dat shell.dat; do
  cmp <(grep -v '^# mpi ranks' "$WORK/r2/$f") "$WORK/plain/$f" && echo "$f: 2 ranks = korb-rdf"
done
grep '^# mpi ranks' "$WORK/r2/rdf.dat"
