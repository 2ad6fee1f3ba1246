#!/usr/bin/env bash
# Peak memory of long scripted sessions on the bundled example, side by
# side: korb-qel04 with 1, 500 and 1,000 g(r) graph windows (each opened,
# closed with Q and saved as a PNG under --snapshots), and TALVO2 with 1,
# 100 and 1,000 History windows. A scripted session lets go of a closed
# window's picture once it is saved, so the long sessions must stay within a
# few MB of the short ones. Each session runs RUNS times (default 5): the
# peak and the wall time are printed as median (min-max).
#
#   bench/memory_bench.sh             (BUILD=dir for another Release build directory)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-release}
RUNS=${RUNS:-5}
# KORB_LOCK_HELD=1: the caller already holds the build lock.
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
lock cmake --build "$BUILD" --target korb-qel04 talvo2 >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$ROOT"/examples/*.dat "$WORK/"

# Peak resident set (MB) and wall time of RUNS scripted runs in $WORK, as
# median (min-max). A child's peak includes the timer's own memory before
# the program starts: the floor printed first.
peak() {  # program script-file snapshot-dir
  (cd "$WORK" && /usr/bin/python3 - "$RUNS" "$@" <<'PY'
import os, shutil, statistics, subprocess, sys, time
runs, prog, script, shots = int(sys.argv[1]), *sys.argv[2:5]
peaks, walls = [], []
for _ in range(max(1, runs)):
    shutil.rmtree(shots, ignore_errors=True)
    t = time.perf_counter()
    p = subprocess.Popen([prog, "--script", script, "--snapshots", shots],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    walls.append(time.perf_counter() - t)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s ended with %d: %s" % (prog, os.waitstatus_to_exitcode(status),
                                           err.decode()[-500:]))
    peaks.append(usage.ru_maxrss / 1024.0)
print("%7.1f MB (%.1f-%.1f) %7.2f s (%.2f-%.2f)" % (
    statistics.median(peaks), min(peaks), max(peaks),
    statistics.median(walls), min(walls), max(walls)))
PY
  )
}

analyzer_session() {  # graphs
  {
    echo "menu 2. file07.dat type (a snap shot)"
    echo "set 1053 file07.dat"
    echo "press OK"
    echo "type"
    for ((i = 0; i < $1; i++)); do echo "press Cl- K"; echo "keys 6666Q"; done
    echo "press End program"
  } >"$WORK/graphs$1.session"
}

viewer_session() {  # windows
  {
    for ((i = 0; i < $1; i++)); do echo "type 1"; echo "type 2"; done
    echo "type 9"
  } >"$WORK/history$1.session"
}

floor=$(/usr/bin/python3 -c 'import os, subprocess
p = subprocess.Popen(["true"]); print("%.1f" % (os.wait4(p.pid, 0)[2].ru_maxrss / 1024.0))')
echo "peak memory and wall time: median (min-max) of $RUNS runs; no peak reads below $floor MB"
echo "korb-qel04, file07 analysis of the example, g(r) graphs opened and closed:"
for n in 1 500 1000; do
  analyzer_session "$n"
  rm -rf "$WORK/shots"
  printf '  %5d graphs: %s  (%d PNG files)\n' "$n" \
    "$(peak "$BUILD/analyzer/korb-qel04" "graphs$n.session" shots)" "$(ls "$WORK/shots" | wc -l)"
done
echo "talvo2, History windows of group 1 (not saved):"
for n in 1 100 1000; do
  viewer_session "$n"
  rm -rf "$WORK/shots"
  printf '  %5d windows: %s  (%d PNG files)\n' "$n" \
    "$(peak "$BUILD/viewer/talvo2" "history$n.session" shots)" "$(ls "$WORK/shots" | wc -l)"
done
