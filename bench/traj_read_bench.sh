#!/usr/bin/env bash
# The trajectory reader alone (every frame parsed, nothing counted) beside
# `cat` of the same file, on generated LAMMPS dumps of ATOMS atoms and FRAMES
# frames (default 4,096 and 100): one written as LAMMPS writes by default
# (%g, 6 digits), one with full precision (%.15g). Each pair of commands runs
# RUNS times in turn (reader, cat, reader, cat, ...) as whole processes
# (bench/interleave.py); prints the medians with min and max, and the ratio
# median to median.
#
#   bench/traj_read_bench.sh          (BUILD=dir to use another build directory)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
ATOMS=${ATOMS:-4096}
FRAMES=${FRAMES:-100}
RUNS=${RUNS:-21}

lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target traj_read_bench >/dev/null
READER=$BUILD/bench/traj_read_bench

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for digits in 6 15; do
  FILE=$WORK/dump_$digits.lammpstrj
  "$READER" --make "$FILE" "$ATOMS" "$FRAMES" "$digits"
  BYTES=$(stat -c %s "$FILE")
  cat "$FILE" >/dev/null  # into the page cache
  echo "$ATOMS atoms x $FRAMES frames, %.${digits}g, $((BYTES / 1000000)) MB:"
  /usr/bin/python3 "$ROOT/bench/interleave.py" -n "$RUNS" \
    "reader=$READER $FILE" "cat=cat $FILE"
done
