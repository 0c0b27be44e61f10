#!/usr/bin/env python3
"""Later runs of nuvr inside one session: what each costs and what it leaves.

Boots nuvr on an 80x25 pty with the sample configuration, then has the
hosted shell run `nuvr` (which answers "NUVr Already Loaded") a number of
times, then `nuvr /U` and `nuvr` in turn for a number of cycles. Prints the
time each later run takes and the session's RSS before and after, with its
growth per run: a session that lives for days must not grow with every
nuvr typed in it.

    bench/session_later_runs.py [--build DIR] [--runs 300] [--cycles 50]
"""

import argparse
import os
import shutil
import signal
import sys
import time

from nuvr_pty import DEFAULT_BUILD, drain_until, start_nuvr


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def run_loop(fd, body, count, mark, timeout):
    """Runs `body` count times in the hosted shell; seconds per run."""
    start = time.monotonic()
    os.write(fd, ("i=0; while [ $i -lt %d ]; do %s; i=$((i+1)); done; echo %s-$((6*7))\r" %
                  (count, body, mark)).encode())
    if not drain_until(fd, ("%s-42" % mark).encode(), timeout):
        sys.exit("the shell did not finish: " + body)
    return (time.monotonic() - start) / count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=DEFAULT_BUILD)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--cycles", type=int, default=50)
    args = parser.parse_args()
    nuvr = os.path.join(os.path.abspath(args.build), "nuvr")
    pid, fd, home = start_nuvr(nuvr, "nuv-later-")
    try:
        if not drain_until(fd, b"$ ", 20):
            sys.exit("nuvr: no prompt")
        time.sleep(1)
        booted = rss_kib(pid)
        # One of each first, so that what is allocated once is not counted.
        run_loop(fd, "nuvr >/dev/null; nuvr /U >/dev/null; nuvr >/dev/null", 1, "warm", 30)
        warm = rss_kib(pid)
        each = run_loop(fd, "nuvr >/dev/null", args.runs, "runs", 600)
        after_runs = rss_kib(pid)
        cycle = run_loop(fd, "nuvr /U >/dev/null; nuvr >/dev/null", args.cycles, "cycles", 600)
        after_cycles = rss_kib(pid)
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        shutil.rmtree(home, ignore_errors=True)
    print("later runs of nuvr in one session, load %.2f" % os.getloadavg()[0])
    print("  RSS booted %d KiB, after one of each %d KiB" % (booted, warm))
    print("  %d x nuvr (Already Loaded): %.1f ms each, RSS %d KiB (%+.2f KiB a run)" %
          (args.runs, each * 1000, after_runs, (after_runs - warm) / args.runs))
    print("  %d x nuvr /U + nuvr:         %.1f ms a cycle, RSS %d KiB (%+.2f KiB a cycle)" %
          (args.cycles, cycle * 1000, after_cycles, (after_cycles - after_runs) / args.cycles))


if __name__ == "__main__":
    main()
