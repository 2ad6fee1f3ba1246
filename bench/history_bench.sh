#!/usr/bin/env bash
# The history reader side by side with `wc -l` and pandas read_fwf, on one
# generated wide-layout history of RECORDS records (default 1,000,000, about
# 430 MB), in one run. Prints the three times and the two ratios.
#
#   bench/history_bench.sh              (BUILD=dir to use another build directory)
#
# Installs Debian's python3-pandas when it is missing. All three read the
# file from the page cache (it is read once before timing).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
RECORDS=${RECORDS:-1000000}
PY=/usr/bin/python3  # Debian's interpreter, the one python3-pandas installs into

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! "$PY" -c 'import pandas' 2>/dev/null; then
  echo "installing python3-pandas ..."
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-pandas >/dev/null
fi

lock() { if command -v flock >/dev/null; then flock /tmp/korb-build.lock "$@"; else "$@"; fi; }
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target mdgen md_bench >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FILE=$WORK/file09v.dat
echo "generating $RECORDS wide-layout records ..."
"$BUILD/tools/mdgen" history "$FILE" --layout wide --records "$RECORDS"
BYTES=$(stat -c %s "$FILE")
cat "$FILE" >/dev/null  # into the page cache

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Ours: the whole program, tables allocated and the file read and parsed.
t0=$(now)
"$BUILD/bench/md_bench" --read-history "$FILE" >"$WORK/ours.txt"
t1=$(now)
ours=$(elapsed "$t0" "$t1")

t0=$(now)
lines=$(wc -l <"$FILE")
t1=$(now)
wcl=$(elapsed "$t0" "$t1")

# pandas: only the read_fwf calls are timed (not the interpreter start or
# the import). A record's lines have two layouts, so it takes two passes:
# lines 1-3 of each record as 8 fields of 10 columns, lines 4-5 as 10 of 9.
pandas=$("$PY" - "$FILE" <<'PYEOF'
import sys, time
import pandas as pd
path = sys.argv[1]
t0 = time.perf_counter()
a = pd.read_fwf(path, widths=[10] * 8, header=None, skiprows=lambda i: i % 5 >= 3)
b = pd.read_fwf(path, widths=[9] * 10, header=None, skiprows=lambda i: i % 5 < 3)
t1 = time.perf_counter()
assert len(a) == 3 * (len(b) // 2), (len(a), len(b))
print(f"{t1 - t0:.3f} {len(b) // 2}")
PYEOF
)
pandas_s=${pandas% *}
pandas_records=${pandas#* }

printf '\nhistory file: %s records, %s lines, %.0f MB\n' "$RECORDS" "$lines" "$(ratio "$BYTES" 1000000)"
printf '  %-28s %8.3f s   (%s)\n' "md::readHistory (md_bench)" "$ours" "$(cat "$WORK/ours.txt")"
printf '  %-28s %8.3f s\n' "wc -l" "$wcl"
printf '  %-28s %8.3f s   (%s records)\n' "pandas read_fwf" "$pandas_s" "$pandas_records"
printf '  ours / wc -l   = %s   (target <= 4)\n' "$(ratio "$ours" "$wcl")"
printf '  pandas / ours  = %s   (target >= 10)\n' "$(ratio "$pandas_s" "$ours")"
