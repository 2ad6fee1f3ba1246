#!/usr/bin/env bash
# The binary trajectory readers beside what else reads the same bytes:
# XTC against MDAnalysis' XTC reader (Debian python3-mdanalysis, its own C
# decoder), DCD and TRR against `cat`, a zstd-compressed dump against
# `zstdcat`. The files hold ATOMS atoms (default 4,096) for FRAMES frames
# (default 1,000) of random walks in a 55 A box, written by MDAnalysis'
# writers (XTC at precision 1000, TRR and DCD in single precision) and by
# `zstd -3` from a text dump of the same frames. Each command runs RUNS times
# in turn with the others (bench/interleave.py, whole processes); medians
# with min and max, ratios median to median. The page cache is warm: the
# figures are of decoding, not of the disk.
#
#   bench/binary_read_bench.sh      (BUILD=dir for another build directory)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-release}
ATOMS=${ATOMS:-4096}
FRAMES=${FRAMES:-1000}
RUNS=${RUNS:-11}
PY=/usr/bin/python3

lock() {
  if [ -n "${KORB_LOCK_HELD:-}" ] || ! command -v flock >/dev/null; then "$@"
  else flock /tmp/korb-build.lock "$@"; fi
}
lock cmake --build "$BUILD" --target traj_read_bench >/dev/null
READER=$BUILD/bench/traj_read_bench

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

"$PY" - "$ATOMS" "$FRAMES" <<'PY' 2>/dev/null
import sys
import numpy as np
import MDAnalysis as mda
from MDAnalysis.coordinates.memory import MemoryReader
atoms, frames = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(7)
box = 55.0
start = rng.uniform(0, box, (atoms, 3))
steps = rng.normal(0, 0.1, (frames, atoms, 3))
pos = (start + np.cumsum(steps, axis=0)).astype(np.float32)
u = mda.Universe.empty(atoms, trajectory=True)
u.load_new(pos, format=MemoryReader, dimensions=np.array([[box, box, box, 90, 90, 90]] * frames))
for name in ("w.xtc", "w.trr", "w.dcd"):
    with mda.Writer(name, atoms) as w:
        for ts in u.trajectory:
            w.write(u.atoms)
with open("w.lammpstrj", "w") as out:
    for k in range(frames):
        out.write("ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n" % (k, atoms))
        out.write("ITEM: BOX BOUNDS pp pp pp\n0 %g\n0 %g\n0 %g\nITEM: ATOMS id type x y z\n" % (box, box, box))
        np.savetxt(out, np.column_stack([np.arange(1, atoms + 1), 1 + np.arange(atoms) % 2, pos[k]]),
                   fmt=["%d", "%d", "%.4f", "%.4f", "%.4f"])
with open("top.xyz", "w") as out:
    out.write("%d\nLattice=\"55 0 0 0 55 0 0 0 55\" Properties=species:S:1:pos:R:3\n" % atoms)
    for i in range(atoms):
        out.write("%s 0 0 0\n" % ("K" if i % 2 == 0 else "Cl"))
PY
zstd -q -3 w.lammpstrj -o w.lammpstrj.zst
cat > mda_xtc.py <<'PY'
import sys
from MDAnalysis.coordinates.XTC import XTCReader
s = 0.0
for ts in XTCReader(sys.argv[1]):
    s += float(ts.positions[0, 0])
print(s)
PY
ls -la w.* | awk '{ printf "  %s %.1f MB\n", $9, $5 / 1e6 }'
echo "== XTC: korb's reader against MDAnalysis' XTCReader (every frame decoded)"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --warmup 1 --cwd "$WORK" \
  "korb=$READER --topology top.xyz w.xtc" "mdanalysis=$PY mda_xtc.py w.xtc"
echo "== DCD and TRR against cat"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --warmup 1 --cwd "$WORK" \
  --ratio dcd/cat_dcd --ratio trr/cat_trr \
  "dcd=$READER --topology top.xyz w.dcd" "cat_dcd=sh -c 'cat w.dcd >/dev/null'" \
  "trr=$READER --topology top.xyz w.trr" "cat_trr=sh -c 'cat w.trr >/dev/null'"
echo "== zstd dump against zstdcat"
"$PY" "$ROOT/bench/interleave.py" -n "$RUNS" --warmup 1 --cwd "$WORK" \
  "zstd=$READER w.lammpstrj.zst" "zstdcat=sh -c 'zstdcat w.lammpstrj.zst >/dev/null'"
