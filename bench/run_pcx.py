#!/usr/bin/env python3
"""PCX decoding against Pillow's and SDL2_image's decoders on the same
bytes in memory: a smooth, a noise and a banded 320 x 200 x 256 picture
written with Pillow; for each, one process per decoder (bench_pcx for
TESSERA's decoder, LoadPCX and SDL2_image's, a Python process for
Pillow's), taking turns over several rounds; each process gives the
medians of its decodes.

    bench/run_pcx.py [build/bin]
"""

import os
import random
import subprocess
import sys
import tempfile

import peers

sys.path.insert(0, os.path.join(peers.HERE, "../tests/support"))
from pcx_pictures import write_pictures  # noqa: E402

DECODES = 2000

PILLOW = r"""
import io, sys, time
from PIL import Image
data = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
wall, cpu = [], []
for i in range(n + n // 10):
    w0, c0 = time.perf_counter(), time.process_time()
    with Image.open(io.BytesIO(data)) as im:
        im.load()
    if i >= n // 10:
        wall.append((time.perf_counter() - w0) * 1e6)
        cpu.append((time.process_time() - c0) * 1e6)
wall.sort(); cpu.sort()
print("%.2f %.2f" % (wall[len(wall) // 2], cpu[len(cpu) // 2]))
"""


def make(directory):
    rnd = random.Random(1)
    palette = [v for i in range(256) for v in (i, 255 - i, (i * 5) % 256)]
    pixels = {
        "SMOOTH.PCX": [(x * 256 // 320 + y // 25) % 256 for y in range(200) for x in range(320)],
        "NOISE.PCX": [rnd.randrange(256) for _ in range(64000)],
        "BANDS.PCX": [(y // 20) * 25 for y in range(200) for x in range(320)],
    }
    return write_pictures(directory, palette, pixels)


def decode(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    wall_us, cpu_us = (float(v) for v in out.split())
    return wall_us / 1e6, cpu_us / 1e6


def measure(bin_dir, n=5):
    bench = os.path.join(bin_dir, "bench_pcx")
    results = []
    with tempfile.TemporaryDirectory() as d:
        for name in make(d):
            path = os.path.join(d, name)
            runs = {k: [] for k in ("tessera", "loadpcx", "sdl_image", "pillow")}
            for _ in range(n):  # the four decoders taking turns
                for k in ("tessera", "loadpcx", "sdl_image"):
                    runs[k].append(decode([bench, k, path, str(DECODES)]))
                runs["pillow"].append(decode(["/usr/bin/python3", "-c", PILLOW, path, str(DECODES // 4)]))
            for peer, label in (("pillow", "Pillow (BytesIO)"), ("sdl_image", "SDL2_image IMG_LoadPCX_RW")):
                results.append(peers.Result("PCX %s against %s" % (name, label), "TESSERA's decoder (in memory)",
                                            runs["tessera"], label, runs[peer], "ahead (< 1x)", 1.0, unit="us",
                                            scale=1e6))
            results.append(peers.Result("PCX %s, LoadPCX from a file" % name, "LoadPCX (file, page cache)",
                                        runs["loadpcx"], "SDL2_image IMG_LoadPCX_RW", runs["sdl_image"],
                                        "ahead (< 1x)", 1.0, unit="us", scale=1e6))
    return results


if __name__ == "__main__":
    for r in measure(peers.bin_dir()):
        r.report()
