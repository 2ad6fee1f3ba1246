#!/usr/bin/env bash
# korb-msd side by side with MDAnalysis' EinsteinMSD (bench/msd_mdanalysis.py,
# fft=False: its FFT path needs tidynamics, not installed here), whole
# processes timed in turn by bench/interleave.py (medians with min-max, ratios
# median to median):
#   a. molten KCl (KCL=file, default examples/kcl_msd.lammpstrj.gz, unpacked to
#      scratch first so that neither side pays for gzip): korb-msd --dt 1
#      --blocks 5 on two threads against EinsteinMSD over both species, RUNS
#      rounds;
#   b. a random walk of 4,096 atoms x 10,000 frames (bench/msd_gen, about 1.2 GB,
#      written once to $SCRATCH and kept): korb-msd --dt 1 alone over RUNS rounds,
#      then against EinsteinMSD over RUNS_SLOW rounds (no warm-up round: the plain
#      EinsteinMSD took 81 minutes a run here);
#   c. the memory case: 10,000 atoms x 100,000 frames (10^9 atom lines, 31 GB of
#      text, 24 GB of positions: past korb-msd's --memory budget, so they go
#      through its scratch file) streamed from msd_gen through a named pipe into
#      one run of korb-msd: wall time and peak resident memory (/usr/bin/time -v).
# Each side's MSD at a few lags is printed with the ratio korb-msd / MDAnalysis:
# korb-msd takes off the centre of mass of all atoms, which lowers a random
# walk's MSD by a factor of about 1 - 1/N; molten KCl's centre barely moves.
#
# Environment: BUILD (default build-release), RUNS (5), RUNS_SLOW (1), CASES (abc),
# KCL, SCRATCH (/tmp/korb-msd-bench), B_ATOMS/B_FRAMES (4096/10000),
# C_ATOMS/C_FRAMES (10000/100000), C_ARGS (more korb-msd options for case c).
#
# Installs Debian's python3-mdanalysis when missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-release}
RUNS=${RUNS:-5}
RUNS_SLOW=${RUNS_SLOW:-1}
CASES=${CASES:-abc}
KCL=${KCL:-$ROOT/examples/kcl_msd.lammpstrj.gz}
SCRATCH=${SCRATCH:-/tmp/korb-msd-bench}
B_ATOMS=${B_ATOMS:-4096}
B_FRAMES=${B_FRAMES:-10000}
C_ATOMS=${C_ATOMS:-10000}
C_FRAMES=${C_FRAMES:-100000}
C_ARGS=${C_ARGS:-}
PY=/usr/bin/python3

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
if ! "$PY" -c 'import MDAnalysis' 2>/dev/null; then
  echo "installing python3-mdanalysis ..."
  sudo_if_needed apt-get -o DPkg::Lock::Timeout=600 update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq python3-mdanalysis >/dev/null
fi

# KORB_LOCK_HELD=1: the caller already holds the build lock.
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
lock cmake --build "$BUILD" --target korb-msd msd_gen >/dev/null
MSD=$BUILD/transport/korb-msd
GEN=$BUILD/bench/msd_gen
MDA="$PY $ROOT/bench/msd_mdanalysis.py"

mkdir -p "$SCRATCH"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# korb-msd's fit window of each species (transport.dat), as --fit options for
# msd_mdanalysis.py, so that both D's come from the same lags.
windows_of() {
  sed -n 's/^# D([^)]*): slope \/ 6 of its MSD over \([^ ]*\) to \([^ ]*\) ps.*/--fit \1:\2/p' "$1"
}
# korb-msd's D lines.
diffusion_of() { grep '^D(' "$1" | sed 's/^/  korb-msd /'; }

case_a() {
  local dump=$KCL
  case "$KCL" in
    *.gz) dump=$WORK/$(basename "$KCL" .gz); gzip -dc "$KCL" >"$dump" ;;
  esac
  echo "== a. $(basename "$KCL"): $(grep -c TIMESTEP "$dump") frames, $(sed -n 4p "$dump") atoms," \
    "$(du -m "$dump" | cut -f1) MB unpacked"
  local args="--dt 1 --blocks 5 --threads 2"
  # Once beforehand for its fit windows, handed to EinsteinMSD's D's.
  # shellcheck disable=SC2086
  "$MSD" $args -o "$WORK/a" "$dump" >/dev/null
  echo "-- korb-msd $args vs EinsteinMSD (both species in one pass)"
  "$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --cwd "$WORK" --ratio EinsteinMSD/korb-msd \
    "korb-msd=$MSD $args -o $WORK/a $dump" \
    "EinsteinMSD=$MDA $dump $(windows_of "$WORK/a/transport.dat" | tr '\n' ' ') --korb $WORK/a/msd.dat -o $WORK/a.mda"
  sed 's/^/  /' "$WORK/a.mda"
  diffusion_of "$WORK/a/transport.dat"
}

