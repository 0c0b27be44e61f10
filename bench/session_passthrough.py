#!/usr/bin/env python3
"""Passthrough of nuvr's session, as a user's terminal sees it.

Each program runs on a pty whose other end a small C++ reader of ours
(nuv_pty_drain, built with the project) drains as fast as it can; inside
it, `cat` of 20 MB of plain text and of 9 MB of colour-heavy output, at
80x25 and 200x60. The same is measured for a plain /bin/sh on a
pty (the limit) and for a tmux client attached to a pty (what users have
today), and for nuv_pty_relay, which only copies between a pty of its own
and its terminal (the most any session with a pty of its own can pass).
Prints MB/s, the CPU time each program itself spent per MB passed (its
own threads, not the shell or cat under it: a plain shell's is 0; tmux's
is not shown, as its work is done by its server), how often per MB its
threads went to sleep (each a hand-over that another thread or the
kernel's pty worker had to wake it from: on a busy machine every one may
wait for a CPU), each program's RSS at the end, and the session's ratios
to the others. Under the table, the session's CPU time per MB shared out
among its threads by name (the machine's own thread is "nuvr"). Then
two bounds: relay/sh, what a bare copy through a second pty reaches of a
plain shell, and sh/tmux, the most any session that passes every byte
through the shell's pty could reach against tmux.

    bench/session_passthrough.py [--build DIR] [--plain-mb 20] [--colour-mb 9]
                                [--rounds 5] [--cpus LIST] [--load N] [--rss-mb 100]

Where a program passed the terminal fewer bytes than the plain shell did
(tmux drops output for a terminal that lags more than a few screens behind
and repaints its screen when it catches up), the share it passed is shown
under the table: its rate counts output it never sent. --load N keeps N
busy loops running meanwhile, for figures on a machine under load.

With --rounds N every program runs N times, in turns, so that each round
compares runs made at about the same moment on a machine whose speed
changes; the rates shown are the medians, and each ratio is followed by
the lowest of the rounds' own ratios.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def make_files(directory, plain_mb, colour_mb):
    plain = os.path.join(directory, "plain.txt")
    colour = os.path.join(directory, "colour.txt")
    line = "The quick brown fox jumps over the lazy dog; 0123456789 and so on.\n"
    with open(plain, "w") as f:
        f.write(line * (plain_mb * 1000 * 1000 // len(line)))
    parts = []
    for i in range(12):
        parts.append("\x1b[%d;%dm%s\x1b[0m " % (31 + i % 7, 40 + (i * 3) % 8, "word%02d" % i))
    parts.append("\x1b[38;2;%d;%d;%dmrgb\x1b[0m\n" % (10, 200, 30))
    coloured = "".join(parts)
    with open(colour, "w") as f:
        f.write(coloured * (colour_mb * 1000 * 1000 // len(coloured)))
    return plain, colour


def run(kind, build, home, rows, columns, files, cpus=None):
    """Rates (MB/s, None where it failed), the program's CPU ms per MB, its
    sleeps per MB, the bytes the terminal received and its CPU ms per MB by
    thread name (a dict) for each file (None where it failed), and its RSS
    in KiB."""
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", PS1="$ ", SHELL="/bin/sh")
    env.pop("NUV_SESSION", None)
    env.pop("TMUX", None)
    socket = "nuv-bench-%d" % os.getpid()
    if kind == "sh":
        argv = ["/bin/sh"]
    elif kind == "relay":
        argv = [os.path.join(build, "nuv_pty_relay")]
    elif kind == "tmux":
        argv = ["tmux", "-L", socket, "-f", "/dev/null", "new-session", "/bin/sh"]
    else:
        env.update(NUV_HOME=home, NUV_COM1="", NUV_COM2="")
        argv = [os.path.join(build, "nuvr")]
    drain = [os.path.join(build, "nuv_pty_drain"), str(rows), str(columns)]
    if cpus:
        drain = ["taskset", "-c", cpus] + drain
    drain += ["%s:%g" % (path, mb) for path, mb in files]
    try:
        out = subprocess.run(drain + ["--"] + argv, env=env, stdout=subprocess.PIPE,
                             text=True, timeout=1800).stdout
    finally:
        if kind == "tmux":
            subprocess.run(["tmux", "-L", socket, "kill-server"], stderr=subprocess.DEVNULL)
    rates, cpu, sleeps, received, threads, rss = [], [], [], [], [], None
    sizes = dict(files)
    for line in out.splitlines():
        words = line.split()
        if words[0] == "rate":
            done = words[2] != "-"
            rates.append(float(words[2]) if done else None)
            cpu.append(float(words[3]) / sizes[words[1]] if done else None)
            received.append(int(words[5]) if done and len(words) > 5 else None)
            sleeps.append(int(words[6]) / sizes[words[1]] if done and len(words) > 6 else None)
            threads.append(None)
        elif words[0] == "threads" and threads:
            threads[-1] = {name: float(ms) / sizes[words[1]]
                           for name, ms in (word.rsplit(":", 1) for word in words[2:])}
        elif words[0] == "rss":
            rss = int(words[1])
    return rates, cpu, sleeps, received, threads, rss


def start_load(count):
    """count busy loops, each a process of its own."""
    return [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-test"))
    parser.add_argument("--plain-mb", type=int, default=20)
    parser.add_argument("--colour-mb", type=int, default=9)
    parser.add_argument("--rounds", type=int, default=1,
                        help="runs of every program, in turns; medians are shown")
    parser.add_argument("--cpus", default=None,
                        help="run everything on these CPUs only (taskset -c LIST, e.g. 2,3), "
                             "as on a small machine; the kernel's own workers still run anywhere")
    parser.add_argument("--load", type=int, default=0,
                        help="keep this many busy loops running meanwhile (a loaded machine)")
    parser.add_argument("--rss-mb", type=int, default=0,
                        help="afterwards, the session's RSS at 200x60 after this much output")
    args = parser.parse_args()
    for program in ("nuvr", "nuv_pty_drain", "nuv_pty_relay"):
        if not os.path.exists(os.path.join(args.build, program)):
            sys.exit("no %s in %s (--build DIR)" % (program, args.build))
    with tempfile.TemporaryDirectory() as directory:
        home = os.path.join(directory, "home")
        os.mkdir(home)
        for name in ("NUV.CNF", "NUV.DIR"):
            shutil.copy(os.path.join(HERE, "..", "sample", name), home)
        plain, colour = make_files(directory, args.plain_mb, args.colour_mb)
        files = [(plain, args.plain_mb), (colour, args.colour_mb)]
        kinds = ["sh", "relay", "tmux", "nuvr"] if shutil.which("tmux") else ["sh", "relay", "nuvr"]
        load = start_load(args.load)
        try:
            measure(args, home, files, kinds)
        finally:
            for loop in load:
                loop.kill()
                loop.wait()
        if args.rss_mb:
            big, _ = make_files(directory, args.rss_mb, 0)
            rates, _, _, _, _, rss = run("nuvr", args.build, home, 60, 200,
                                         [(big, args.rss_mb)])
            print("nuvr at 200x60 after %d MB: %s MB/s, RSS %s KiB" %
                  (args.rss_mb, "%.2f" % rates[0] if rates and rates[0] else "-", rss))


def measure(args, home, files, kinds):
    print("MB/s as the terminal receives it (plain %d MB, colour %d MB%s%s%s)" %
          (args.plain_mb, args.colour_mb,
           ", medians of %d rounds" % args.rounds if args.rounds > 1 else "",
           ", on CPUs %s" % args.cpus if args.cpus else "",
           ", with %d busy loops" % args.load if args.load else ""))
    print("%-8s %-10s %10s %10s %10s %10s %10s %10s %10s" %
          ("size", "program", "plain", "colour", "plain cpu", "colour cpu", "plain", "colour",
           "RSS KiB"))
    print("%-8s %-10s %10s %10s %10s %10s %10s %10s" %
          ("", "", "MB/s", "MB/s", "ms/MB", "ms/MB", "sleeps/MB", "sleeps/MB"))
    for rows, columns in ((25, 80), (60, 200)):
        rounds = []
        cpus = []
        waits = []
        passed = []
        shares = []
        rss = {}
        for _ in range(max(1, args.rounds)):
            rates = {}
            cpu = {}
            slept = {}
            received = {}
            split = {}
            for kind in kinds:
                got, used, sleeps, bytes_in, by_thread, rss[kind] = run(
                    kind, args.build, home, rows, columns, files, args.cpus)
                rates[kind] = got + [None] * (2 - len(got))
                cpu[kind] = used + [None] * (2 - len(used))
                slept[kind] = sleeps + [None] * (2 - len(sleeps))
                received[kind] = bytes_in + [None] * (2 - len(bytes_in))
                split[kind] = by_thread + [None] * (2 - len(by_thread))
            rounds.append(rates)
            cpus.append(cpu)
            waits.append(slept)
            passed.append(received)
            shares.append(split)

        def median(kind, i, of=rounds):
            values = [r[kind][i] for r in of if r[kind][i] is not None]
            return statistics.median(values) if len(values) == len(of) else None

        for kind in kinds:
            shown = [median(kind, i) for i in (0, 1)]
            shown = ["%10.2f" % x if x else "%10s" % "-" for x in shown]
            own = kind not in ("sh", "tmux")
            used = [median(kind, i, cpus) if kind != "tmux" else None for i in (0, 1)]
            used = ["%10.1f" % x if x is not None else "%10s" % "-" for x in used]
            slept = [median(kind, i, waits) if own else None for i in (0, 1)]
            slept = ["%10.0f" % x if x is not None else "%10s" % "-" for x in slept]
            print("%-8s %-10s %s %s %s %s %s %s %10s" %
                  ("%dx%d" % (columns, rows), kind, shown[0], shown[1], used[0], used[1],
                   slept[0], slept[1], rss[kind] if rss[kind] else "-"),
                  flush=True)
        # Where the session's CPU time goes: its threads by name.
        names = sorted({name for r in shares for got in r["nuvr"] if got for name in got})
        parts = []
        for name in names:
            values = []
            for i in (0, 1):
                got = [r["nuvr"][i].get(name, 0.0) for r in shares if r["nuvr"][i]]
                values.append("%.1f" % statistics.median(got) if got else "-")
            parts.append("%s %s %s" % (name, values[0], values[1]))
        if parts:
            print("%-8s %-10s %s" % ("", "nuvr cpu", ", ".join(parts) +
                                     " ms/MB (plain, colour) by thread"))
        # nuvr against each of the others; then the bounds: what the bare
        # copy reaches of a plain shell, and a plain shell against tmux (no
        # session that passes every byte through a shell's pty can do
        # better than the shell itself).
        pairs = [("nuvr", other) for other in ("sh", "relay", "tmux") if other in kinds]
        pairs += [(a, b) for a, b in (("relay", "sh"), ("sh", "tmux")) if b in kinds]
        for mine_kind, other in pairs:
            ratios = []
            lowest = []
            for i in (0, 1):
                mine, theirs = median(mine_kind, i), median(other, i)
                ratios.append("%10.2f" % (mine / theirs) if mine and theirs else "%10s" % "-")
                own = [r[mine_kind][i] / r[other][i] for r in rounds
                       if r[mine_kind][i] and r[other][i]]
                lowest.append("%.2f" % min(own) if own else "-")
            tail = "   (lowest %s %s)" % tuple(lowest) if len(rounds) > 1 else ""
            print("%-8s %-10s %s %s%s" % ("", mine_kind + "/" + other, ratios[0], ratios[1],
                                          tail))
        # A program that passed fewer bytes than the plain shell dropped
        # output on the way: its rate counts bytes it never sent.
        for kind in kinds:
            shares = []
            for i in (0, 1):
                mine, whole = median(kind, i, passed), median("sh", i, passed)
                shares.append(mine / whole if mine is not None and whole else None)
            if any(share is not None and share < 0.99 for share in shares):
                print("%-8s %-10s %s" % ("", kind + " passed", "  ".join(
                    "%.0f%%" % (100 * share) if share is not None else "-" for share in shares)) +
                      " of the bytes the plain shell passed (plain, colour)")


if __name__ == "__main__":
    main()
