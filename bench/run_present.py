#!/usr/bin/env python3
"""Presenting one mode-13h frame to a visible window on a virtual X
display: bench_present through the suite's window against a plain SDL2
program doing the same with the same renderer, as whole processes taking
turns; each process gives the medians of 300 presents, SDL_RenderPresent
(and with it the X server's taking the frame) included.

    bench/run_present.py [build/bin]
"""

import os
import subprocess

import peers
import run_window

FRAMES = 300


def per_frame(cmd, env):
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True, timeout=120).stdout
    wall_us, cpu_us = (float(v) for v in out.split())
    return wall_us / 1e6, cpu_us / 1e6


def measure(bin_dir, n=7):
    xvfb, disp = run_window.start_xvfb()
    try:
        env = dict(peers.suite_env(), DISPLAY=disp)
        bench = os.path.join(bin_dir, "bench_present")
        ours, peer = peers.pairs(n, lambda: per_frame([bench, "suite", str(FRAMES)], env),
                                 lambda: per_frame([bench, "sdl", str(FRAMES)], env))
        return peers.Result("one mode-13h frame presented", "the suite's window", ours,
                            "plain SDL2 (same renderer)", peer, "< 1 ms wall", None, unit="us",
                            scale=1e6).absolute(1e-3)
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
