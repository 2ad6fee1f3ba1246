#!/usr/bin/env bash
# korb-rdf side by side (bench/interleave.py: whole processes in turn, medians
# with min-max, ratios median to median):
#   1. on a 4,096-ion LAMMPS dump of 100 frames (bench/rdf_kcl4096.in, made by LAMMPS
#      once and kept in the build folder), all pairs, 200 bins over 0..10 A: korb-rdf on
#      two threads and on one, against MDAnalysis InterRDF (bench/rdf_mdanalysis.py) and
#      LAMMPS' own `rerun` with `compute rdf` on one rank (bench/rdf_lammps_rerun.in, its
#      atoms from the first frame: bench/lammps_data_of.py);
#   2. the cost a pair of the count alone on the same frames (images_bench): korb-rdf's
#      count over every image, and the analyzer's minimum-image count, ns per pair
#      examined and per pair in range, on one thread and two;
#   3. reading the same dump alone (every frame parsed, no counting: traj_read_bench)
#      against cat of the file;
#   4. one frame of 1,000,000 atoms (traj_read_bench --make): time and peak memory,
#      korb-rdf against reading it alone on two threads and on one;
#   5. --angles for both triplets of KCl against the g(r) run alone.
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
lock cmake --build "$BUILD" --target korb-rdf traj_read_bench images_bench >/dev/null
RDF=$BUILD/rdf/korb-rdf
READ=$BUILD/bench/traj_read_bench
PAIRS=$BUILD/bench/images_bench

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
"$PY" "$ROOT/bench/lammps_data_of.py" "$DUMP" "$WORK/first.data"
echo "-- korb-rdf (all pairs, dr 0.05, rmax 10; threads 2 and 1) vs MDAnalysis InterRDF and"
echo "   LAMMPS rerun + compute rdf (one rank)"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --cwd "$WORK" \
  --ratio InterRDF/korb-rdf --ratio LAMMPS/korb-rdf --ratio korb-rdf-t1/korb-rdf \
  "korb-rdf=$RDF --threads 2 -o $WORK/rdf $DUMP" \
  "korb-rdf-t1=$RDF --threads 1 -o $WORK/rdf1 $DUMP" \
  "InterRDF=$PY $ROOT/bench/rdf_mdanalysis.py $DUMP" \
  "LAMMPS=lmp -in $ROOT/bench/rdf_lammps_rerun.in -var data $WORK/first.data -var dump $DUMP -log none"
"$PY" "$ROOT/bench/rdf_mdanalysis.py" "$DUMP"
sed -n '/^# pair/,$p' "$WORK/rdf/shell.dat"

echo "-- local structure: --angles for K- and Cl-centred triplets against g(r) alone"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --cwd "$WORK" --ratio angles/g \
  "g=$RDF --types 1=K,2=Cl -o $WORK/g $DUMP" \
  "angles=$RDF --types 1=K,2=Cl --angles Cl-K-Cl,K-Cl-K -o $WORK/angles $DUMP"

echo "-- the count alone, a pair's cost (median of 5 rounds over the 100 frames)"
for engine in 0 1; do
  for threads in 1 2; do "$PAIRS" "$DUMP" --minimum $engine --threads $threads; done
done

echo "-- reading alone (every frame parsed) vs cat"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" "reader=$READ $DUMP" "cat=cat $DUMP"

echo "-- one frame of 1,000,000 atoms"
"$READ" --make "$WORK/million.lammpstrj" 1000000 1 >/dev/null
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --ratio korb-rdf/reader --ratio reader-t1/reader \
  "korb-rdf=$RDF --threads 2 -o $WORK/million $WORK/million.lammpstrj" \
  "reader=$READ --threads 2 $WORK/million.lammpstrj" \
  "reader-t1=$READ --threads 1 $WORK/million.lammpstrj"
