#!/usr/bin/env bash
# The history reader side by side with `wc -l` and pandas read_fwf, on one
# generated wide-layout history of RECORDS records (default 1,000,000, about
# 430 MB), in one run, and one pass of the viewer over the same file (menu
# group 1: the read of seven quantities and the History window of seven
# strips). Prints the times and the ratios.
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

# KORB_LOCK_HELD=1: the caller already holds the build lock (it runs this
# whole script under /work/buildlock.sh, so that no build disturbs the times).
lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target mdgen md_bench viewer_bench >/dev/null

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

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# Ours and wc -l take a fraction of a second on a shared machine, so each
# runs three times and the best time counts. md_bench reads the file as the
# viewer does and reports the read's own time and, apart, the allocation of
# the program's history tables before it (72 MB, once per run of the
# viewer, not per read); the whole process is timed from outside as well.
read_s= tables_s= process= wcl= pass_s= draw_s=
for _ in 1 2 3; do
  read -r _ _ _ _ _ d _ v < <("$BUILD/bench/viewer_bench" "$FILE")
  pass_s=$(min "$v" "$pass_s")
  draw_s=$(min "$d" "$draw_s")

  t0=$(now)
  read -r _ records _ r _ t < <("$BUILD/bench/md_bench" --read-history "$FILE")
  t1=$(now)
  read_s=$(min "$r" "$read_s")
  tables_s=$(min "$t" "$tables_s")
  process=$(min "$(elapsed "$t0" "$t1")" "$process")

  t0=$(now)
  lines=$(wc -l <"$FILE")
  t1=$(now)
  wcl=$(min "$(elapsed "$t0" "$t1")" "$wcl")
done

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

printf '\nhistory file: %s records, %s lines, %.0f MB\n' "$records" "$lines" "$(ratio "$BYTES" 1000000)"
printf '  %-22s %9.3f s   (whole process %.3f s, of it %.3f s allocating the tables)\n' \
  "md::readHistory" "$read_s" "$process" "$tables_s"
printf '  %-22s %9.3f s\n' "wc -l" "$wcl"
printf '  %-22s %9.3f s   (of it %.3f s drawing; target < 0.5 s)\n' "viewer pass, group 1" "$pass_s" "$draw_s"
printf '  %-22s %9.3f s   (%s records)\n' "pandas read_fwf" "$pandas_s" "$pandas_records"
printf '  reader / wc -l   = %s   (target <= 4; whole process: %s)\n' "$(ratio "$read_s" "$wcl")" "$(ratio "$process" "$wcl")"
printf '  pandas / reader  = %s   (target >= 10; whole process: %s)\n' "$(ratio "$pandas_s" "$read_s")" "$(ratio "$pandas_s" "$process")"
