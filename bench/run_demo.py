#!/usr/bin/env python3
"""The demo's share of a core while it runs in a window on a virtual X
display, against a plain SDL2 program showing a new frame of the same size
70 times a second (bench_present sdl-70hz), as whole processes taking
turns: the processor time each uses over 4 s after its window is up, read
from the kernel's per-thread run times.

    bench/run_demo.py [build/bin]
"""

import glob
import os
import subprocess
import time

import peers
import run_window

SECONDS = 4


def run_time(pid):
    total = 0
    for f in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(f) as s:
                total += int(s.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total / 1e9


def share(d, cmd, env, cwd):
    """(wall, cpu) over SECONDS once the window shows a picture."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not run_window.picture_on_screen(d):
            if time.perf_counter() - start > 20 or proc.poll() is not None:
                raise SystemExit("no window from %s" % cmd[0])
            time.sleep(0.01)
        time.sleep(1)  # past the window's start
        c0, w0 = run_time(proc.pid), time.perf_counter()
        time.sleep(SECONDS)
        c1, w1 = run_time(proc.pid), time.perf_counter()
    finally:
        proc.kill()
        proc.wait()
    while run_window.picture_on_screen(d):
        time.sleep(0.01)
    return w1 - w0, c1 - c0


def measure(bin_dir, n=3):
    from Xlib import display as xdisplay
    xvfb, disp = run_window.start_xvfb()
    try:
        env = dict(peers.suite_env(), DISPLAY=disp, HOSTPC_VIDEO="auto")
        share_dir = os.path.join(bin_dir, "..", "share")
        d = xdisplay.Display(disp)
        ours, peer = peers.pairs(
            n, lambda: share(d, [os.path.join(bin_dir, "demo")], env, share_dir),
            lambda: share(d, [os.path.join(bin_dir, "bench_present"), "sdl-70hz", str(SECONDS + 30)], env,
                          share_dir))
        d.close()
        return peers.Result("the demo in a window, CPU over %d s" % SECONDS, "demo", ours,
                            "plain SDL2 at 70 frames/s", peer, "< 5% of a core", None, unit="s",
                            scale=1.0).share_of_core(0.05)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
