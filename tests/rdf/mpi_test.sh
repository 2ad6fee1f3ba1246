#!/usr/bin/env bash
# korb-rdf-mpi on 2 and 3 ranks (3 oversubscribed) against korb-rdf on the
# same inputs: every byte of rdf.dat and shell.dat apart from the line naming
# the ranks; for a cell that changes every frame the numbers within what the
# last printed digit allows; refused inputs end with status 1, the single
# program's message once, and no file.
# Usage: mpi_test.sh KORB_RDF KORB_RDF_MPI MPIRUN EXAMPLES
set -uo pipefail

RDF=$1 MPI=$2 MPIRUN=$3 EXAMPLES=$4
# CI runs as root; one machine, more ranks than cores, shared memory only.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1 OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none
export OMPI_MCA_plm=isolated OMPI_MCA_btl_tcp_if_include=lo OMPI_MCA_oob_tcp_if_include=lo
# A job whose ranks end with status 1 (every refused input below): mpirun
# would otherwise wait a second or two for ranks that have ended already
# before it reports the status.
export OMPI_MCA_odls_base_sigkill_timeout=0

# In a sanitizer build: Open MPI's plugins keep allocations to the end and
# are unloaded before the leak check can name them, so leaks are not looked
# for in the MPI runs (the single runs of the same code still are).
mpirun_() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$MPIRUN" "$@"; }

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
cd "$W" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Fixtures: the bundled KCl trajectory (20 frames), every fourth ion of it
# (250: each run costs little beyond the start of the job, while the pieces
# of every file still hold several frames), cut in two uncompressed files
# (7 + 13 frames), gzipped whole, the same as XYZ with the cell given on the
# command line, and with a cell that grows a little every frame.
N=250 L=$((250 + 9)) # ions and lines of a dump frame
zcat "$EXAMPLES/kcl_traj.lammpstrj.gz" |
  awk '/^ITEM: NUMBER OF ATOMS/ {print; getline; print $1 / 4; next}
       /^ITEM: ATOMS/ {atoms = 1; print; next} /^ITEM:/ {atoms = 0}
       !atoms || $1 % 4 == 1 {print}' >all.lammpstrj
[ "$(grep -c '^ITEM: TIMESTEP' all.lammpstrj)" -eq 20 ] && [ "$(wc -l <all.lammpstrj)" -eq $((20 * L)) ] || {
  echo "FAIL: the fixture is not 20 frames of $N ions"
  exit 1
}
gzip -c all.lammpstrj >kcl.lammpstrj.gz
head -n $((7 * L)) all.lammpstrj >a.lammpstrj
tail -n +$((7 * L + 1)) all.lammpstrj >b.lammpstrj
awk -v n=$N '/^ITEM: TIMESTEP/ {f++} /^ITEM: ATOMS/ {print n > "kcl.xyz"; print "frame " f > "kcl.xyz"; next}
     NF == 6 && $1 ~ /^[0-9]+$/ {print $3, $4, $5, $6 > "kcl.xyz"}' all.lammpstrj
awk '/^ITEM: TIMESTEP/ {f++} /^ITEM: BOX BOUNDS/ {print; for (i = 0; i < 3; i++) {getline; print 0, 34.404 + 0.013 * f}; next} {print}' \
  all.lammpstrj >npt.lammpstrj

# Each case: a name and the arguments (run from $W).
cases=(
  "several files, gzip, every 3, odd count|a.lammpstrj b.lammpstrj kcl.lammpstrj.gz --first 2 --every 3 --last 38 --blocks 4"
  "two files, odd count, all pairs|a.lammpstrj b.lammpstrj --first 2"
  "gzip files alone, more files than a rank|kcl.lammpstrj.gz kcl.lammpstrj.gz kcl.lammpstrj.gz --every 2 --pairs K-Cl"
  "xyz, every 2|kcl.xyz --box 34.404,34.404,34.404 --every 2 --rmax 8 --dr 0.1"
  "a selection ending in the first file|a.lammpstrj b.lammpstrj --last 5 --blocks 5"
)

compare_exact() { # name dir
  for f in rdf.dat shell.dat; do
    if ! cmp -s "single/$f" <(grep -v '^# mpi ranks: ' "$2/$f"); then
      fail "$1: $2/$f differs from the single run"
      diff "single/$f" "$2/$f" | head -5
    fi
  done
  grep -q '^# mpi ranks: ' "$2/rdf.dat" || fail "$1: no line naming the ranks in $2/rdf.dat"
}

