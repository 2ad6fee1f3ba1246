#!/usr/bin/env bash
# The history viewer as a user runs it, on one generated run of RECORDS
# history records (default 1,000,000; a 425 MB wide-layout file09v.dat with
# its file05.dat and file07.dat), all read from the page cache:
#
#  1. talvo2's scripted pass (menu group 1: the read of seven quantities,
#     the History window of seven strips, the statistics printed after the
#     pass, no save) against `wc -l` of the history: whole processes in
#     turn, median and spread of each, ratio median to median;
#  2. the history read alone (bench/md_bench --read-history, a whole
#     process reading eight quantities) against `wc -l`, the same way;
#  3. where the pass's time goes (bench/viewer_bench: read, drawing and
#     statistics timed in one process; medians and spread of its runs);
#  4. pandas read_fwf of the same file (only its read_fwf calls timed).
#
#   bench/history_bench.sh       (BUILD=dir for another Release build, RECORDS=n, RUNS=k)
#
# Installs Debian's python3-pandas when it is missing.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RECORDS=${RECORDS:-1000000}
RUNS=${RUNS:-11}
PY=/usr/bin/python3  # Debian's interpreter, the one python3-pandas installs into

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! "$PY" -c 'import pandas' 2>/dev/null; then
  echo "installing python3-pandas ..."
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-pandas >/dev/null
fi

# KORB_LOCK_HELD=1: the caller already holds the build lock (it runs this
# whole script under it, so that no build disturbs the times).
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target mdgen md_bench viewer_bench talvo2 >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
echo "generating a run of $RECORDS records ..."
"$BUILD/tools/mdgen" example "$WORK" --records "$RECORDS" >/dev/null
FILE=$WORK/file09v.dat
printf 'type 1\ntype 2\ntype 9\n' >"$WORK/pass.session"
cat "$FILE" >/dev/null  # into the page cache
printf 'history file: %s records, %s lines, %.0f MB\n\n' "$RECORDS" \
  "$(wc -l <"$FILE")" "$(awk -v b="$(stat -c %s "$FILE")" 'BEGIN { print b / 1e6 }')"

echo "1. the scripted pass (group 1, statistics, no save) against wc -l, in turn:"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --cwd "$WORK" \
  "talvo2 pass=$BUILD/viewer/talvo2 --script pass.session" "wc -l=wc -l $FILE"
echo
echo "2. the history read alone (eight quantities) against wc -l, in turn:"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" \
  "read=$BUILD/bench/md_bench --read-history $FILE" "wc -l=wc -l $FILE"
echo
echo "3. the pass in one process, phase by phase ($RUNS runs; median (min-max) s):"
for ((i = 0; i < RUNS; i++)); do "$BUILD/bench/viewer_bench" "$FILE"; done | "$PY" -c '
import statistics, sys
cols = {}
for line in sys.stdin:
    w = line.split()
    for k in range(2, len(w) - 1, 2):
        cols.setdefault(w[k], []).append(float(w[k + 1]))
for name, v in cols.items():
    print("   %-11s %.3f (%.3f-%.3f)" % (name, statistics.median(v), min(v), max(v)))
'
echo
# pandas: only the read_fwf calls are timed (not the interpreter start or
# the import). A record's lines have two layouts, so it takes two passes:
# lines 1-3 of each record as 8 fields of 10 columns, lines 4-5 as 10 of 9.
echo "4. pandas read_fwf of the same file (3 runs; median (min-max) s):"
"$PY" - "$FILE" <<'PYEOF'
import statistics, sys, time
import pandas as pd
path = sys.argv[1]
times = []
for _ in range(3):
    t0 = time.perf_counter()
    a = pd.read_fwf(path, widths=[10] * 8, header=None, skiprows=lambda i: i % 5 >= 3)
    b = pd.read_fwf(path, widths=[9] * 10, header=None, skiprows=lambda i: i % 5 < 3)
    times.append(time.perf_counter() - t0)
    assert len(a) == 3 * (len(b) // 2), (len(a), len(b))
print("   read_fwf    %.3f (%.3f-%.3f), %d records" % (statistics.median(times), min(times),
                                                       max(times), len(b) // 2))
PYEOF
