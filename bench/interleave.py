#!/usr/bin/env python3
"""Times whole commands in turn (A, B, A, B, ...) and prints, for each, the
median wall time with its spread (min-max) and median peak memory, and the
ratio of each command to the last one as median to median: the rounds are
interleaved so that a drift of the machine's speed during the call reaches
every command alike. Best-of figures are printed beside the medians, labelled.

  bench/interleave.py [-n RUNS] [--warmup K] [--cwd DIR] [--ratio A/B ...]
                      NAME=COMMAND [NAME=COMMAND ...]

--ratio A/B (repeatable) names the ratios to print; by default each command
against the last.

COMMAND is split as a shell splits words and run without a shell (write
"sh -c '...'" for a pipe or a redirection); its output is discarded. A
command that fails ends the call with its message and status 1.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(argv, cwd, err):
    """Wall seconds and peak resident memory (MB) of one run."""
    err.seek(0)
    err.truncate()
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=err)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        err.seek(0)
        sys.exit("%s ended with status %d:\n%s" % (shlex.join(argv), p.returncode,
                                                   err.read().decode(errors="replace")[-2000:]))
    return wall, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("-n", "--runs", type=int, default=11, help="rounds (default 11)")
    ap.add_argument("--warmup", type=int, default=1, help="rounds not counted (default 1)")
    ap.add_argument("--cwd", default=None, help="folder the commands run in")
    ap.add_argument("--ratio", action="append", default=[], metavar="A/B",
                    help="a ratio to print (default: each command against the last)")
    ap.add_argument("commands", nargs="+", metavar="NAME=COMMAND")
    a = ap.parse_args()
    names, argvs = [], []
    for c in a.commands:
        name, sep, cmd = c.partition("=")
        if not sep or not name or not cmd.strip():
            ap.error("expected NAME=COMMAND, got %r" % c)
        names.append(name)
        argvs.append(shlex.split(cmd))
    ratios = []
    for r in a.ratio:
        x, sep, y = r.partition("/")
        if not sep or x not in names or y not in names:
            ap.error("--ratio %r: expected A/B of the names given" % r)
        ratios.append((names.index(x), names.index(y)))
    if not ratios:
        ratios = [(k, len(names) - 1) for k in range(len(names) - 1)]

    walls = [[] for _ in names]
    peaks = [[] for _ in names]
    with tempfile.TemporaryFile() as err:
        # A child's peak memory includes this timer's own before the command
        # starts: the floor below which no peak can read.
        floor = run_once(["true"], None, err)[1]
        for r in range(a.warmup + max(1, a.runs)):
            for k, argv in enumerate(argvs):
                wall, peak = run_once(argv, a.cwd, err)
                if r >= a.warmup:
                    walls[k].append(wall)
                    peaks[k].append(peak)

    width = max(len(n) for n in names)
    runs = len(walls[0])
    print("  %d interleaved rounds (wall seconds, whole processes; peak memory reads no lower"
          " than %.1f MB)" % (runs, floor))
    for n, w, p in zip(names, walls, peaks):
        print("  %-*s  median %9.4f s  (min-max %.4f-%.4f)  best-of-%d %.4f   peak %.1f MB" %
              (width, n, statistics.median(w), min(w), max(w), runs, min(w), statistics.median(p)))
    for x, y in ratios:
        pair = [p / q for p, q in zip(walls[x], walls[y])]
        print("  %s / %s = %.2f (median to median; the rounds' own ratios %.2f-%.2f)" %
              (names[x], names[y], statistics.median(walls[x]) / statistics.median(walls[y]),
               min(pair), max(pair)))


if __name__ == "__main__":
    main()
