#!/usr/bin/env python3
"""LoadPCX against its peers, in one run: writes a smooth, a noise and a
banded 320 x 200 x 256 picture with Pillow, times Pillow's
Image.open(f).load() on each, runs bench_pcx (LoadPCX and SDL2_image's
IMG_Load) on the same files, and prints the ratios.

    bench/run_pcx.py [--runs N] [build/bin/bench_pcx [OTHER/bench_pcx ...]]

With more than one bench_pcx (another build of the library), each is
timed on the same files in the same run, against the same Pillow figures.
"""

import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

from PIL import Image


def make(directory):
    rnd = random.Random(1)
    palette = [v for i in range(256) for v in (i, 255 - i, (i * 5) % 256)]
    pixels = {
        "SMOOTH.PCX": [(x * 256 // 320 + y // 25) % 256 for y in range(200) for x in range(320)],
        "NOISE.PCX": [rnd.randrange(256) for _ in range(64000)],
        "BANDS.PCX": [(y // 20) * 25 for y in range(200) for x in range(320)],
    }
    for name, data in pixels.items():
        im = Image.new("P", (320, 200))
        im.putpalette(palette)
        im.putdata(data)
        im.save(os.path.join(directory, name))
    return list(pixels)


def pillow_us(path, seconds=0.5):
    best = float("inf")
    for _ in range(5):
        n, start = 0, time.perf_counter()
        while time.perf_counter() - start < seconds / 5:
            with Image.open(path) as im:
                im.load()
            n += 1
        best = min(best, (time.perf_counter() - start) / n * 1e6)
    return best


def bench_results(bench, directory):
    out = subprocess.run([bench, "--benchmark_filter=LoadPCX|IMG_Load", "--benchmark_format=json",
                          "--benchmark_min_time=0.3"], env=dict(os.environ, BENCH_PCX_DIR=directory),
                         capture_output=True, check=True, text=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        kind = "LoadPCX" if b["name"].startswith("BM_LoadPCX") else "IMG_Load"
        results[(kind, b["label"])] = b["real_time"]
    return results


def main():
    default = os.path.join(os.path.dirname(__file__), "../build/bin/bench_pcx")
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("bench", nargs="*", default=[default])
    args = parser.parse_args()
    ok = True
    for run in range(args.runs):
        with tempfile.TemporaryDirectory() as d:
            names = make(d)
            pillow = {n: pillow_us(os.path.join(d, n)) for n in names}
            for bench in args.bench:
                results = bench_results(bench, d)
                print("run %d: %s" % (run + 1, bench))
                print("%-11s %10s %10s %10s %14s %14s" % ("picture", "LoadPCX", "Pillow", "IMG_Load",
                                                         "Pillow/LoadPCX", "IMG/LoadPCX"))
                for n in names:
                    ours, img = results[("LoadPCX", n)], results[("IMG_Load", n)]
                    print("%-11s %8.1fus %8.1fus %8.1fus %13.1fx %13.1fx" % (n, ours, pillow[n], img,
                                                                            pillow[n] / ours, img / ours))
                    if bench == args.bench[0]:
                        ok = ok and pillow[n] / ours >= 3 and img / ours >= 3
    print("target (at least 3x faster than both, %s):" % args.bench[0], "met" if ok else "NOT met")


if __name__ == "__main__":
    main()
