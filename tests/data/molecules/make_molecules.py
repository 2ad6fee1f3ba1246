"""Writes molecules.lammpstrj: 60 rigid three-atom molecules (O and two H,
like water) at random places and orientations in a cube of 14 A, 5 frames,
positions wrapped into the box (so molecules straddle its faces), columns
id mol type x y z. Run with numpy: python3 make_molecules.py"""
import numpy as np

rng = np.random.default_rng(2026)
box, molecules, frames = 14.0, 60, 5
# O at the origin, the H atoms 1 A away at 109.47 degrees.
half = np.radians(109.47) / 2
shape = np.array([[0, 0, 0], [np.sin(half), np.cos(half), 0], [-np.sin(half), np.cos(half), 0]])


def rotation():
    q = rng.normal(size=4)
    a, b, c, d = q / np.linalg.norm(q)
    return np.array([[a*a+b*b-c*c-d*d, 2*(b*c-a*d), 2*(b*d+a*c)],
                     [2*(b*c+a*d), a*a-b*b+c*c-d*d, 2*(c*d-a*b)],
                     [2*(b*d-a*c), 2*(c*d+a*b), a*a-b*b-c*c+d*d]])


with open("molecules.lammpstrj", "w") as out:
    for step in range(frames):
        out.write(f"ITEM: TIMESTEP\n{100 * step}\nITEM: NUMBER OF ATOMS\n{3 * molecules}\n")
        out.write(f"ITEM: BOX BOUNDS pp pp pp\n0 {box}\n0 {box}\n0 {box}\n")
        out.write("ITEM: ATOMS id mol type x y z\n")
        for m in range(molecules):
            atoms = rng.uniform(0, box, 3) + shape @ rotation().T
            for k, (x, y, z) in enumerate(np.mod(atoms, box)):
                out.write(f"{3 * m + k + 1} {m + 1} {1 if k == 0 else 2} {x:.6f} {y:.6f} {z:.6f}\n")
