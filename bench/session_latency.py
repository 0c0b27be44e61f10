#!/usr/bin/env python3
"""Latency of nuvr's session, as a user's terminal sees it.

Each program runs on an 80x25 pty of ours. Key to echo: a letter typed at
the shell's prompt, timed from its byte written to the pty until its echo
comes back, one key at a time; for a plain /bin/sh on a pty (the limit), a
tmux client attached to a pty (what users have today) and nuvr, in turns,
so that every program meets the machine in the same state. Then, in nuvr,
the hot key: Alt+Space written, timed until the end of the window's last row
(":Exit") has come, then Esc and a wait for the screen to be put back, again and again.
Prints medians, 90th percentiles and maxima in ms, and what nuvr adds to a
key over the plain shell.

    bench/session_latency.py [--build DIR] [--keys 200] [--popups 30]
"""

import argparse
import os
import select
import shutil
import signal
import statistics
import sys
import time

from nuvr_pty import DEFAULT_BUILD, scratch_home, session_env, start_on_pty


class Program:
    """A program on a pty of 25 rows and 80 columns."""

    def __init__(self, argv, env):
        self.pid, self.fd = start_on_pty(argv, env)

    def until(self, text, timeout=10.0):
        """Reads until text has come; the time it came, or None."""
        seen = b""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return None
            now = time.monotonic()
            seen = seen[-len(text):] + chunk
            if text in seen:
                return now
        return None

    def quiet(self, seconds):
        """Reads until nothing has come for that long."""
        while select.select([self.fd], [], [], seconds)[0]:
            try:
                os.read(self.fd, 65536)
            except OSError:
                return

    def type(self, data):
        os.write(self.fd, data)
        return time.monotonic()

    def end(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def figures(samples):
    ms = sorted(s * 1000 for s in samples)
    if not ms:
        return "-"
    p90 = ms[min(len(ms) - 1, int(len(ms) * 0.9))]
    return "median %6.3f  p90 %6.3f  max %6.3f" % (statistics.median(ms), p90, ms[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=DEFAULT_BUILD)
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--popups", type=int, default=30)
    args = parser.parse_args()
    nuvr = os.path.join(os.path.abspath(args.build), "nuvr")
    if not os.path.exists(nuvr):
        sys.exit("no nuvr in %s (--build DIR)" % args.build)
    home = scratch_home("nuv-latency-")
    env = session_env(home)
    socket = "nuv-latency-%d" % os.getpid()
    argvs = {"sh": ["/bin/sh"], "nuvr": [nuvr]}
    if shutil.which("tmux"):
        argvs["tmux"] = ["tmux", "-L", socket, "-f", "/dev/null", "new-session", "/bin/sh"]
    programs = {}
    try:
        for kind, argv in argvs.items():
            programs[kind] = Program(argv, env)
            if programs[kind].until(b"$ ", 20) is None:
                sys.exit("%s: no prompt" % kind)
            programs[kind].quiet(0.3)
        echoes = {kind: [] for kind in programs}
        letters = b"abcdefghijklmnopqrstuvwxyz"
        for i in range(args.keys):
            for kind, program in programs.items():
                letter = letters[i % 26:i % 26 + 1]
                sent = program.type(letter)
                came = program.until(letter, 2)
                if came is not None:
                    echoes[kind].append(came - sent)
                if i % 26 == 25:
                    program.type(b"\x15")  # Ctrl-U: the line typed so far is killed
                program.quiet(0.005)
        popups = []
        nuvr_program = programs["nuvr"]
        for _ in range(args.popups):
            sent = nuvr_program.type(b"\x1b ")
            came = nuvr_program.until(b":Exit", 5)
            if came is not None:
                popups.append(came - sent)
            nuvr_program.quiet(0.2)
            nuvr_program.type(b"\x1b")
            nuvr_program.quiet(0.3)
    finally:
        for program in programs.values():
            program.end()
        if "tmux" in argvs:
            os.system("tmux -L %s kill-server 2>/dev/null" % socket)
        shutil.rmtree(home, ignore_errors=True)
    print("latency at 80x25, ms (load %.2f)" % os.getloadavg()[0])
    for kind in programs:
        print("  key to echo, %-5s %s   (%d keys)" % (kind, figures(echoes[kind]), len(echoes[kind])))
    if echoes["sh"] and echoes["nuvr"]:
        added = statistics.median(echoes["nuvr"]) - statistics.median(echoes["sh"])
        print("  nuvr adds to a key (median against sh): %.3f ms" % (added * 1000))
    print("  Alt+Space to the window, nuvr %s   (%d of %d pop-ups)" %
          (figures(popups), len(popups), args.popups))


if __name__ == "__main__":
    main()
