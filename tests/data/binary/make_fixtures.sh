#!/usr/bin/env bash
# Rewrites the fixtures in this folder (see make_fixtures.py); GROMACS 2022
# (Debian gromacs) converts the .gro frames to gmx.xtc and gmx.trr.
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 make_fixtures.py
gmx -quiet trjconv -f source.gro -o gmx.xtc </dev/null >/dev/null 2>&1
gmx -quiet trjconv -f source.gro -o gmx.trr </dev/null >/dev/null 2>&1
rm -f ./\#*
