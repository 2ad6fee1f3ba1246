#!/usr/bin/python3
"""MDAnalysis' EinsteinMSD on a LAMMPS dump, as the peer korb-msd is timed
against (bench/msd_bench.sh): the 3-D MSD ('xyz') over every time origin of
each selection, printed at a few lags with a D fitted over a window, to be
set beside korb-msd's msd.dat and transport.dat by eye.

  bench/msd_mdanalysis.py FILE [--select "type 1" ...] [--dt FS] [--fit T1:T2]
                          [--separate] [--korb MSD_DAT] [-o REPORT]

--select (repeatable; default "type 1" and "type 2") names the atoms of each
MSD. By default a single EinsteinMSD runs over all the selections together
and its per-atom MSDs are averaged over each selection: the dump is parsed
once, which is MDAnalysis' cheapest way to the same numbers. --separate runs
one EinsteinMSD per selection instead (the dump parsed once for each).

--dt is fs per MD step (default 1, as korb-msd's --dt 1): with the dump's
time steps, the time between frames. --fit T1:T2 (ps; once for all, or once a
selection in order) is the window of the least-squares line whose slope / 6
is D (default: 10% to 50% of the run's length); pass korb-msd's own windows
to compare the two D's.

--korb puts korb-msd's msd.dat beside the lags printed (its MSD columns in the
order of the selections) with the ratio korb-msd / MDAnalysis; it is read
after the clock stops. -o writes the report to a file instead of stdout (a
timed run's output is otherwise lost).

fft=False always: the plain windowed sum, O(frames^2 x atoms). fft=True needs
the tidynamics package, which this machine lacks.
"""
import argparse
import time
import warnings

import numpy as np

# The noise of loading a bare dump (a module deprecated upstream, masses
# guessed, no dt in ps), none of which touches the MSD. MDAnalysis installs
# filters of its own on import, ahead of any set before: what the import
# warns is caught and dropped instead.
with warnings.catch_warnings(record=True):
    import MDAnalysis as mda
    from MDAnalysis.analysis.msd import EinsteinMSD
warnings.filterwarnings("ignore", message="Guessed all Masses")
warnings.filterwarnings("ignore", message="Reader has no dt information")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("file")
    ap.add_argument("--select", action="append", default=[],
                    help='atoms of an MSD (repeatable; default "type 1" and "type 2")')
    ap.add_argument("--dt", type=float, default=1.0, help="fs per MD step (default 1)")
    ap.add_argument("--fit", action="append", default=[], metavar="T1:T2",
                    help="D's fit window, ps (once for all, or once a selection in order)")
    ap.add_argument("--separate", action="store_true",
                    help="one EinsteinMSD (one pass over the dump) per selection")
    ap.add_argument("--korb", default=None, metavar="MSD_DAT",
                    help="korb-msd's msd.dat, printed beside")
    ap.add_argument("-o", dest="report", default=None, help="the report's file (default stdout)")
    a = ap.parse_args()
    selections = a.select or ["type 1", "type 2"]
    if len(a.fit) not in (0, 1, len(selections)):
        ap.error("give --fit once, or once for each selection")
    try:
        windows = [tuple(float(x) for x in w.split(":")) for w in a.fit]
    except ValueError:
        windows = [()]
    if any(len(w) != 2 or not 0 <= w[0] < w[1] for w in windows):
        ap.error("--fit takes T1:T2 (ps), 0 <= T1 < T2")

    try:
        import tidynamics  # noqa: F401
        why = "fft=True would need tidynamics; kept off so the timings stay comparable"
    except ImportError:
        why = "fft=True needs tidynamics, which is not installed here"
    lines = ["EinsteinMSD, msd_type 'xyz', fft=False (the plain O(frames^2) sum: %s)" % why]

    t0 = time.perf_counter()
    # The dump carries xu yu zu: named outright so that the reader can never
    # take other columns for the positions.
    u = mda.Universe(a.file, format="LAMMPSDUMP", lammps_coordinate_convention="unwrapped")
    groups = [u.select_atoms(s) for s in selections]
    for s, g in zip(selections, groups):
        if len(g) == 0:
            raise SystemExit("msd_mdanalysis.py: no atoms match %r" % s)
    frames = u.trajectory.n_frames
    steps = []
    for ts in u.trajectory[:2]:
        steps.append(ts.data["step"])
    frame_ps = (steps[1] - steps[0]) * a.dt / 1000.0 if frames > 1 else 0.0
    t_open = time.perf_counter() - t0

    curves = []
    if a.separate:
        for s in selections:
            m = EinsteinMSD(u, select=s, msd_type="xyz", fft=False)
            m.run()
            curves.append(m.results.timeseries)
        how = "one EinsteinMSD a selection"
    else:
        m = EinsteinMSD(u, select=" or ".join("(%s)" % s for s in selections),
                        msd_type="xyz", fft=False)
        m.run()
        cols = m.ag.indices
        for g in groups:
            mask = np.isin(cols, g.indices)
            curves.append(m.results.msds_by_particle[:, mask].mean(axis=1))
        how = "one EinsteinMSD over all selections, averaged per selection"
    t_all = time.perf_counter() - t0
    lines.append("%s: %d frames, %d atoms, %.6g ps apart; %s; %.2f s (%.2f s opening the"
                 " dump)" % (a.file, frames, u.atoms.n_atoms, frame_ps, how, t_all, t_open))

    korb = None
    if a.korb:
        # msd.dat: t, then msd and err of each species; one row a lag from 0.
        try:
            korb = np.loadtxt(a.korb, comments="#", ndmin=2)
        except OSError as e:
            lines.append("(no korb-msd curves: %s)" % e)
    lags = sorted({m for m in (1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000,
                               frames // 4, frames // 2) if 0 < m < frames})
    head = "# lag      t/ps"
    for s in selections:
        head += "  %14s" % ("msd(%s)" % s)
        if korb is not None:
            head += "  %14s  korb/MDA" % "korb-msd"
    lines.append(head + "   (A^2)")
    for m in lags:
        row = "%6d %9.4f" % (m, m * frame_ps)
        for k, c in enumerate(curves):
            row += "  %14.6e" % c[m]
            if korb is not None:
                col = 1 + 2 * k
                if m < len(korb) and col < korb.shape[1]:
                    row += "  %14.6e  %.6f" % (korb[m, col], korb[m, col] / c[m])
                else:
                    row += "  %14s  %8s" % ("-", "-")
        lines.append(row)

    windows = windows or [(0.1 * frames * frame_ps, 0.5 * frames * frame_ps)]
    for k, (s, c) in enumerate(zip(selections, curves)):
        t1, t2 = windows[min(k, len(windows) - 1)]
        first = max(1, int(np.ceil(t1 / frame_ps - 1e-9)))
        last = min(frames - 1, int(np.floor(t2 / frame_ps + 1e-9)))
        if last - first < 1:
            raise SystemExit("msd_mdanalysis.py: the fit window %g:%g ps holds fewer than two"
                             " lags" % (t1, t2))
        t = np.arange(first, last + 1) * frame_ps
        slope = np.polyfit(t, c[first:last + 1], 1)[0]  # A^2/ps
        # A^2/ps = 1e-8 m^2/s; D in 1e-9 m^2/s as korb-msd prints it.
        lines.append("D(%s) %.6e 1e-9m^2/s  (slope / 6 over %g to %g ps)" %
                     (s, slope / 6 * 10, first * frame_ps, last * frame_ps))
    text = "\n".join(lines) + "\n"
    if a.report:
        with open(a.report, "w") as f:
            f.write(text)
    else:
        print(text, end="")

if __name__ == "__main__":
    main()
