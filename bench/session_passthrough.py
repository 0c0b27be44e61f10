#!/usr/bin/env python3
"""Passthrough of nuvr's session, as a user's terminal sees it.

Each program runs on a pty whose other end this script drains as fast as it
can; inside it, `cat` of 20 MB of plain text and of 9 MB of colour-heavy
output, at 80x25 and 200x60. The same is measured for a plain /bin/sh on a
pty (the limit) and for a tmux client attached to a pty (what users have
today). Prints MB/s and the session's ratios to both.

    bench/session_passthrough.py [--build DIR] [--plain-mb 20] [--colour-mb 9]
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time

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


class PtyProgram:
    """A program on a pty of a given size, its output drained at once."""

    def __init__(self, argv, rows, columns, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            # The size is there before the program first asks for it.
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
            os.execvpe(argv[0], argv, env)
        self.tail = b""

    def read_until(self, marker, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.5)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 1 << 16)
            except OSError:
                return False
            if not data:
                return False
            self.tail = (self.tail + data)[-4096:]
            if marker in self.tail:
                self.tail = b""
                return True
        return False

    def send(self, text):
        os.write(self.fd, text.encode())

    def close(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


def measure(program, path, megabytes):
    # The marker is computed by the shell, so the echoed command never matches it.
    program.send("cat %s; echo DONE-$((40+2))\n" % path)
    start = time.monotonic()
    if not program.read_until(b"DONE-42", 600):
        return None
    return megabytes / (time.monotonic() - start)


def run(kind, build, home, rows, columns, files):
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", PS1="$ ", SHELL="/bin/sh")
    env.pop("NUV_SESSION", None)
    env.pop("TMUX", None)
    if kind == "sh":
        argv = ["/bin/sh"]
    elif kind == "tmux":
        argv = ["tmux", "-L", "nuv-bench-%d" % os.getpid(), "-f", "/dev/null", "new-session",
                "/bin/sh"]
    else:
        env.update(NUV_HOME=home, NUV_COM1="", NUV_COM2="")
        argv = [os.path.join(build, "nuvr")]
    program = PtyProgram(argv, rows, columns, env)
    try:
        # Typing goes in only once the prompt is there: a program that takes
        # the terminal over may drop what was typed before.
        if not program.read_until(b"$ ", 20):
            return None
        program.send("echo READY-$((1+1))\n")
        if not program.read_until(b"READY-2", 20):
            return None
        return [measure(program, path, mb) for path, mb in files]
    finally:
        if kind == "tmux":
            subprocess.run(["tmux", "-L", "nuv-bench-%d" % os.getpid(), "kill-server"],
                           stderr=subprocess.DEVNULL)
        program.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build-test"))
    parser.add_argument("--plain-mb", type=int, default=20)
    parser.add_argument("--colour-mb", type=int, default=9)
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.build, "nuvr")):
        sys.exit("no nuvr in %s (--build DIR)" % args.build)
    with tempfile.TemporaryDirectory() as directory:
        home = os.path.join(directory, "home")
        os.mkdir(home)
        for name in ("NUV.CNF", "NUV.DIR"):
            shutil.copy(os.path.join(HERE, "..", "sample", name), home)
        plain, colour = make_files(directory, args.plain_mb, args.colour_mb)
        files = [(plain, args.plain_mb), (colour, args.colour_mb)]
        kinds = ["sh", "tmux", "nuvr"] if shutil.which("tmux") else ["sh", "nuvr"]
        print("MB/s as the terminal receives it (plain %d MB, colour %d MB)" %
              (args.plain_mb, args.colour_mb))
        print("%-8s %-10s %10s %10s" % ("size", "program", "plain", "colour"))
        for rows, columns in ((25, 80), (60, 200)):
            rates = {}
            for kind in kinds:
                rates[kind] = run(kind, args.build, home, rows, columns, files)
                r = rates[kind]
                shown = ["%10.2f" % x if x else "%10s" % "-" for x in (r or [None, None])]
                print("%-8s %-10s %s %s" % ("%dx%d" % (columns, rows), kind, shown[0], shown[1]))
            session = rates.get("nuvr") or [None, None]
            for other in ("sh", "tmux"):
                if other not in rates or not rates[other]:
                    continue
                ratios = []
                for mine, theirs in zip(session, rates[other]):
                    ratios.append("%10.2f" % (mine / theirs) if mine and theirs else "%10s" % "-")
                print("%-8s %-10s %s %s" % ("", "nuvr/" + other, ratios[0], ratios[1]))


if __name__ == "__main__":
    main()
