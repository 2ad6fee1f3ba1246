#!/usr/bin/env bash
# The Google Benchmark programs, each case repeated REPS times (default 10)
# with the repetitions of all cases interleaved in random order (so a drift
# of the machine's speed reaches every case alike), reported as the median
# and the spread (min-max) of the repetitions' times and rates; best-of only
# beside them, labelled. Comparisons between cases of one program (sq_bench's
# shared sines against pair by pair, records_bench's reader against a string
# stream) are given as median to median.
#
#   bench/micro_bench.sh [PROGRAM ...]   (default: records_bench md_bench sq_bench
#                                         cursor_bench histogram_bench)
#   (BUILD=dir for another build directory, REPS=n, FILTER=regex for --benchmark_filter)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench}
REPS=${REPS:-10}
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(records_bench md_bench sq_bench cursor_bench histogram_bench)
fi

lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  lock cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORB_GUI=OFF >/dev/null
fi
lock cmake --build "$BUILD" --target "${programs[@]}" >/dev/null

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

for p in "${programs[@]}"; do
  echo "== $p ($REPS repetitions of each case, interleaved at random)"
  # Run in the work folder: some cases write scratch files beside them.
  (cd "$WORK" && "$BUILD/bench/$p" --benchmark_repetitions="$REPS" \
    --benchmark_enable_random_interleaving=true --benchmark_filter="${FILTER:-.}" \
    --benchmark_format=json --benchmark_out="$WORK/$p.json" --benchmark_out_format=json \
    >/dev/null)
  # The comparisons each program was written for: A/B pairs of its cases.
  case "$p" in
    sq_bench) ratios="TenPairsOneByOne/TenPairsTogether" ;;
    records_bench) ratios="BM_StringStream/BM_RecRead BM_FromCharsPerField/BM_RecRead" ;;
    *) ratios="" ;;
  esac
  /usr/bin/python3 - "$WORK/$p.json" $ratios <<'PY'
import json, statistics, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type", "iteration") != "iteration":
        continue
    runs.setdefault(b["run_name"], []).append(b)
rates = ("bytes_per_second", "items_per_second")
skip = {"name", "run_name", "run_type", "family_index", "per_family_instance_index",
        "repetitions", "repetition_index", "threads", "iterations", "real_time", "cpu_time",
        "time_unit", "aggregate_name", "error_occurred", "error_message"}
for name, reps in runs.items():
    unit = reps[0]["time_unit"]
    t = [r["real_time"] for r in reps]
    print("  %-48s median %10.3f %s  (min-max %.3f-%.3f; best-of-%d %.3f)" %
          (name, statistics.median(t), unit, min(t), max(t), len(t), min(t)))
    for key in sorted(k for k in reps[0] if k not in skip and isinstance(reps[0][k], (int, float))):
        v = [r[key] for r in reps]
        scale, label = (1e6, " M") if key in rates else (1, "")
        print("  %-48s median %10.4g%s (min-max %.4g-%.4g)" %
              ("  " + key, statistics.median(v) / scale, label,
               min(v) / scale, max(v) / scale))
for pair in sys.argv[2:]:
    a, b = pair.split("/")
    if a in runs and b in runs:
        ta = statistics.median(r["real_time"] for r in runs[a])
        tb = statistics.median(r["real_time"] for r in runs[b])
        print("  %s / %s = %.2f (median to median of interleaved repetitions)" % (a, b, ta / tb))
PY
done
