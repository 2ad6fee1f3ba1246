"""Writes mdanalysis_com_rdf.dat: g(r) of the molecules' centres of mass in
molecules.lammpstrj by MDAnalysis (center_of_mass per residue, molecules
made whole along their bonds; masses O 15.999, H 1.008), InterRDF from 0
to 6 A in bins of 0.1 A; the reference of korb-rdf's --com. Run with
Debian's python3-mdanalysis: /usr/bin/python3 mdanalysis_com.py"""
import numpy as np
import MDAnalysis as mda
from MDAnalysis.analysis.rdf import InterRDF
from MDAnalysis.coordinates.memory import MemoryReader

dump = mda.Universe("molecules.lammpstrj", format="LAMMPSDUMP")
n = dump.atoms.n_atoms
mols = n // 3
u = mda.Universe.empty(n, n_residues=mols, atom_resindex=np.arange(n) // 3, trajectory=True)
u.add_TopologyAttr("masses", [15.999 if k % 3 == 0 else 1.008 for k in range(n)])
u.add_TopologyAttr("bonds", [(3 * m, 3 * m + k) for m in range(mols) for k in (1, 2)])
centres, boxes = [], []
for ts in dump.trajectory:
    u.atoms.positions = dump.atoms.positions
    u.dimensions = ts.dimensions
    centres.append(u.atoms.center_of_mass(compound="residues", unwrap=True))
    boxes.append(ts.dimensions)
c = mda.Universe.empty(mols, trajectory=True)
c.load_new(np.array(centres), format=MemoryReader, dimensions=np.array(boxes))
rdf = InterRDF(c.atoms, c.atoms, nbins=60, range=(0.0, 6.0), exclusion_block=(1, 1))
rdf.run()
with open("mdanalysis_com_rdf.dat", "w") as out:
    out.write("# r g(centres)\n")
    out.write(f"# MDAnalysis {mda.__version__}: center_of_mass per residue, InterRDF\n")
    for r, g in zip(rdf.results.bins, rdf.results.rdf):
        out.write(f"{r:.6f} {g:.12e}\n")