case_b() {
  local dump=$SCRATCH/walk${B_ATOMS}x${B_FRAMES}.lammpstrj
  if [ ! -s "$dump" ]; then
    echo "writing $dump ..."
    "$GEN" "$B_ATOMS" "$B_FRAMES" >"$dump.part"
    mv "$dump.part" "$dump"
  fi
  cat "$dump" >/dev/null  # into the page cache: no run reads it from the disk
  local args="--dt 1 --masses 1=1,2=1 --threads 2"  # no masses in the dump: equal ones
  echo "== b. random walk: $B_FRAMES frames of $B_ATOMS atoms, $(du -m "$dump" | cut -f1) MB" \
    "($dump)"
  echo "-- korb-msd $args alone, $RUNS rounds"
  "$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --cwd "$WORK" \
    "korb-msd=$MSD $args -o $WORK/b $dump"
  echo "-- korb-msd vs EinsteinMSD (both species in one pass), $RUNS_SLOW round(s), no warm-up"
  "$PY" "$ROOT/bench/interleave.py" -n "$RUNS_SLOW" --warmup 0 --cwd "$WORK" \
    --ratio EinsteinMSD/korb-msd \
    "korb-msd=$MSD $args -o $WORK/b $dump" \
    "EinsteinMSD=$MDA $dump $(windows_of "$WORK/b/transport.dat" | tr '\n' ' ') --korb $WORK/b/msd.dat -o $WORK/b.mda"
  sed 's/^/  /' "$WORK/b.mda"
  diffusion_of "$WORK/b/transport.dat"
}

case_c() {
  local fifo=$WORK/walk.fifo
  mkfifo "$fifo"
  echo "== c. $C_FRAMES frames of $C_ATOMS atoms piped from msd_gen into one korb-msd run" \
    "($(awk -v a="$C_ATOMS" -v f="$C_FRAMES" 'BEGIN { printf "%.3g", 24 * a * f / 1e9 }') GB" \
    "of positions; ${TMPDIR:-/tmp} has $(df -h --output=avail "${TMPDIR:-/tmp}" | tail -1 | tr -d ' ') free)"
  "$GEN" "$C_ATOMS" "$C_FRAMES" >"$fifo" &
  local gen=$!
  local status=0
  # shellcheck disable=SC2086
  /usr/bin/time -v -o "$WORK/c.time" "$MSD" --format lammpstrj --dt 1 --masses 1=1,2=1 \
    --threads 2 $C_ARGS -o "$WORK/c" "$fifo" >"$WORK/c.out" 2>"$WORK/c.err" || status=$?
  # A reader that gave up leaves the writer on a broken pipe, or still waiting
  # for the pipe to open: not a second error.
  kill "$gen" 2>/dev/null || true
  wait "$gen" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    echo "  korb-msd ended with status $status:"
    tail -5 "$WORK/c.err" | sed 's/^/    /'
    return 1
  fi
  echo "  wall $(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$WORK/c.time")" \
    "(h:mm:ss or m:ss), peak resident $(sed -n 's/.*Maximum resident set size (kbytes): //p' \
      "$WORK/c.time" | awk '{ printf "%.1f MB", $1 / 1024 }'), user $(sed -n \
      's/.*User time (seconds): //p' "$WORK/c.time") s, system $(sed -n \
      's/.*System time (seconds): //p' "$WORK/c.time") s"
  diffusion_of "$WORK/c/transport.dat"
}

echo "$(date -u +%F' '%T) UTC; $(nproc) cores; MDAnalysis $("$PY" -c 'import MDAnalysis; print(MDAnalysis.__version__)' 2>/dev/null)"
case $CASES in *a*) case_a ;; esac
case $CASES in *b*) case_b ;; esac
case $CASES in *c*) case_c ;; esac
