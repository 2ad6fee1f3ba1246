#!/usr/bin/env python3
"""MDAnalysis InterRDF over the atoms of a position file written by
histogram_bench --compare (a header "n a b c alpha beta gamma", then
fractional x y z and species): 1001 bins over 0..10.01 A, every pair.

  histogram_mdanalysis.py FILE [REPEAT]

Times run() REPEAT times (default 1) on an in-memory Universe (not the
interpreter start, the import or building the Universe) and prints
"median min max pairs version"; run once as a whole process it is the whole
job of a user of the library.
"""
import statistics
import sys
import time
import warnings

import numpy as np
import MDAnalysis as mda
from MDAnalysis.analysis.rdf import InterRDF
from MDAnalysis.lib.mdamath import triclinic_vectors

warnings.filterwarnings("ignore")
path = sys.argv[1]
repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 1
with open(path) as f:
    head = f.readline().split()
n = int(head[0])
dims = np.array([float(v) for v in head[1:7]], dtype=np.float32)
frac = np.loadtxt(path, skiprows=1)[:, :3]
u = mda.Universe.empty(n, trajectory=True)
u.dimensions = dims
u.atoms.positions = (frac @ triclinic_vectors(dims)).astype(np.float32)
times = []
for _ in range(max(1, repeat)):
    rdf = InterRDF(u.atoms, u.atoms, nbins=1001, range=(0.0, 10.01))
    t0 = time.perf_counter()
    rdf.run()
    times.append(time.perf_counter() - t0)
count = rdf.results.count if hasattr(rdf, "results") else rdf.count
# InterRDF counts every pair both ways and each atom with itself (at 0).
pairs = int((count.sum() - n) // 2)
print(f"{statistics.median(times):.6f} {min(times):.6f} {max(times):.6f} {pairs} {mda.__version__}")
