#!/usr/bin/env python3
"""Sixels of a picture of 256 colours at 768 x 576 (a 100 x 30 window of
10 x 20 cells): VUEPIC showing it in a pseudo-terminal against img2sixel
(libsixel) writing the same picture at the same size, as whole processes
taking turns: the bytes of the picture, wall and processor time.

    bench/run_sixel.py [build/bin]
"""

import os
import re
import sys

import peers

sys.path.insert(0, os.path.join(peers.HERE, "../tests/support"))
from pcx_pictures import write_pictures  # noqa: E402

ROWS, COLS, CELL = 30, 100, (10, 20)
WIDTH, HEIGHT = 768, 576  # the picture's place in that window
SIXELS = re.compile(rb"\x1bP[0-9;]*q.*?\x1b\\", re.S)


def six_to_8(v):
    return (v * 255 + 31) // 63


def make(directory):
    """The test program's picture: diagonal bands in all 256 colours (whose
    palette repeats every 64 entries), as a PCX for VUEPIC and, at the
    picture's size, as an indexed PNG for img2sixel."""
    from PIL import Image
    palette = []
    for i in range(256):
        palette += [six_to_8(i & 63), six_to_8((i * 3) & 63), six_to_8(63 - (i & 63))]
    pixels = [(x // 2 + y) % 256 for y in range(200) for x in range(320)]
    write_pictures(directory, palette, {"BANDS.PCX": pixels})
    im = Image.new("P", (WIDTH, HEIGHT))
    im.putpalette(palette)
    im.putdata([pixels[(y * 200 // HEIGHT) * 320 + x * 320 // WIDTH] for y in range(HEIGHT) for x in range(WIDTH)])
    im.save(os.path.join(directory, "bands.png"))


def in_pty(args, env, cwd):
    """args in the window above, answering as xterm -ti vt340 does: its cell
    size and its device attributes (sixels); gives (wall, cpu) and what it
    wrote."""
    return peers.in_pty(args, env, cwd, ROWS, COLS, CELL,
                        answer=b"\x1b[6;%d;%dt\x1b[?63;1;2;4;6;9;15;22c" % (CELL[1], CELL[0]))


class SixelResult(peers.Result):
    def __init__(self, ours, peer, ours_bytes, peer_bytes):
        super().__init__("sixels of 256 colours at %dx%d" % (WIDTH, HEIGHT), "vuepic BANDS.PCX (sixel)", ours,
                         "img2sixel -d none (libsixel)", peer, "<= img2sixel's bytes and CPU", None, cpu_limit=1.0)
        self.ours_bytes, self.peer_bytes = ours_bytes, peer_bytes

    def met(self):
        return super().met() and self.ours_bytes <= self.peer_bytes

    def report(self):
        print("  picture: vuepic %d bytes, img2sixel %d bytes (%.3fx)" % (
            self.ours_bytes, self.peer_bytes, self.ours_bytes / self.peer_bytes))
        return super().report()

    def row(self):
        r = super().row()
        r[0] += " (%d vs %d bytes)" % (self.ours_bytes, self.peer_bytes)
        return r


def measure(bin_dir, n=7):
    work = peers.scratch("sixel-bench-")
    try:
        make(work)
        env = dict(peers.suite_env(), TERM="xterm", HOSTPC_VIDEO="terminal", HOSTPC_TERMINAL_GRAPHICS="sixel",
                   HOSTPC_KEYS="x")
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "COLORTERM"):
            env.pop(k, None)
        pictures = {}

        def run(name, args):
            times, out = in_pty(args, env, work)
            frames = SIXELS.findall(out)
            if len(frames) != 1:
                raise SystemExit("%s wrote %d pictures, not one" % (name, len(frames)))
            pictures[name] = len(frames[0])
            return times

        ours, peer = peers.pairs(n, lambda: run("ours", [os.path.join(bin_dir, "vuepic"), "BANDS.PCX"]),
                                 lambda: run("peer", ["img2sixel", "-d", "none", "bands.png"]))
        return SixelResult(ours, peer, pictures["ours"], pictures["peer"])
    finally:
        peers.remove(work)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
