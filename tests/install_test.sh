#!/usr/bin/env bash
# The installed tree, run from a folder of its own: a scripted graph session
# draws its pictures with nothing but the installed program, and a windowed
# start finds its -window program beside it.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
bin="$tmp/prefix/bin"
for p in korb-qel04 korb-qel04-window talvo2 talvo2-window korb-rdf; do
  [ -x "$bin/$p" ] || { echo "not installed: $p"; exit 1; }
done

mkdir "$tmp/work"
cp "$src"/examples/file07.dat "$src"/examples/file07.session "$tmp/work/"
cd "$tmp/work"
"$bin/korb-qel04" --script file07.session --snapshots pictures > transcript 2> errors
ls pictures/*.png > /dev/null || { echo "no pictures"; cat errors; exit 1; }
grep -q "== window Pair correlation function ==" transcript || { echo "no graph window"; exit 1; }

# Windowed (offscreen): the program becomes its -window twin and waits for
# the user; still running after a few seconds means it started.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$bin/korb-qel04" > windowed.out 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
  echo "windowed start ended with status $status:"
  cat windowed.out
  exit 1
fi
echo "installed tree works from $tmp/work"
