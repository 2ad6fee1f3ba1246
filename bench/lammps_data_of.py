"""The first frame of a LAMMPS dump (id type x y z, an orthogonal box) as a
LAMMPS data file, so that `rerun` of the dump has its atoms and types
(bench/rdf_bench.sh: LAMMPS' own rdf over the same frames)."""
import sys

dump, out = sys.argv[1], sys.argv[2]
with open(dump) as f:
    lines = [next(f) for _ in range(9)]
    n = int(lines[3])
    bounds = [lines[5 + k].split()[:2] for k in range(3)]
    columns = lines[8].split()[2:]
    atoms = [next(f).split() for _ in range(n)]
at = {c: i for i, c in enumerate(columns)}
types = max(int(a[at["type"]]) for a in atoms)
with open(out, "w") as o:
    o.write("first frame of %s\n\n%d atoms\n%d atom types\n\n" % (dump, n, types))
    for (lo, hi), ax in zip(bounds, "xyz"):
        o.write("%s %s %slo %shi\n" % (lo, hi, ax, ax))
    o.write("\nMasses\n\n")
    for t in range(1, types + 1):
        o.write("%d 1.0\n" % t)
    o.write("\nAtoms # atomic\n\n")
    for a in atoms:
        o.write("%s %s %s %s %s\n" % (a[at["id"]], a[at["type"]], a[at["x"]], a[at["y"]], a[at["z"]]))
