#!/usr/bin/env bash
# The trajectory reader alone (every frame parsed, nothing counted) beside
# `cat` of the same file, on generated LAMMPS dumps of ATOMS atoms and FRAMES
# frames (default 4,096 and 100): one written as LAMMPS writes by default
# (%g, 6 digits), one with full precision (%.15g). Each pair of commands runs
# RUNS times in turn (reader, cat, reader, cat, ...); prints the medians with
# min and max, and the median of the pairwise ratios. Uses farm-bench when it
# is on the PATH (whole processes timed from outside), else a loop of its own
# (whose shell and clock calls add the same few milliseconds to both sides).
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

now() { date +%s%N; }
stats() {  # name, then values: median [min max]
  local name=$1; shift
  printf '%s\n' "$@" | sort -g | awk -v n="$name" '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "  %-22s median %8.4f   [min %8.4f, max %8.4f]\n", n, m, v[1], v[NR] }'
}

for digits in 6 15; do
  FILE=$WORK/dump_$digits.lammpstrj
  "$READER" --make "$FILE" "$ATOMS" "$FRAMES" "$digits"
  BYTES=$(stat -c %s "$FILE")
  cat "$FILE" >/dev/null  # into the page cache
  "$READER" "$FILE" >/dev/null
  if command -v farm-bench >/dev/null; then
    # Whole processes timed from outside, A and B in turn, ratios pair by pair.
    echo "$ATOMS atoms x $FRAMES frames, %.${digits}g, $((BYTES / 1000000)) MB (A: reader, B: cat):"
    farm-bench -n "$RUNS" --vs "sh -c 'exec cat $FILE >/dev/null'" -- \
      sh -c "exec $READER $FILE >/dev/null" | grep -E 'wall|cpu s|A/B cpu'
    continue
  fi
  reader=() catted=() ratio=()
  for _ in $(seq "$RUNS"); do
    t0=$(now); "$READER" "$FILE" >/dev/null; t1=$(now)
    cat "$FILE" >/dev/null; t2=$(now)
    a=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
    b=$(awk -v a="$t1" -v b="$t2" 'BEGIN { printf "%.6f", (b - a) / 1e9 }')
    reader+=("$a") catted+=("$b")
    ratio+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')")
  done
  echo "$ATOMS atoms x $FRAMES frames, %.${digits}g, $((BYTES / 1000000)) MB, $RUNS runs each, wall s:"
  stats "reader (parse all)" "${reader[@]}"
  stats "cat" "${catted[@]}"
  stats "reader / cat" "${ratio[@]}"
done
