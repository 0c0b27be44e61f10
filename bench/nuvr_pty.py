"""What the session benches share: a scratch home with the sample
configuration, the environment nuvr is started in, and nuvr itself on an
80x25 pty, read until a text comes."""

import fcntl
import os
import pty
import select
import shutil
import struct
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# Where the benches look for nuvr unless told (--build).
DEFAULT_BUILD = os.path.join(HERE, "..", "build-bench")


def scratch_home(prefix):
    """A new directory holding the sample NUV.CNF and NUV.DIR."""
    home = tempfile.mkdtemp(prefix=prefix)
    for name in ("NUV.CNF", "NUV.DIR"):
        shutil.copy(os.path.join(HERE, "..", "sample", name), home)
    return home


def session_env(home, path=None):
    """An environment for nuvr with its home in `home` and no modem, outside
    any session or tmux the bench itself runs in."""
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", PS1="$ ", SHELL="/bin/sh",
               NUV_HOME=home, NUV_COM1="", NUV_COM2="")
    if path:
        env["PATH"] = path
    env.pop("NUV_SESSION", None)
    env.pop("TMUX", None)
    return env


def start_on_pty(argv, env, directory=None, rows=25, columns=80):
    """Runs argv on a new pty of that size; its pid and the pty's master."""
    pid, fd = pty.fork()
    if pid == 0:
        if directory:
            os.chdir(directory)
        os.execvpe(argv[0], argv, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    return pid, fd


def start_nuvr(nuvr, prefix):
    """nuvr in a scratch home, on an 80x25 pty, with the directory of nuvr
    first on PATH for the later runs typed at its shell: pid, fd, home."""
    home = scratch_home(prefix)
    env = session_env(home, os.path.dirname(nuvr) + ":/usr/bin:/bin")
    pid, fd = start_on_pty([nuvr], env, home)
    return pid, fd, home


def drain_until(fd, text, timeout):
    """Reads the pty until text has come (True) or timeout seconds pass."""
    seen = b""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                seen += os.read(fd, 65536)
            except OSError:
                break
            if text in seen:
                return True
    return False
