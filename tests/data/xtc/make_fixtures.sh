#!/usr/bin/env bash
# Rewrites the fixtures in this folder: python3 make_fixtures.py writes the
# .gro sources, gmx trjconv (GROMACS 2022, Debian) compresses them.
set -euo pipefail
cd "$(dirname "$0")"
python3 make_fixtures.py
convert() { gmx -quiet trjconv -f "$1.gro" -o "$1.xtc" "${@:2}" </dev/null >/dev/null 2>&1; }
convert random
convert water
convert jumpy -ndec 2
convert wide -ndec 4
convert small
convert ten
rm -f ./\#*
