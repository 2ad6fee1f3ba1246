#!/usr/bin/env bash
# korb-rdf side by side (bench/interleave.py: whole processes in turn, medians
# with min-max, ratios median to median):
#   1. on a 4,096-ion LAMMPS dump of 100 frames (bench/rdf_kcl4096.in, made by LAMMPS
#      once and kept in the build folder) against MDAnalysis InterRDF on the same dump,
#      same bins (200 over 0..10 A), all pairs (bench/rdf_mdanalysis.py);
#   2. reading the same dump alone (every frame parsed, no counting: traj_read_bench)
#      against cat of the file;
#   3. one frame of 1,000,000 atoms (traj_read_bench --make): time and peak memory.
# (BUILD=dir for another build folder, RUNS=n runs a side, DUMP=file for another dump)
#
# Installs Debian's lammps and python3-mdanalysis when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RUNS=${RUNS:-5}
PY=/usr/bin/python3

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
need=()
"$PY" -c 'import MDAnalysis' 2>/dev/null || need+=(python3-mdanalysis)
command -v lmp >/dev/null || need+=(lammps)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]} ..."
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${need[@]}" >/dev/null
fi

lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target korb-rdf traj_read_bench >/dev/null
RDF=$BUILD/rdf/korb-rdf
READ=$BUILD/bench/traj_read_bench

DATA=$BUILD/rdf-bench-data
mkdir -p "$DATA"
DUMP=${DUMP:-$DATA/kcl4096.lammpstrj}
if [ ! -s "$DUMP" ]; then
  echo "making $DUMP with LAMMPS (some minutes) ..."
  (cd "$DATA" && cp "$ROOT/bench/rdf_kcl4096.in" . &&
    mpirun --allow-run-as-root -np 2 lmp -in rdf_kcl4096.in -log rdf_kcl4096.log >/dev/null)
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== $(basename "$DUMP"): $(grep -c TIMESTEP "$DUMP") frames, $(sed -n 4p "$DUMP") atoms," \
  "$(du -m "$DUMP" | cut -f1) MB"
echo "-- korb-rdf (all pairs, dr 0.05, rmax 10, threads 2) vs MDAnalysis InterRDF"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --ratio InterRDF/korb-rdf \
  "korb-rdf=$RDF --threads 2 -o $WORK/rdf $DUMP" "InterRDF=$PY $ROOT/bench/rdf_mdanalysis.py $DUMP"
"$PY" "$ROOT/bench/rdf_mdanalysis.py" "$DUMP"
sed -n '/^# pair/,$p' "$WORK/rdf/shell.dat"

echo "-- reading alone (every frame parsed) vs cat"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" "reader=$READ $DUMP" "cat=cat $DUMP"

echo "-- one frame of 1,000,000 atoms"
"$READ" --make "$WORK/million.lammpstrj" 1000000 1 >/dev/null
"$PY" "$ROOT/bench/interleave.py" -n 3 --ratio korb-rdf/reader \
  "korb-rdf=$RDF --threads 2 -o $WORK/million $WORK/million.lammpstrj" \
  "reader=$READ $WORK/million.lammpstrj"
