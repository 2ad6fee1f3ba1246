"""Writes mdanalysis_rdf.dat: MDAnalysis' InterRDF of molecules.lammpstrj
with pairs within one molecule left out (exclusion_block: one O and two H
a molecule), 0 to 6 A in bins of 0.1 A, for O-O, O-H and H-H; the
reference of korb-rdf's --exclude-molecule. Run with Debian's
python3-mdanalysis: /usr/bin/python3 mdanalysis_reference.py"""
import MDAnalysis as mda
from MDAnalysis.analysis.rdf import InterRDF

u = mda.Universe("molecules.lammpstrj", format="LAMMPSDUMP")
o = u.select_atoms("type 1")
h = u.select_atoms("type 2")
runs = {
    "O-O": InterRDF(o, o, nbins=60, range=(0.0, 6.0), exclusion_block=(1, 1)),
    "O-H": InterRDF(o, h, nbins=60, range=(0.0, 6.0), exclusion_block=(1, 2)),
    "H-H": InterRDF(h, h, nbins=60, range=(0.0, 6.0), exclusion_block=(2, 2)),
}
for r in runs.values():
    r.run()
with open("mdanalysis_rdf.dat", "w") as out:
    out.write("# r " + " ".join(f"g({p})" for p in runs) + "\n")
    out.write(f"# MDAnalysis {mda.__version__} InterRDF, exclusion_block per molecule\n")
    first = next(iter(runs.values()))
    for k, r in enumerate(first.results.bins):
        out.write(f"{r:.6f} " + " ".join(f"{v.results.rdf[k]:.12e}" for v in runs.values()) + "\n")
