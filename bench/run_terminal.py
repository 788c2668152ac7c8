#!/usr/bin/env python3
"""Mode 13h in the terminal, as a user starts the programs.

    bench/run_terminal.py [build/bin]

1. For each kind of picture: bytes written and processor time per full
   frame (the picture moves by a pixel) and per palette-only frame (the
   palette turns by an entry), from the test program's 140 frames at
   70 a second in a 100 x 30 pseudo-terminal of 10 x 20 cells. The
   processor time is the run's less that of the same run with
   HOSTPC_TERMINAL_GRAPHICS=none, its peer, the two alternating.
2. The demo's processor share over 5 s at its 70 frames a second: as
   symbols and as sixels in the pseudo-terminal, and in a window on a
   virtual X display.
3. From start to picture in xterm -ti vt340 (sixels): VUEPIC showing the
   test card, against img2sixel showing the same picture at the same size,
   alternating.

Goals: symbols under 10 % of a core for the demo; at most 200 KB a frame in
any kind; start to picture at most 1.5 times img2sixel's.
"""

import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image
from Xlib import X, display as xdisplay

import peers
import run_window

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../build/bin"))
SHARE = os.path.join(os.path.dirname(BIN), "share")
PAIRS = 5
KINDS = [("kitty", {}), ("iterm", {}), ("sixel", {}),
         ("symbols", {"COLORTERM": "truecolor"}), ("symbols", {"TERM": "xterm-256color"}),
         ("symbols", {"TERM": "xterm"})]
MARKERS = {"kitty": rb"\x1b_Ga=T", "iterm": rb"\x1b\]1337;", "sixel": rb"\x1bP0;1;0q",
           # A frame of symbols ends with a reset of its colours (other
           # resets come before a clear or the cursor's return).
           "symbols": rb"\x1b\[0m(?!\x1b\[\?25l|\x1b\[2J|\x1b\[H|\x1b\[\d+;\d+H\x1b\[\?25h)"}


def base_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("HOSTPC_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX", "COLORTERM")}
    env.update(TERM="xterm", HOSTPC_AUDIO="none", HOSTPC_VIDEO="terminal")
    env.update(extra)
    return env


def run_in_pty(args, env, cwd, rows=30, cols=100, cell=(10, 20)):
    """Runs a program in a pseudo-terminal whose reader takes everything at
    once; gives its output, its processor seconds and its wall time."""
    (wall, cpu), out = peers.in_pty(args, env, cwd, rows, cols, cell)
    return out, cpu, wall


def frames_per_kind(work):
    print("Bytes and processor time per frame (100 x 30 cells of 10 x 20, medians of %d pairs)" % PAIRS)
    print("  %-22s %12s %12s %14s %14s" % ("kind", "full KB", "full ms", "palette KB", "palette ms"))
    program = os.path.join(BIN, "frames_test_program")
    worst_kb = 0
    for kind, extra in KINDS:
        row = []
        for what in ("full", "palette"):
            sizes, cpus = [], []
            for _ in range(PAIRS):
                out, cpu, _ = run_in_pty([program, what, "140"], base_env(HOSTPC_TERMINAL_GRAPHICS=kind, **extra),
                                         work)
                _, cpu_none, _ = run_in_pty([program, what, "140"],
                                            base_env(HOSTPC_TERMINAL_GRAPHICS="none", **extra), work)
                n = len(re.findall(MARKERS[kind], out))
                sizes.append(len(out) / n)
                cpus.append((cpu - cpu_none) / n)
            kb, ms = statistics.median(sizes) / 1024, statistics.median(cpus) * 1000
            worst_kb = max(worst_kb, kb)
            row += [kb, ms]
        name = kind + ("" if kind != "symbols" else " (%s)" % (extra.get("COLORTERM") and "24-bit"
                                                              or ("256" if "256" in extra.get("TERM", "") else "16")))
        print("  %-22s %12.1f %12.2f %14.1f %14.2f" % (name, *row))
    print("  The test card as VUEPIC shows it, one frame:")
    for kind, extra in KINDS:
        env = base_env(HOSTPC_TERMINAL_GRAPHICS=kind, HOSTPC_KEYS="300ms x", **extra)
        out, _, _ = run_in_pty([os.path.join(BIN, "vuepic"), "TESTCARD.PCX"], env, SHARE)
        ends = [m.start() for m in re.finditer(MARKERS[kind], out)]
        if kind == "symbols":
            ends = [m.end() for m in re.finditer(MARKERS[kind], out)]
        # The largest stretch between two frames' marks: the picture's frame.
        size = max(b - a for a, b in zip([0] + ends, ends + [len(out)]) if b > a) / 1024
        worst_kb = max(worst_kb, size)
        print("    %-20s %8.1f KB" % (kind + " " + (extra.get("COLORTERM", "") or extra.get("TERM", "")), size))
    print("  target at most 200 KB a frame: %s (largest %.1f KB)" % ("met" if worst_kb <= 200 else "NOT met",
                                                                     worst_kb))


