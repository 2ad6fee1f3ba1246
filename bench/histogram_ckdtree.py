#!/usr/bin/env python3
"""scipy's cKDTree counting the pairs of a position file written by
histogram_bench --compare into 1001 bins over 0..10.01 A (count_neighbors
over a periodic box; orthogonal cells only).

  histogram_ckdtree.py FILE [REPEAT]

Times the tree's construction and the count REPEAT times (default 1) and
prints "median min max pairs version" ("nan nan nan 0 version" for a
sheared cell, which the tree cannot take).
"""
import statistics
import sys
import time

import numpy as np
import scipy
from scipy.spatial import cKDTree

path = sys.argv[1]
repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 1
with open(path) as f:
    head = f.readline().split()
n = int(head[0])
cell = [float(v) for v in head[1:7]]
if any(abs(a - 90.0) > 1e-9 for a in cell[3:6]):
    print(f"nan nan nan 0 {scipy.__version__}")
    sys.exit(0)
box = np.array(cell[:3])
pos = np.mod(np.loadtxt(path, skiprows=1)[:, :3] * box, box)  # the tree wants them in the box
edges = np.linspace(0.0, 10.01, 1002)
times = []
for _ in range(max(1, repeat)):
    t0 = time.perf_counter()
    tree = cKDTree(pos, boxsize=box)
    counts = tree.count_neighbors(tree, edges, cumulative=False)
    times.append(time.perf_counter() - t0)
# Ordered pairs and each atom with itself (at 0), as InterRDF.
pairs = int((counts.sum() - n) // 2)
print(f"{statistics.median(times):.6f} {min(times):.6f} {max(times):.6f} {pairs} {scipy.__version__}")
