#!/usr/bin/env python3
"""VUEPIC in a window on a virtual X display, against feh in the same run:
the time from start until the picture is on the screen, and the processor
time VUEPIC uses while it waits for its key.

    bench/run_window.py [build/bin/vuepic] [build/share/TESTCARD.PCX]

feh has no PCX loader, so it shows the same picture as a PNG.

Run as root, it measures both programs twice: as root, and as an unprivileged
user (nobody, with a home of its own), as programs run on a desktop. The two
differ for VUEPIC: libX11 keeps no cache of the parsed Compose table for root,
so as root every window start parses it again.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image
from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-br", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        return proc, ":" + f.readline().strip()


def picture_on_screen(d):
    """True once a broad patch of the screen is no longer the black root."""
    root = d.screen().root
    geom = root.get_geometry()
    img = root.get_image(0, 0, geom.width, geom.height, X.ZPixmap, 0xFFFFFFFF)
    data = img.data
    lit = sum(1 for i in range(0, len(data), 4 * 97) if data[i] or data[i + 1] or data[i + 2])
    return lit > 300  # a 320 x 200 window covers about 660 of the samples


def time_to_picture(cmd, env, cwd):
    d = xdisplay.Display(env["DISPLAY"])
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not picture_on_screen(d):
        if time.perf_counter() - start > 20:
            proc.kill()
            raise RuntimeError("no picture from %s" % cmd[0])
        time.sleep(0.002)
    elapsed = time.perf_counter() - start
    d.close()
    return proc, elapsed


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


NOBODY = 65534


def measure(vuepic, d, env, as_user):
    """Best of 3 for each program, alternating; and VUEPIC's worst processor use while it waits."""
    prefix = []
    if as_user:
        prefix = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
        home = os.path.join(d, "home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, NOBODY, NOBODY)
        env = dict(env, HOME=home)
        env.pop("XDG_CACHE_HOME", None)
    rows = []
    for _ in range(3):
        proc, t = time_to_picture(prefix + [vuepic, "PIC.PCX"], env, d)
        c0, w0 = cpu_seconds(proc.pid), time.perf_counter()
        time.sleep(3)
        c1, w1 = cpu_seconds(proc.pid), time.perf_counter()
        proc.wait(timeout=20)
        fproc, ft = time_to_picture(prefix + ["feh", os.path.join(d, "pic.png")], env, d)
        fproc.kill()
        fproc.wait()
        rows.append((t, ft, (c1 - c0) / (w1 - w0) * 100))
    return min(r[0] for r in rows), min(r[1] for r in rows), max(r[2] for r in rows)


def main():
    vuepic = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "../build/bin/vuepic"))
    picture = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "../build/share/TESTCARD.PCX")
    users = [False]
    if os.geteuid() == 0 and shutil.which("setpriv"):
        users.append(True)
    results = []
    xvfb, disp = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as d:
            os.chmod(d, 0o755)  # for the unprivileged user, too
            shutil.copy(picture, os.path.join(d, "PIC.PCX"))
            with Image.open(picture) as im:
                im.convert("RGB").save(os.path.join(d, "pic.png"))
            env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_") and k != "XCOMPOSECACHE"}
            # As on a desktop, where a session bus is running: no bus to start.
            env.update({"DISPLAY": disp, "HOSTPC_AUDIO": "none", "HOSTPC_KEYS": "6000ms Esc",
                        "DBUS_SESSION_BUS_ADDRESS": os.environ.get("DBUS_SESSION_BUS_ADDRESS", "disabled:")})
            for as_user in users:
                results.append((as_user, measure(vuepic, d, env, as_user)))
    finally:
        xvfb.terminate()
        xvfb.wait()
    whoami = "as root" if os.geteuid() == 0 else "as uid %d" % os.geteuid()
    for as_user, (t, ft, cpu) in results:
        who = "as a user (nobody)" if as_user else whoami
        print("start to picture %s: vuepic %.0f ms, feh %.0f ms (best of 3)" % (who, t * 1000, ft * 1000))
        print("  vuepic waiting for its key: %.2f %% of one core (worst of 3)" % cpu)
        print("  targets: picture no later than feh:", "met" if t <= ft else "NOT met",
              "; under 2 % while waiting:", "met" if cpu < 2 else "NOT met")


if __name__ == "__main__":
    main()