def demo_share(disp):
    print("The demo's processor share at 70 frames a second, 5 s, medians of %d runs" % PAIRS)
    demo = os.path.join(BIN, "demo")
    shares = {}
    for name, env in (("symbols (24-bit)", base_env(HOSTPC_TERMINAL_GRAPHICS="symbols", COLORTERM="truecolor")),
                      ("sixel", base_env(HOSTPC_TERMINAL_GRAPHICS="sixel")),
                      ("window", base_env(HOSTPC_VIDEO="window", DISPLAY=disp))):
        env["HOSTPC_KEYS"] = "5000ms Esc"
        runs, rates = [], []
        for _ in range(PAIRS):
            out, cpu, wall = run_in_pty([demo], env, SHARE)
            runs.append(cpu / wall * 100)
            kind = env.get("HOSTPC_TERMINAL_GRAPHICS")
            if kind:
                rates.append(len(re.findall(MARKERS[kind], out)) / wall)
        shares[name] = statistics.median(runs)
        print("  %-18s %6.1f %% of a core%s" % (name, shares[name], "" if not rates else
                                                ", %.0f frames a second" % statistics.median(rates)))
    print("  target symbols under 10 %%: %s" % ("met" if shares["symbols (24-bit)"] < 10 else "NOT met"))


def region_shown(d, want, box):
    """True once a row through the picture's colour bars holds its colours
    (to within 16: img2sixel quantises them a little)."""
    x0, y0, w, h = box
    y = y0 + h * 7 // 10
    data = d.screen().root.get_image(x0, y, w, 1, X.ZPixmap, 0xFFFFFFFF).data
    good = 0
    for i, colour in enumerate(want):
        b, g, r = data[4 * i], data[4 * i + 1], data[4 * i + 2]
        good += max(abs(r - colour[0]), abs(g - colour[1]), abs(b - colour[2])) <= 16
    return good > w * 9 // 10


def start_to_picture(disp, work):
    d = xdisplay.Display(disp)
    pcx = os.path.join(work, "TESTCARD.PCX")
    shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), pcx)
    # 100 x 36 cells of 8 x 17 (xterm's Mono at 10 points): VUEPIC's sixels
    # are 792 x 594 at the window's top left, inside xterm's 2-pixel border.
    width, height = 792, 594
    im = Image.open(pcx).convert("RGB")
    im.resize((width, height), Image.NEAREST).save(os.path.join(work, "card.png"))
    scaled = Image.open(os.path.join(work, "card.png"))
    want = [scaled.getpixel((x, height * 7 // 10)) for x in range(width)]
    box = (2, 2, width, height)
    env = base_env(DISPLAY=disp)
    # 256 colour registers for both (VUEPIC asks for them itself; img2sixel
    # does not, and a VT340 has 16).
    xterm = ["xterm", "-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-geometry", "100x36+0+0",
             "-fa", "Mono", "-fs", "10", "-e"]
    commands = {"vuepic": xterm + [os.path.join(BIN, "vuepic"), "TESTCARD.PCX"],
                "img2sixel": xterm + ["sh", "-c", "img2sixel -d none card.png; sleep 30"]}
    times = {k: [] for k in commands}
    for _ in range(PAIRS + 1):
        for name, cmd in commands.items():
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, env=env, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while not region_shown(d, want, box):
                if time.perf_counter() - start > 20:
                    proc.kill()
                    raise RuntimeError("no picture from %s" % name)
                time.sleep(0.0005)
            times[name].append(time.perf_counter() - start)
            proc.send_signal(signal.SIGTERM)
            proc.wait()
            while region_shown(d, want, box):
                time.sleep(0.001)
    d.close()
    ours, peer = statistics.median(times["vuepic"][1:]), statistics.median(times["img2sixel"][1:])
    print("Start to picture in xterm -ti vt340, medians of %d (the first round untimed)" % PAIRS)
    print("  vuepic TESTCARD.PCX (sixels, 792 x 594)     %7.1f ms" % (ours * 1000))
    print("  img2sixel of the same picture, same size    %7.1f ms" % (peer * 1000))
    print("  ratio %.2fx, target at most 1.5x: %s" % (ours / peer, "met" if ours / peer <= 1.5 else "NOT met"))


def main():
    with tempfile.TemporaryDirectory() as work:
        frames_per_kind(work)
        xvfb, disp = run_window.start_xvfb()
        try:
            demo_share(disp)
            start_to_picture(disp, work)
        finally:
            xvfb.terminate()
            xvfb.wait()


if __name__ == "__main__":
    main()
