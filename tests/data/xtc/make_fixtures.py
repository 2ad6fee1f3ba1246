#!/usr/bin/env python3
"""Writes the .gro sources of the XTC fixtures (seeded, so the files come back
the same); make_fixtures.sh turns them into .xtc with gmx trjconv."""
import math
import random
import sys


def gro_line(i, x, y, z):
    return "%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n" % (i // 3 + 1, "SOL", "A", (i + 1) % 100000, x, y, z)


def write(path, frames, box, title="fixture"):
    """frames: list of (time, step, [(x, y, z)...]); box: 3 or 9 gro box numbers."""
    with open(path, "w") as f:
        for t, step, atoms in frames:
            f.write("%s t= %.5f step= %d\n" % (title, t, step))
            f.write("%5d\n" % len(atoms))
            for i, (x, y, z) in enumerate(atoms):
                f.write(gro_line(i, x, y, z))
            f.write("".join("%10.5f" % b for b in box) + "\n")


def moved(atoms, rng, amount):
    return [tuple(c + rng.uniform(-amount, amount) for c in a) for a in atoms]


def random_box(rng):
    # Triclinic, so that every box entry is tested: gro order is
    # v1x v2y v3z v1y v1z v2x v2z v3x v3y.
    atoms = [(rng.uniform(0, 4), rng.uniform(0, 4), rng.uniform(0, 4)) for _ in range(200)]
    frames = []
    for k in range(3):
        frames.append((1.5 * k, 100 * k, atoms))
        atoms = moved(atoms, rng, 0.05)
    write("random.gro", frames, [4.0, 3.9, 4.1, 0.0, 0.0, 0.5, 0.0, -0.3, 0.2])


def water(rng):
    # O then two H 0.1 nm away: the runs of close atoms the format packs tightly.
    atoms = []
    for _ in range(50):
        o = [rng.uniform(0.2, 2.8) for _ in range(3)]
        atoms.append(tuple(o))
        for _ in range(2):
            d = [rng.gauss(0, 1) for _ in range(3)]
            r = math.sqrt(sum(c * c for c in d))
            atoms.append(tuple(o[j] + 0.1 * d[j] / r for j in range(3)))
    frames = []
    for k in range(3):
        frames.append((0.2 * k, 10 * k, atoms))
        atoms = moved(atoms, rng, 0.02)
    write("water.gro", frames, [3.0, 3.0, 3.0])


def jumpy(rng):
    # Stretches of 1..15 atoms whose steps range from 5 pm to 0.5 nm, then a
    # jump anywhere: run lengths and the small-step size keep changing.
    frames = []
    for k in range(3):
        atoms = []
        while len(atoms) < 250:
            p = [rng.uniform(0, 6) for _ in range(3)]
            step = math.exp(rng.uniform(math.log(0.005), math.log(0.5)))
            for _ in range(min(rng.randint(1, 15), 250 - len(atoms))):
                atoms.append(tuple(p))
                p = [min(max(c + rng.uniform(-step, step), 0), 6) for c in p]
        frames.append((k, k, atoms))
    write("jumpy.gro", frames, [6.0, 6.0, 6.0])


def wide(rng):
    # Written with 4 decimals: frame 0 spans 100 nm (a 60-bit triple), frame 1
    # 2500 nm (past 2^24 per axis, so each coordinate gets its own bit width),
    # atoms 100-200 nm apart in sequence.
    frames = []
    for k, span in enumerate([100.0, 2500.0]):
        atoms = []
        p = [span / 2] * 3
        for i in range(60):
            if i % 7 == 0:
                p = [rng.uniform(0, span) for _ in range(3)]
            else:
                p = [min(max(c + rng.uniform(-0.08, 0.08) * span, 0), span) for c in p]
            atoms.append(tuple(p))
        frames.append((k, k, atoms))
    write("wide.gro", frames, [2500.0, 2500.0, 2500.0])


def small(rng):
    atoms = [(rng.uniform(-1, 3), rng.uniform(0, 3), rng.uniform(0, 3)) for _ in range(5)]
    write("small.gro", [(0.0, 0, atoms), (0.5, 250, moved(atoms, rng, 0.1))], [3.0, 3.0, 3.0])


def ten(rng):
    # The fewest atoms that are compressed.
    atoms = [(rng.uniform(0, 2), rng.uniform(0, 2), rng.uniform(0, 2)) for _ in range(10)]
    write("ten.gro", [(3.0, 7, atoms)], [2.0, 2.0, 2.0])


if __name__ == "__main__":
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 33)
    for make in (random_box, water, jumpy, wide, small, ten):
        make(rng)
