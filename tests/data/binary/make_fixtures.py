#!/usr/bin/env python3
"""Writes the source of the binary fixtures: source.lammpstrj, 4 frames of 40
K and Cl ions (element column, positions and velocities in A and A/ps) in a
triclinic cell, and source.gro, the same frames in nm and nm/ps (3 and 4
decimals, as .gro holds them). Then, with MDAnalysis (Debian
python3-mdanalysis, its own writers; NetCDF through scipy), mda.dcd,
mda.nc, mda.xtc and mda.trr from the dump's numbers; make_fixtures.sh adds
gmx.xtc and gmx.trr written by GROMACS from source.gro."""
import math
import random

import numpy as np

random.seed(20261218)
N, FRAMES = 40, 4
a, b, c, alpha, beta, gamma = 20.0, 21.0, 22.0, 80.0, 85.0, 75.0
ca, cb, cg = (math.cos(math.radians(x)) for x in (alpha, beta, gamma))
sg = math.sin(math.radians(gamma))
# a along x, b in the xy plane: LAMMPS' and GROMACS' convention.
ax, bx, by = a, b * cg, b * sg
cx = c * cb
cy = c * (ca - cb * cg) / sg
cz = math.sqrt(c * c - cx * cx - cy * cy)
cell = np.array([[ax, 0, 0], [bx, by, 0], [cx, cy, cz]])

frames = []
for k in range(FRAMES):
    s = np.array([[random.random() for _ in range(3)] for _ in range(N)])
    r = s @ cell
    v = np.array([[random.gauss(0, 2.0) for _ in range(3)] for _ in range(N)])
    frames.append((r, v))
names = ["K" if i % 2 == 0 else "Cl" for i in range(N)]

with open("source.lammpstrj", "w") as out:
    xy, xz, yz = bx, cx, cy
    lo = [0.0, 0.0, 0.0]
    for k, (r, v) in enumerate(frames):
        out.write("ITEM: TIMESTEP\n%d\nITEM: NUMBER OF ATOMS\n%d\n" % (100 * k, N))
        out.write("ITEM: BOX BOUNDS xy xz yz pp pp pp\n")
        xlo_b = lo[0] + min(0.0, xy, xz, xy + xz)
        xhi_b = lo[0] + ax + max(0.0, xy, xz, xy + xz)
        ylo_b = lo[1] + min(0.0, yz)
        yhi_b = lo[1] + by + max(0.0, yz)
        out.write("%.17g %.17g %.17g\n" % (xlo_b, xhi_b, xy))
        out.write("%.17g %.17g %.17g\n" % (ylo_b, yhi_b, xz))
        out.write("%.17g %.17g %.17g\n" % (lo[2], lo[2] + cz, yz))
        out.write("ITEM: ATOMS id type element x y z vx vy vz\n")
        for i in range(N):
            out.write("%d %d %s %.17g %.17g %.17g %.17g %.17g %.17g\n" % (
                i + 1, 1 + i % 2, names[i], *r[i], *v[i]))

with open("source.gro", "w") as out:
    for k, (r, v) in enumerate(frames):
        out.write("fixture t= %.5f step= %d\n%5d\n" % (0.1 * k, 100 * k, N))
        for i in range(N):
            x = r[i] / 10
            vv = v[i] / 10
            out.write("%5d%-5s%5s%5d%8.3f%8.3f%8.3f%8.4f%8.4f%8.4f\n" % (
                i + 1, "ION", names[i].upper(), i + 1, *x, *vv))
        g = cell / 10
        out.write("%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f\n" % (
            g[0][0], g[1][1], g[2][2], g[0][1], g[0][2], g[1][0], g[1][2], g[2][0], g[2][1]))

import MDAnalysis as mda
from MDAnalysis.coordinates.memory import MemoryReader

u = mda.Universe.empty(N, trajectory=True, velocities=True)
pos = np.array([r for r, v in frames], dtype=np.float32)
vel = np.array([v for r, v in frames], dtype=np.float32)
dims = np.array([[a, b, c, alpha, beta, gamma]] * FRAMES, dtype=np.float32)
u.load_new(pos, format=MemoryReader, dimensions=dims, velocities=vel)
for name, extra in (("mda.dcd", {}), ("mda.nc", {"velocities": True}), ("mda.xtc", {}),
                    ("mda.trr", {})):
    with mda.Writer(name, N, **extra) as w:
        for ts in u.trajectory:
            w.write(u.atoms)
