#!/usr/bin/env bash
# The README's loop over a series of snapshots (examples/series.sh) on the
# bundled example: two copies of its snapshot give the same tables, named
# after each snapshot; a missing one fails the loop without stopping it.
set -euo pipefail
korb=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/examples/file07.dat" snap1.dat
cp "$root/examples/file07.dat" snap2.dat
cp "$root/examples/pairs.dat" .

fail() { echo "FAILED: $*" >&2; exit 1; }

"$root/examples/series.sh" "$korb" pairs.dat snap1.dat snap2.dat || fail "series.sh exit status $?"
for t in pcf rcn; do
  for n in 1 2; do [ -s "${t}_snap$n.dat" ] || fail "${t}_snap$n.dat not written"; done
  # Same snapshot, same table; only the time stamp (record 2) may differ.
  cmp <(sed 2d "${t}_snap1.dat") <(sed 2d "${t}_snap2.dat") || fail "$t tables differ"
done
# The pairs of the pair-list file, K-Cl first.
sed -n 4p pcf_snap1.dat | grep -q '^  nm    Cl- K    K- K   Cl-Cl' || fail "pcf columns: $(sed -n 4p pcf_snap1.dat)"
[ "$(wc -l < pcf_snap1.dat)" -eq 1005 ] || fail "pcf_snap1.dat has $(wc -l < pcf_snap1.dat) records"

rm -f pcf_snap*.dat rcn_snap*.dat
if "$root/examples/series.sh" "$korb" pairs.dat snap1.dat missing.dat snap2.dat 2> err.txt; then
  fail "a missing snapshot was reported as success"
fi
grep -q "missing.dat: failed" err.txt || fail "no message for the missing snapshot: $(cat err.txt)"
[ -s pcf_snap2.dat ] || fail "the loop stopped at the missing snapshot"
