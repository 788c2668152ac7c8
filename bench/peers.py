"""Shared parts of the scripts that time a program of the suite against a
peer doing the same work, in the same run: where the programs are, the
environment they run in, whole processes timed for wall and processor
time, the two taking turns, and a report of medians and minima."""

import fcntl
import os
import pty
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def bin_dir():
    args = [a for a in sys.argv[1:] if not a.startswith("-")]
    return os.path.abspath(args[0] if args else os.path.join(HERE, "../build/bin"))


def suite_env():
    """The host environment without machine settings: no front end, the
    suite's own interpreter and archiver."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
    env.pop("COMSPEC", None)
    env["HOSTPC_VIDEO"] = "none"
    env["HOSTPC_AUDIO"] = "none"
    return env


def in_pty(args, env, cwd, rows=30, cols=100, cell=(10, 20), answer=None):
    """Runs args in a pseudo-terminal of rows x cols cells of cell pixels
    whose reader takes everything at once, answering the first request for
    the device attributes (ESC [ c) with answer when it is given; gives
    (wall, cpu) and what the program wrote."""
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, cols * cell[0], rows * cell[1]))
    start = time.perf_counter()
    proc = subprocess.Popen(args, env=env, cwd=cwd, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    out = bytearray()
    usage = None
    while usage is None:
        if select.select([master], [], [], 0.01)[0]:
            out += os.read(master, 1 << 20)
            if answer and b"\x1b[c" in out:
                os.write(master, answer)
                answer = None
        pid, _, ru = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            usage = ru
    wall = time.perf_counter() - start
    while select.select([master], [], [], 0)[0]:
        chunk = os.read(master, 1 << 20)
        if not chunk:
            break
        out += chunk
    os.close(master)
    os.close(slave)
    proc.returncode = 0  # reaped above
    return (wall, usage.ru_utime + usage.ru_stime), bytes(out)


def scratch(prefix):
    """A directory under /tmp for a tree; the caller removes it."""
    return tempfile.mkdtemp(prefix=prefix, dir="/tmp")


def remove(path):
    shutil.rmtree(path, ignore_errors=True)


def run(args, cwd, env=None, ok=(0,)):
    """Runs args as a user starts a program, its output to /dev/null, and
    gives (wall, cpu) in seconds: the wall time from the fork to its end,
    and the user and system time of the process and every process it
    waited for."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode not in ok:
            err.seek(0)
            raise SystemExit("%s failed (%d): %s" % (args[0], proc.returncode,
                                                     err.read().decode(errors="replace")))
    return wall, usage.ru_utime + usage.ru_stime


def file_to_update(dirs, name, data):
    """The file an archiver is to bring into its archives, written alike in
    each of the dirs (ours and the peer's); returns a before_pair hook that
    gives each copy a newer time at every pair, so that every run replaces
    the entry in every archive."""
    paths = [os.path.join(d, name) for d in dirs]
    for path in paths:
        with open(path, "wb") as f:
            f.write(data)
    base = time.time() - 3600

    def newer(r):
        for path in paths:
            os.utime(path, (base + 10 * r, base + 10 * r))

    return newer


def archived(archive, member):
    """The bytes of member in archive, as Info-ZIP's unzip reads them."""
    return subprocess.run(["unzip", "-p", archive, member], capture_output=True, check=True).stdout


def main_with_before(measure):
    """A benchmark script's main: measure(bin_dir, before_dir=...) with the
    build named on the command line (build/bin by default) and, after
    --before, another build taking turns in the same run; its results
    reported."""
    argv = sys.argv[1:]
    before = None
    if "--before" in argv:
        at = argv.index("--before")
        before = argv[at + 1]
        del argv[at:at + 2]
    result = measure(os.path.abspath(argv[0]) if argv else bin_dir(),
                     before_dir=os.path.abspath(before) if before else None)
    for r in result if isinstance(result, list) else [result]:
        r.report()


def pairs(n, ours, peer, before_pair=None):
    """Runs ours and the peer n times each, taking turns (the order swapped
    every other pair), after one untimed pair that warms the caches. Each
    of ours and peer gives (wall, cpu); the lists of those come back."""
    got_ours, got_peer = [], []
    for r in range(n + 1):
        if before_pair:
            before_pair(r)
        if r % 2:
            b, a = peer(), ours()
        else:
            a, b = ours(), peer()
        if r > 0:
            got_ours.append(a)
            got_peer.append(b)
    return got_ours, got_peer


class Result:
    """One benchmark's figures: (wall, cpu) of each run of ours and its peer."""

    def __init__(self, name, ours_name, ours, peer_name, peer, goal, wall_limit, cpu_limit=None,
                 unit="ms", scale=1000.0):
        self.name, self.ours_name, self.peer_name = name, ours_name, peer_name
        self.ours, self.peer, self.goal = ours, peer, goal
        self.wall_limit, self.cpu_limit = wall_limit, cpu_limit
        self.unit, self.scale = unit, scale
        self.limit_abs = self.limit_share = None

    def absolute(self, seconds):
        """The goal is ours under seconds of wall time (a median)."""
        self.limit_abs = seconds
        return self

    def share_of_core(self, share):
        """The goal is ours under share of a core (cpu over wall)."""
        self.limit_share = share
        return self

    def core_share(self, runs):
        return statistics.median(c / w for w, c in runs)

    def median(self, runs, k):
        return statistics.median(r[k] for r in runs)

    def minimum(self, runs, k):
        return min(r[k] for r in runs)

    def ratio(self, k):
        peer = self.median(self.peer, k)
        return self.median(self.ours, k) / peer if peer else float("inf")

    def met(self):
        ok = self.wall_limit is None or self.ratio(0) <= self.wall_limit
        ok = ok and (self.limit_abs is None or self.median(self.ours, 0) < self.limit_abs)
        ok = ok and (self.limit_share is None or self.core_share(self.ours) < self.limit_share)
        return ok and (self.cpu_limit is None or self.ratio(1) <= self.cpu_limit)

    def report(self):
        print(self.name)
        for label, runs in ((self.ours_name, self.ours), (self.peer_name, self.peer)):
            print("  %-44s wall %9.2f %s (min %.2f)  cpu %9.2f %s (min %.2f)" % (
                label, self.median(runs, 0) * self.scale, self.unit, self.minimum(runs, 0) * self.scale,
                self.median(runs, 1) * self.scale, self.unit, self.minimum(runs, 1) * self.scale))
        if self.limit_share is not None:
            print("  share of a core: %s %.2f %%, %s %.2f %%" % (
                self.ours_name, 100 * self.core_share(self.ours), self.peer_name, 100 * self.core_share(self.peer)))
        print("  medians of %d pairs: ratio wall %.2fx, cpu %.2fx; goal %s: %s" % (
            len(self.ours), self.ratio(0), self.ratio(1), self.goal, "met" if self.met() else "NOT met"))
        sys.stdout.flush()
        return self

    def row(self):
        """A row of the table of all benchmarks (bench/run_all.py)."""
        f = lambda runs, k: "%.2f %s" % (self.median(runs, k) * self.scale, self.unit)
        return [self.name, f(self.ours, 0), f(self.peer, 0), "%.2fx" % self.ratio(0),
                f(self.ours, 1), f(self.peer, 1), "%.2fx" % self.ratio(1), self.goal,
                "met" if self.met() else "not met"]