for c in "${cases[@]}"; do
  name=${c%%|*} args=${c#*|}
  rm -rf single
  # shellcheck disable=SC2086
  "$RDF" --threads 1 -o single $args >/dev/null 2>&1 || {
    fail "$name: the single run failed"
    continue
  }
  for np in 2 3; do
    rm -rf "np$np"
    # shellcheck disable=SC2086
    if ! mpirun_ -np $np --oversubscribe "$MPI" --threads 1 -o "np$np" $args >"np$np.log" 2>&1; then
      fail "$name: mpirun -np $np failed"
      cat "np$np.log"
      continue
    fi
    compare_exact "$name (np $np)" "np$np"
  done
  echo "ok: $name"
done

# A cell that changes every frame: the integer columns (cn) exact, g within
# the printed digits (sums of doubles in another order).
rm -rf single np2 np3
"$RDF" --threads 1 -o single npt.lammpstrj --every 3 >/dev/null 2>&1 || fail "npt: single run"
for np in 2 3; do
  mpirun_ -np $np --oversubscribe "$MPI" --threads 1 -o "np$np" npt.lammpstrj --every 3 >/dev/null 2>&1 ||
    fail "npt: mpirun -np $np failed"
  grep -v '^# mpi ranks: ' "np$np/rdf.dat" >"np$np.rdf"
  if ! awk 'NR == FNR {a[FNR] = $0; next}
      {
        n = split(a[FNR], x, " "); m = split($0, y, " ")
        if (n != m) { print "row " FNR " has " m " fields, not " n; bad = 1; next }
        for (i = 1; i <= n; i++) {
          if (x[i] == y[i]) continue
          if (x[i] !~ /^-?[0-9]/ || substr(x[1], 1, 1) == "#") { print "row " FNR ": " x[i] " vs " y[i]; bad = 1; continue }
          d = x[i] - y[i]; if (d < 0) d = -d
          s = x[i] < 0 ? -x[i] : x[i]
          if (d > 2e-8 * s) { print "row " FNR " column " i ": " x[i] " vs " y[i]; bad = 1 }
        }
      }
      END { exit bad }' single/rdf.dat "np$np.rdf"; then
    fail "npt (np $np): g beyond the printed digits"
  fi
  grep -q '^# mean volume' "np$np.rdf" || fail "npt (np $np): no header"
  # cn and its error come from integers: the same digits.
  if ! cmp -s <(awk '!/^#/ {for (i = 4; i <= NF; i += 4) printf "%s %s ", $i, $(i + 1); print ""}' single/rdf.dat) \
    <(awk '!/^#/ {for (i = 4; i <= NF; i += 4) printf "%s %s ", $i, $(i + 1); print ""}' "np$np.rdf"); then
    fail "npt (np $np): cn differs"
  fi
done
echo "ok: a cell changing every frame"

# Refused frames in the middle: frame 5 of b.lammpstrj (frame 12 of the
# trajectory) with a position that is not a number (found only when the frame
# is read), and frame 9 with an atom line missing (found already when the
# frames are counted). Both as the single run reports them, once, and no file.
line_of_frame() { echo $((($1 - 1) * L + 10)); }
sed "$(line_of_frame 5)s/^\([0-9]* [0-9]* [A-Za-z]*\) [^ ]*/\1 nonsense/" b.lammpstrj >bad_value.lammpstrj
sed "$(line_of_frame 9)d" b.lammpstrj >bad_count.lammpstrj
refused=(
  "a position that is not a number|a.lammpstrj bad_value.lammpstrj kcl.lammpstrj.gz"
  "an atom line missing|a.lammpstrj bad_count.lammpstrj --every 2"
  "the same in a gzip file|a.lammpstrj bad_gz.lammpstrj.gz"
  "an XYZ position that is not a number|bad.xyz --box 34.404,34.404,34.404 --every 2"
)
gzip -c bad_value.lammpstrj >bad_gz.lammpstrj.gz
sed "$((12 * (N + 2) + 7))s/^\([A-Za-z]*\) [^ ]*/\1 nonsense/" kcl.xyz >bad.xyz
for c in "${refused[@]}"; do
  name=${c%%|*} args=${c#*|}
  rm -rf single
  # shellcheck disable=SC2086
  "$RDF" --threads 1 -o single $args >single.log 2>&1
  status=$?
  [ "$status" -eq 1 ] || fail "$name: the single run ended with $status"
  [ "$(wc -l <single.log)" -eq 1 ] || fail "$name: single run message: $(cat single.log)"
  for np in 2 3; do
    rm -rf "np$np"
    # shellcheck disable=SC2086
    timeout 120 env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$MPIRUN" -np $np --oversubscribe "$MPI" --threads 1 -o "np$np" $args >"np$np.out" 2>"np$np.err"
    status=$?
    [ "$status" -eq 1 ] || fail "$name (np $np): status $status, not 1"
    # Our lines only (mpirun adds its own notice of the status).
    grep '^korb-rdf' "np$np.err" >"np$np.msg"
    if ! cmp -s single.log "np$np.msg"; then
      fail "$name (np $np): message differs"
      echo "single: $(cat single.log)"
      echo "mpi:    $(cat "np$np.err")"
    fi
    [ ! -e "np$np" ] || fail "$name (np $np): files written"
  done
  echo "ok: $name ($(cat single.log))"
done

# Beyond --last a refused frame is never reached, as in the single run.
rm -rf single np2
"$RDF" --threads 1 -o single a.lammpstrj bad_value.lammpstrj --last 10 >/dev/null 2>&1 || fail "beyond --last: single"
mpirun_ -np 2 "$MPI" --threads 1 -o np2 a.lammpstrj bad_value.lammpstrj --last 10 >/dev/null 2>&1 ||
  fail "beyond --last: mpirun failed"
compare_exact "beyond --last" np2
echo "ok: a refused frame beyond --last"

[ "$failures" -eq 0 ] || {
  echo "$failures failures"
  exit 1
}
echo "all equal"
