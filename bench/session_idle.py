#!/usr/bin/env python3
"""CPU of an idle nuvr session: the shell waiting at its prompt.

Starts nuvr on an 80x25 pty with the sample configuration, waits for the
shell's prompt, then reads the session process's CPU time (all its
threads) and its wake-ups over a stretch of idle time: first with NUVR
resident (its timer hook only passes the ticks on while no hot key waits,
so the machine sleeps through them), then after `nuvr /U`. Prints the
share of one core and the wake-ups a second.

    bench/session_idle.py [--build DIR] [--seconds 30]
"""

import argparse
import os
import shutil
import signal
import sys
import time

from nuvr_pty import DEFAULT_BUILD, drain_until, start_nuvr


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wake_ups(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def measure(fd, pid, seconds):
    start_cpu, start_wakes, start = cpu_seconds(pid), wake_ups(pid), time.monotonic()
    drain_until(fd, b"\0never\0", seconds)
    elapsed = time.monotonic() - start
    return ((cpu_seconds(pid) - start_cpu) / elapsed * 100,
            (wake_ups(pid) - start_wakes) / elapsed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=DEFAULT_BUILD)
    parser.add_argument("--seconds", type=float, default=30)
    args = parser.parse_args()
    nuvr = os.path.join(os.path.abspath(args.build), "nuvr")
    pid, fd, home = start_nuvr(nuvr, "nuv-idle-")
    try:
        if not drain_until(fd, b"$ ", 20):
            sys.exit("nuvr: no prompt")
        time.sleep(1)
        resident = measure(fd, pid, args.seconds)
        os.write(fd, b"nuvr /U\r")
        if not drain_until(fd, b"Unloaded", 20):
            sys.exit("nuvr /U: no answer")
        time.sleep(1)
        unloaded = measure(fd, pid, args.seconds)
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        shutil.rmtree(home, ignore_errors=True)
    print("idle session over %g s, load %.2f" % (args.seconds, os.getloadavg()[0]))
    print("  NUVR resident: %.3f%% of a core, %.1f wake-ups/s" % resident)
    print("  after /U:      %.3f%% of a core, %.1f wake-ups/s" % unloaded)


if __name__ == "__main__":
    main()
