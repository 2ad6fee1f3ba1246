"""The one line the README gives for loading each korb-rdf table with numpy
and with pandas, run on a fresh run's files: every column named, every row
read, the numbers those of the file.

  readers_test.py KORB_RDF TRAJECTORY WORKDIR
"""
import os
import subprocess
import sys

import numpy as np
import pandas as pd

korb_rdf, trajectory, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
os.chdir(work)
subprocess.run([korb_rdf, "--rmax", "8", "--sq", "-o", "out", trajectory], check=True,
               stdout=subprocess.DEVNULL)


def rows(path):
    """The numeric rows of a table, read here without either library."""
    with open(path) as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def check(path, text_columns=0):
    names = open(path).readline()[1:].split()
    want = rows(path)
    # numpy: names from the first line (made valid identifiers: g(K-Cl) is gKCl).
    a = np.genfromtxt(path, names=True, dtype=None, encoding=None)
    assert len(a.dtype.names) == len(names), (path, a.dtype.names, names)
    assert a.shape == (len(want),), (path, a.shape)
    last = a.dtype.names[-1]
    assert [float(r[-1]) for r in want] == [float(v) for v in a[last]], path
    # pandas: the same names as the file writes them.
    d = pd.read_csv(path, sep=r"\s+", comment="#", header=None,
                    names=open(path).readline()[1:].split())
    assert list(d.columns) == names, (path, list(d.columns))
    assert d.shape == (len(want), len(names)), (path, d.shape)
    for k in range(text_columns, len(names)):
        got = d.iloc[:, k].astype(float).tolist()
        assert got == [float(r[k]) for r in want], (path, names[k])


check("out/rdf.dat")
check("out/shell.dat", text_columns=1)
check("out/sq.dat")
print("numpy and pandas read rdf.dat, shell.dat and sq.dat with their column names")
