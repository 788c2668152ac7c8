#!/usr/bin/env python3
"""VUEPIC in a window on a virtual X display, against feh in the same run:
the time from start until the picture is on the screen, and the processor
time VUEPIC uses while it waits for its key.

    bench/run_window.py [build/bin/vuepic] [build/share/TESTCARD.PCX]

feh has no PCX loader, so it shows the same picture as a PNG.

Run as root, it measures both programs twice: as root, and as an unprivileged
user (nobody, with a home of its own, through setpriv), as programs run on a
desktop. The two differ for VUEPIC: libX11 keeps no cache of the parsed
Compose table for root, so as root every window parses it again (after its
first frame, where the plug-in's SDL2 is built in).
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image
from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))


def start_xvfb():
    # -noreset: the server keeps its state between clients, as a desktop's
    # does. Otherwise it starts afresh whenever its last client goes, and
    # each program would be timed against a server still rebuilding itself.
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-br", "-noreset", "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return proc, ":" + f.readline().strip()


# The row looked at: it crosses feh's window (320 x 200 at the top left) and
# VUEPIC's (640 x 480 in the middle of the screen).
ROW = 170


def picture_on_screen(d):
    """True once a row through both windows is lit over a fifth of its width.

    One row of the screen is 4 KB to read: looking costs the X server, which
    both programs wait on, next to nothing, and it can be done every 0.5 ms.
    """
    root = d.screen().root
    width = root.get_geometry().width
    data = root.get_image(0, ROW, width, 1, X.ZPixmap, 0xFFFFFFFF).data
    lit = sum(1 for i in range(0, len(data), 4) if data[i] or data[i + 1] or data[i + 2])
    return lit > width // 5


def time_to_picture(d, cmd, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not picture_on_screen(d):
        if time.perf_counter() - start > 20:
            proc.kill()
            raise RuntimeError("no picture from %s" % cmd[0])
        time.sleep(0.0005)
    return proc, time.perf_counter() - start


def gone(d, proc):
    """Ends a program and waits until its window has left the screen."""
    proc.kill()
    proc.wait()
    while picture_on_screen(d):
        time.sleep(0.001)
    time.sleep(0.2)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


NOBODY = 65534
ROUNDS = 9


def measure(vuepic, d, work, env, as_user):
    """Start to picture for each program over ROUNDS alternating rounds, and
    VUEPIC's processor use over 3 s of waiting for its key."""
    prefix = []
    if as_user:
        prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        home = os.path.join(work, "home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, NOBODY, NOBODY)
        env = dict(env, HOME=home)
        env.pop("XDG_CACHE_HOME", None)
    vue, feh = [], []
    for _ in range(ROUNDS):
        proc, t = time_to_picture(d, prefix + [vuepic, "PIC.PCX"], env, work)
        gone(d, proc)
        vue.append(t)
        proc, t = time_to_picture(d, prefix + ["feh", os.path.join(work, "pic.png")], env, work)
        gone(d, proc)
        feh.append(t)
    proc, _ = time_to_picture(d, prefix + [vuepic, "PIC.PCX"], env, work)
    c0, w0 = cpu_seconds(proc.pid), time.perf_counter()
    time.sleep(3)
    c1, w1 = cpu_seconds(proc.pid), time.perf_counter()
    gone(d, proc)
    return vue, feh, (c1 - c0) / (w1 - w0) * 100


def main():
    vuepic = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../build/bin/vuepic"))
    picture = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "../build/share/TESTCARD.PCX")
    users = [False]
    if os.geteuid() == 0 and shutil.which("setpriv"):
        users.append(True)
    results = []
    xvfb, disp = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as work:
            os.chmod(work, 0o755)  # for the unprivileged user, too
            shutil.copy(picture, os.path.join(work, "PIC.PCX"))
            with Image.open(picture) as im:
                im.convert("RGB").save(os.path.join(work, "pic.png"))
            env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_") and k != "XCOMPOSECACHE"}
            # As on a desktop, where a session bus is running: no bus to start.
            env.update({"DISPLAY": disp, "HOSTPC_AUDIO": "none", "HOSTPC_KEYS": "6000ms Esc",
                        "DBUS_SESSION_BUS_ADDRESS": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "disabled:")})
            d = xdisplay.Display(disp)
            for as_user in users:
                results.append((as_user, measure(vuepic, d, work, env, as_user)))
            d.close()
    finally:
        xvfb.terminate()
        xvfb.wait()
    whoami = "as root" if os.geteuid() == 0 else "as uid %d" % os.geteuid()
    for as_user, (vue, feh, cpu) in results:
        who = "as a user (nobody)" if as_user else whoami
        v, f = statistics.median(vue), statistics.median(feh)
        print("start to picture %s, median (best) of %d: vuepic %.1f ms (%.1f), feh %.1f ms (%.1f)"
              % (who, ROUNDS, v * 1000, min(vue) * 1000, f * 1000, min(feh) * 1000))
        print("  vuepic waiting for its key: %.2f %% of one core" % cpu)
        print("  targets: picture no later than feh:", "met" if v <= f else "NOT met",
              "; under 2 % while waiting:", "met" if cpu < 2 else "NOT met")


if __name__ == "__main__":
    main()
