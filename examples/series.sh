#!/usr/bin/env bash
# Analyses a series of snapshots with the same pairs, one scripted session
# each:  series.sh KORB-QEL04 PAIR-LIST SNAPSHOT...
# For every snapshot NAME.dat it writes pcf_NAME.dat and rcn_NAME.dat (the
# pairs of the pair-list file) and NAME.log (what the main window showed).
# The exit status is 1 when any snapshot failed.
set -uo pipefail
korb=$1 pairs=$2
shift 2
status=0
for snap in "$@"; do
  name=$(basename "$snap" .dat)
  # The session-script template: analyse the snapshot, answer the one pause,
  # save the chosen pairs' tables under the snapshot's name, end.
  cat > "$name.session" <<END
menu 2. file07.dat type (a snap shot)
set 1053 $snap
press OK
type
press save all in file
set 1031 pcf_$name.dat
set 1032 rcn_$name.dat
press Create
press End program
END
  if ! "$korb" --script "$name.session" "$pairs" > "$name.log" 2>&1; then
    echo "$snap: failed, see $name.log" >&2
    status=1
  fi
done
exit $status
