#!/usr/bin/env python3
"""Ours beside a peer, run in turn so that a busy spell of the machine falls on both alike.

  paired.py run REPS OURS_COMMAND PEER_COMMAND   (each a shell command; its output is dropped)
      runs ours, then the peer, REPS times, and prints one line:
      ours MEDIAN [MIN-MAX] s  peer MEDIAN [MIN-MAX] s  ratio MEDIAN [MIN-MAX] (REPS pairs)
      where the ratio is taken pair by pair.
  paired.py pairs < lines of "OURS PEER" (seconds, one pair a line)
      prints the same line for pairs measured elsewhere.
"""
import statistics
import subprocess
import sys
import time


def spread(values, digits=4):
    return (f"{statistics.median(values):.{digits}g} "
            f"[{min(values):.{digits}g}-{max(values):.{digits}g}]")


def report(pairs):
    ours = [o for o, _ in pairs]
    peer = [p for _, p in pairs]
    ratios = [o / p for o, p in pairs if p > 0]
    print(f"ours {spread(ours)} s  peer {spread(peer)} s  ratio {spread(ratios, 3)} "
          f"({len(pairs)} pairs)")


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main(argv):
    if len(argv) == 5 and argv[1] == "run":
        reps = int(argv[2])
        report([(timed(argv[3]), timed(argv[4])) for _ in range(reps)])
    elif len(argv) == 2 and argv[1] == "pairs":
        pairs = [tuple(float(x) for x in line.split()[:2]) for line in sys.stdin if line.strip()]
        if not pairs:
            sys.exit("paired.py: no pairs")
        report(pairs)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
