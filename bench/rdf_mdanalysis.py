"""The yardstick of bench/rdf_bench.sh: MDAnalysis InterRDF over every frame of a
LAMMPS dump, every pair of the two types (1-1, 1-2, 2-2), 200 bins over 0..10 A
(korb-rdf's defaults). Prints the first peak of each g(r) so a run can be checked.

    python3 rdf_mdanalysis.py DUMP
"""
import sys

import MDAnalysis as mda
from MDAnalysis.analysis.rdf import InterRDF

u = mda.Universe(sys.argv[1], format="LAMMPSDUMP")
types = sorted(set(u.atoms.types), key=int)
for i, a in enumerate(types):
    for b in types[i:]:
        ga = u.select_atoms("type " + a)
        gb = u.select_atoms("type " + b)
        # Like pairs: an atom is not its own neighbour.
        r = InterRDF(ga, gb, nbins=200, range=(0.0, 10.0),
                     exclusion_block=(1, 1) if a == b else None).run()
        k = r.results.rdf.argmax()
        print(f"{a}-{b}: first peak {r.results.bins[k]:.3f} A, g {r.results.rdf[k]:.3f}")
