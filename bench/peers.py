"""Shared parts of the scripts that time a program of the suite against a
host tool on the same input in the same run: where the programs are, the
environment they run in, and best-of-N timing with the two alternating."""

import os
import shutil
import subprocess
import sys
import tempfile
import time


def bin_dir():
    if len(sys.argv) > 1:
        return sys.argv[1]
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "../build/bin")


def suite_env():
    """The host environment without machine settings: no front end, C: at
    the working directory, the suite's own interpreter and archiver."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
    env.pop("COMSPEC", None)
    env["HOSTPC_VIDEO"] = "none"
    env["HOSTPC_AUDIO"] = "none"
    return env


def scratch(prefix):
    """A directory under /tmp for a tree; the caller removes it."""
    return tempfile.mkdtemp(prefix=prefix, dir="/tmp")


def run(args, cwd, env=None):
    r = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode not in (0, 12):
        raise SystemExit("%s failed (%d): %s" % (args[0], r.returncode, r.stderr.decode(errors="replace")))


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def best_of(rounds, ours, peer, before_round=None):
    """Runs ours and the peer alternately, rounds times each (after one
    untimed round of each that warms the cache), and gives the best times."""
    best_ours = best_peer = float("inf")
    for r in range(rounds + 1):
        if before_round:
            before_round(r)
        t_ours, t_peer = timed(ours), timed(peer)
        if r > 0:
            best_ours, best_peer = min(best_ours, t_ours), min(best_peer, t_peer)
    return best_ours, best_peer


def report(what, ours_name, ours, peer_name, peer, limit):
    ratio = ours / peer
    print(what)
    print("  %-48s %9.3f s" % (ours_name, ours))
    print("  %-48s %9.3f s" % (peer_name, peer))
    print("  ratio %.2fx, target at most %.1fx: %s" % (ratio, limit, "met" if ratio <= limit else "NOT met"))
    return ratio <= limit


def remove(path):
    shutil.rmtree(path, ignore_errors=True)
