#!/usr/bin/env python3
"""VUEPIC's first picture in a window on a virtual X display against feh,
as whole processes taking turns: the time from the fork until the picture
is on the screen, and the processor time of the run up to then (the
program is ended as soon as its picture is seen).

    bench/run_window.py [build/bin] [--pairs N]

feh has no PCX loader, so it shows the same picture as a PNG. Run as root,
both programs run as an unprivileged user (nobody, with a home of its own,
through setpriv), as programs run on a desktop: libX11 keeps no cache of
the parsed Compose table for root. The programs are copied into a
directory that user can reach. With --no-compose-cache, libX11 is given a
cache directory it cannot use, so that every window parses the table.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import peers
from Xlib import X, display as xdisplay

NOBODY = 65534
# The row looked at: it crosses feh's window (320 x 200 at the top left) and
# VUEPIC's (640 x 480 in the middle of the screen).
ROW = 170


def start_xvfb():
    # -noreset: the server keeps its state between clients, as a desktop's does.
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-br", "-noreset", "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return proc, ":" + f.readline().strip()


def picture_on_screen(d):
    """True once a row through both windows is lit over a fifth of its width
    (4 KB to read: looking costs the X server next to nothing)."""
    root = d.screen().root
    width = root.get_geometry().width
    data = root.get_image(0, ROW, width, 1, X.ZPixmap, 0xFFFFFFFF).data
    lit = sum(1 for i in range(0, len(data), 4) if data[i] or data[i + 1] or data[i + 2])
    return lit > width // 5


def to_picture(d, cmd, env, cwd):
    """(wall, cpu) from the fork until the picture is on the screen."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not picture_on_screen(d):
        if time.perf_counter() - start > 20:
            proc.kill()
            raise SystemExit("no picture from %s" % cmd[-2])
        time.sleep(0.0005)
    wall = time.perf_counter() - start
    proc.kill()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = -9
    while picture_on_screen(d):
        time.sleep(0.001)
    time.sleep(0.2)
    return wall, usage.ru_utime + usage.ru_stime


def reachable_copy(bin_dir, work):
    """vuepic, hostcmd and the plug-in in work/bin: a program finds the
    plug-in beside itself when hostcmd is there."""
    d = os.path.join(work, "bin")
    os.mkdir(d)
    for name in ("vuepic", "hostcmd", "hostpc-sdl.so"):
        shutil.copy2(os.path.join(bin_dir, name), d)
    os.chmod(d, 0o755)
    return os.path.join(d, "vuepic")


def measure(bin_dir, n=9, compose_cache=True):
    from PIL import Image
    xvfb, disp = start_xvfb()
    work = tempfile.mkdtemp(prefix="bench-window-", dir="/tmp")
    try:
        os.chmod(work, 0o755)
        vuepic = reachable_copy(bin_dir, work)
        picture = os.path.join(bin_dir, "..", "share", "TESTCARD.PCX")
        shutil.copy(picture, os.path.join(work, "PIC.PCX"))
        with Image.open(picture) as im:
            im.convert("RGB").save(os.path.join(work, "pic.png"))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("HOSTPC_") and k not in ("XCOMPOSECACHE", "XDG_CACHE_HOME")}
        env.update({"DISPLAY": disp, "HOSTPC_AUDIO": "none", "HOSTPC_KEYS": "6000ms Esc",
                    "DBUS_SESSION_BUS_ADDRESS": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "disabled:")})
        if not compose_cache:
            env["XCOMPOSECACHE"] = "/nonexistent"
        prefix, who = [], "as uid %d" % os.geteuid()
        if os.geteuid() == 0 and shutil.which("setpriv"):
            prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
            home = os.path.join(work, "home")
            os.mkdir(home)
            os.chown(home, NOBODY, NOBODY)
            env["HOME"] = home
            who = "as nobody"
        d = xdisplay.Display(disp)
        ours, peer = peers.pairs(n, lambda: to_picture(d, prefix + [vuepic, "PIC.PCX"], env, work),
                                 lambda: to_picture(d, prefix + ["feh", os.path.join(work, "pic.png")], env, work))
        d.close()
        note = "" if compose_cache else ", no Compose cache"
        return peers.Result("VUEPIC's first picture (%s%s)" % (who, note), "vuepic PIC.PCX", ours,
                            "feh pic.png", peer, "<= 1.5x feh wall", 1.5)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    measure(peers.bin_dir(), compose_cache="--no-compose-cache" not in sys.argv).report()
