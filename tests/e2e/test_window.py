"""VUEPIC in a real SDL window on a virtual X display: the window shows the
picture, stretched to 4:3, and closes when the program ends."""

import contextlib
import os
import pty
import re
import select
import shutil
import subprocess
import termios
import time
import unittest

from PIL import Image

from suite import SHARE, TempDirTest, expected_rgb, program
from xvfb import Desktop, Xvfb


def start_on(x, args, cwd, env=None, prefix=(), keep=lambda name: True):
    """A program on the display x, with the host environment's variables
    that keep accepts, no HOSTPC_ ones, and env."""
    run_env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_") and keep(k)}
    run_env.update(x.env())
    run_env.update({"HOSTPC_VIDEO": "auto", "HOSTPC_AUDIO": "none"})
    run_env.update(env or {})
    return subprocess.Popen([*prefix, *args], cwd=cwd, env=run_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def start_vuepic(x, cwd, env=None, prefix=(), keep=lambda name: True):
    """VUEPIC showing TESTCARD.PCX (in cwd) on the display x (see start_on)."""
    return start_on(x, [program("vuepic"), "TESTCARD.PCX"], cwd, env, prefix, keep)


def wait_for_first_frame(x, window, shot, timeout=30.0):
    """Until the middle of the window shows something other than black: the
    program's first frame is on the screen, and its text input has started."""
    geo = window.get_geometry()
    pos = window.translate_coords(window.query_tree().root, 0, 0)
    middle = (-pos.x + geo.width // 2, -pos.y + geo.height // 2)
    end = time.time() + timeout
    while time.time() < end:
        x.screenshot(shot)
        with Image.open(shot) as im:
            if im.convert("RGB").getpixel(middle) != (0, 0, 0):
                return True
    return False


@contextlib.contextmanager
def desktop_of(x, proc):
    """The desktop of the display x while proc runs on it; proc is ended
    if it is still running when the test is done."""
    desk = Desktop(x.display)
    try:
        yield desk
    finally:
        desk.close()
        if proc.poll() is None:
            proc.kill()


class Plugins(unittest.TestCase):
    """The plug-ins take nothing from the program that loads them: every
    symbol they import is one of the shared libraries they name."""

    @unittest.skipUnless(shutil.which("nm") and shutil.which("ldd"), "needs nm and ldd")
    def test_the_plugins_import_no_symbol_of_the_platform(self):
        for name in ("hostpc-sdl.so", "hostpc-chafa.so"):
            with self.subTest(name):
                plugin = program(name)
                libs = re.findall(r"=> (/\S+)", subprocess.run(["ldd", plugin], capture_output=True,
                                                               text=True, check=True).stdout)
                provided = set()
                for lib in libs:
                    out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True,
                                         text=True, check=True).stdout
                    provided.update(line.split()[-1].split("@")[0] for line in out.splitlines() if line)
                out = subprocess.run(["nm", "-D", "--undefined-only", plugin], capture_output=True,
                                     text=True, check=True).stdout
                imports = [line.split() for line in out.splitlines() if line.strip()]
                taken = [sym for kind, sym in imports
                         if kind != "w" and sym.split("@")[0] not in provided]
                self.assertEqual(taken, [], "taken from the program")
                self.assertFalse([sym for _, sym in imports if "hostpc" in sym])


# A test program outside the suite's directories: it is given the build's
# interpreter (an installed one would come first) and plug-in.
SHELL_TEST = os.path.join(os.environ.get("SUITE_TEST_BIN", os.path.join(os.path.dirname(program("x")),
                                                                        "../tests/bin")), "shell_test")


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class ChildInWindow(TempDirTest):
    """A program started by a program in a window shows in that window's
    place, takes the keys typed there, and gives the window back."""

    def other_window(self, desk, than, timeout=20.0):
        end = time.time() + timeout
        while time.time() < end:
            w = desk.find("TESSERA", timeout=0.1)
            if w is not None and (than is None or w.id != than.id):
                return w
        return None

    @staticmethod
    def place(desk, w):
        geo = w.get_geometry()
        pos = w.translate_coords(desk.d.screen().root, 0, 0)
        return -pos.x, -pos.y, geo.width, geo.height

    def shown(self, x, desk, w, shot, timeout=20.0):
        """Whether the window w shows something other than black (within timeout)."""
        left, top, width, height = self.place(desk, w)
        end = time.time() + timeout
        while time.time() < end:
            x.screenshot(shot)
            with Image.open(shot) as im:
                if im.convert("L").crop((left, top, left + width, top + height)).getbbox():
                    return True
        return False

    def test_the_shell_escape_shows_in_the_window_and_takes_its_keys(self):
        # Started from a terminal, as a user starts it: the shell's output is
        # the console's, on the screen.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        with Xvfb() as x:
            env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
            env.update(x.env(), HOSTPC_VIDEO="window", HOSTPC_AUDIO="none", COMSPEC=program("hostcmd"))
            proc = subprocess.Popen([SHELL_TEST, "keys", "Back with EXIT"], cwd=self.dir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=slave, stderr=subprocess.PIPE)
            os.close(slave)
            with desktop_of(x, proc) as desk:
                parent = desk.find("TESSERA")
                self.assertIsNotNone(parent, "no window appeared")
                desk.press(parent, "a")
                child = self.other_window(desk, parent)
                self.assertIsNotNone(child, "the shell showed no window")
                self.assertEqual(self.place(desk, child), self.place(desk, parent))
                # The shell's text and prompt in its window.
                self.assertTrue(self.shown(x, desk, child, self.path("shell.png")),
                                "the shell's window stays black")
                self.assertIsNone(proc.poll())
                for key in ("e", "x", "i", "t", "Return"):
                    desk.press(child, key)
                back = self.other_window(desk, child)
                self.assertIsNotNone(back, "the program's window did not come back")
                self.assertEqual(back.id, parent.id)
                # What the shell left on the screen, now in the program's window.
                self.assertTrue(self.shown(x, desk, back, self.path("back.png")),
                                "the program's window does not show what the shell left")
                desk.press(back, "z")  # taken by the program, which then ends
                _, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 0, err)

    def test_scripted_keys_go_on_in_the_shell_and_come_back(self):
        with Xvfb() as x:
            proc = start_on(x, [SHELL_TEST, "keys", "Back with EXIT"], self.dir,
                            {"HOSTPC_VIDEO": "window", "HOSTPC_KEYS": "a e x i t Enter z",
                             "COMSPEC": program("hostcmd")})
            out, err = proc.communicate(timeout=30)
            self.assertEqual(proc.returncode, 0, err)
            self.assertTrue(out.decode().endswith("[keys: 97 122]\n"), out)

    def test_a_child_inherits_no_connection_to_the_display(self):
        with Xvfb() as x:
            proc = start_on(x, [SHELL_TEST, "run", "/bin/ls", "-l", "/proc/self/fd/"], self.dir,
                            {"HOSTPC_VIDEO": "window"})
            out, err = proc.communicate(timeout=30)
            self.assertEqual(proc.returncode, 0, err)
            fds = [line for line in out.decode().splitlines() if "->" in line]
            self.assertTrue(fds, out)
            self.assertEqual([line for line in fds if "socket:" in line], [], out)


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class Window(TempDirTest):
    def test_window_shows_the_picture(self):
        with Xvfb() as x:
            proc = self.start(x)
            with desktop_of(x, proc) as desk:
                self.assertIsNotNone(desk.find("TESSERA"), "no window appeared")
                # Look until the picture is there (a loaded machine may take a while).
                with Image.open(os.path.join(SHARE, "TESTCARD.PCX")) as pic:
                    want = list(expected_rgb(pic).getdata())
                shot, end, best = self.path("root.png"), time.time() + 20, (0.0, None)
                while time.time() < end and best[0] <= 0.9:
                    x.screenshot(shot)
                    best = max(best, self.match(shot, want), key=lambda r: r[0])
                    time.sleep(0.2)
                self.assertGreater(best[0], 0.9, "the window does not show the picture")
                self.assertAlmostEqual(best[1], 4 / 3, delta=0.02)  # 320 x 200 pixels fill a 4:3 area
                desk.press(desk.find("TESSERA"), "Escape")
                out, err = proc.communicate(timeout=30)
                self.assertEqual(proc.returncode, 0, err)

    @staticmethod
    def match(shot, want):
        """The share of the picture's pixels the screen shows, and the aspect of what is drawn."""
        with Image.open(shot) as im:
            screen = im.convert("RGB")
        box = screen.point(lambda v: 255 if v else 0).convert("L").getbbox()
        if not box:
            return 0.0, None
        seen = screen.crop(box).resize((320, 200), Image.NEAREST)
        same = sum(1 for a, b in zip(seen.getdata(), want) if a == b)
        return same / 64000, (box[2] - box[0]) / (box[3] - box[1])

    def start(self, x, keys=""):
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        return start_vuepic(x, self.dir, {"HOSTPC_KEYS": keys})

    def test_a_key_typed_in_the_window_ends_the_wait(self):
        for key, mods in (("a", ()), ("Escape", ()), ("c", ("Control_L",)), ("F5", ("Shift_L",))):
            with self.subTest(key=key, mods=mods), Xvfb() as x:
                proc = self.start(x)
                with desktop_of(x, proc) as desk:
                    win = desk.find("TESSERA")
                    self.assertIsNotNone(win, "no window appeared")
                    time.sleep(0.3)
                    self.assertIsNone(proc.poll(), "ended before a key was pressed")
                    desk.press(win, key, mods)
                    proc.communicate(timeout=10)
                    self.assertEqual(proc.returncode, 0)

    def test_closing_the_window_ends_the_program(self):
        with Xvfb() as x:
            proc = self.start(x)
            with desktop_of(x, proc) as desk:
                win = desk.find("TESSERA")
                self.assertIsNotNone(win, "no window appeared")
                desk.request_close(win)
                out, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 0, err)


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class TypedText(TempDirTest):
    """Characters typed into the window come through the X input method, as
    the host's keyboard layout and its dead keys make them."""

    def test_a_dead_key_composes_with_the_next_letter(self):
        with Xvfb() as x:
            # Its connection stays open: the server resets the keyboard
            # when its last client leaves.
            keyboard = Desktop(x.display)
            try:
                acute = keyboard.remap_key("q", "dead_acute")  # as on a layout with dead keys
                proc = start_on(x, [program("keys_test_program")], self.dir, {"LANG": "C.UTF-8"},
                                keep=lambda k: not k.startswith("LC_") and k not in ("LANG", "XMODIFIERS"))
                with desktop_of(x, proc) as desk:
                    win = desk.find("TESSERA")
                    self.assertIsNotNone(win, "no window appeared")
                    self.assertTrue(wait_for_first_frame(x, win, self.path("shot.png")),
                                    "the window shows nothing")
                    for key in (acute, "e", "a"):
                        desk.press(win, key)
                    out, err = proc.communicate(timeout=10)
            finally:
                keyboard.close()
            self.assertEqual(proc.returncode, 0, err)
            # e with an acute is 130 in code page 437; then a plain a.
            self.assertEqual(out.decode().split(), ["130", "97"])


def wait_with_usage(proc, timeout=60.0):
    """Waits for proc to end (its process descriptor becomes readable when it
    does; timeout only bounds a test that would otherwise hang): its exit
    status and the processor time it used, user and system, in seconds."""
    fd = os.pidfd_open(proc.pid)
    try:
        ready, _, _ = select.select([fd], [], [], timeout)
    finally:
        os.close(fd)
    if not ready:
        proc.kill()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return (proc.returncode if ready else None), usage.ru_utime + usage.ru_stime


def cpu_seconds(pid):
    """The processor time the running process pid has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class LostDisplay(TempDirTest):
    """The X server goes away under a program in a window: the program ends
    as when its window is closed (status 0, the terminal as it was), and
    never spins meanwhile."""

    CASES = (
        ("waiting for a key", [program("keys_test_program")], "window"),
        ("drawing until a key comes", [program("frames_test_program"), "keyed", "0"], "window"),
        ("showing a picture", [program("vuepic"), "TESTCARD.PCX"], "window"),
        ("in a window beside its terminal", [program("keys_test_program")], "auto"),
    )

    def test_the_program_ends_as_when_its_window_is_closed(self):
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        for what, args, video in self.CASES:
            with self.subTest(what):
                master, slave = pty.openpty()
                modes = termios.tcgetattr(slave)
                try:
                    with Xvfb() as x:
                        env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
                        env.update(x.env(), HOSTPC_VIDEO=video, HOSTPC_AUDIO="none")
                        proc = subprocess.Popen(args, cwd=self.dir, env=env, stdin=slave, stdout=slave,
                                                stderr=subprocess.PIPE)
                        self.addCleanup(lambda p=proc: p.poll() is None and p.kill())
                        desk = Desktop(x.display)
                        try:
                            win = desk.find("TESSERA")
                            self.assertIsNotNone(win, "no window appeared")
                            self.assertTrue(wait_for_first_frame(x, win, self.path("shot.png")),
                                            "the window shows nothing")
                        finally:
                            desk.close()
                        self.assertIsNone(proc.poll(), "ended before its display went away")
                        before = cpu_seconds(proc.pid)
                        x.proc.kill()
                        x.proc.wait()
                        start = time.monotonic()
                        status, cpu = wait_with_usage(proc)
                        wall = time.monotonic() - start
                    err = proc.stderr.read().decode()
                    proc.stderr.close()
                    self.assertEqual(status, 0, err)
                    self.assertIn("hostpc: the window's display has gone", err)
                    self.assertNotIn("X connection", err)  # Xlib's own end is not taken
                    self.assertEqual(termios.tcgetattr(slave), modes)
                    # From the loss to the end: a moment's work, not a core held.
                    self.assertLess(cpu - before, 0.5 + wall / 2, (cpu - before, wall))
                finally:
                    os.close(master)
                    os.close(slave)


NOBODY = 65534


@unittest.skipUnless(Xvfb.available() and shutil.which("setpriv") and os.geteuid() == 0,
                     "Xvfb, setpriv and root (to run as another user) are needed")
class ComposeCache(TempDirTest):
    """As a user (libX11 keeps no compose cache for root), the window keeps
    the parsed Compose table in a cache, and typed text still arrives.

    The user runs copies of VUEPIC, the interpreter beside it (by which a
    program knows to find the plug-in there) and the plug-in, in the test's
    own directory: the build tree may lie in a directory only its owner
    can enter."""

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        for name in ("vuepic", "hostcmd", "hostpc-sdl.so"):
            shutil.copy2(program(name), bin_dir)
        self.vuepic = os.path.join(bin_dir, "vuepic")
        self.home = self.path("home")
        os.mkdir(self.home)
        os.chown(self.home, NOBODY, NOBODY)
        self.env = {"HOME": self.home}
        # The sanitizers' suppressions too: the build tree's copy may lie
        # where only its owner can read it.
        options = os.environ.get("LSAN_OPTIONS", "")
        if "suppressions=" in options:
            kept = []
            for option in options.split(":"):
                if option.startswith("suppressions="):
                    copy = self.path("lsan.supp")
                    shutil.copy(option.split("=", 1)[1], copy)
                    os.chmod(copy, 0o644)
                    option = "suppressions=" + copy
                kept.append(option)
            self.env["LSAN_OPTIONS"] = ":".join(kept)

    def type_a_as_user(self):
        with Xvfb() as x:
            proc = start_on(x, [self.vuepic, "TESTCARD.PCX"], self.dir, self.env,
                            prefix=("setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                    "--clear-groups"),
                            keep=lambda k: k not in ("XCOMPOSECACHE", "XDG_CACHE_HOME"))
            with desktop_of(x, proc) as desk:
                win = desk.find("TESSERA")
                self.assertIsNotNone(win, "no window appeared")
                desk.press(win, "a")  # a text key: it comes through the input method
                out, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 0, err)

    def cache_files(self, d):
        return sorted(os.path.join(d, f) for f in os.listdir(d)) if os.path.isdir(d) else []

    def test_the_table_is_cached_under_the_users_cache_directory(self):
        cache = os.path.join(self.home, ".cache", "hostpc", "compose")
        self.type_a_as_user()
        files = self.cache_files(cache)
        self.assertEqual(len(files), 1, "no cache of the Compose table")
        st = os.stat(cache)
        self.assertEqual((st.st_uid, st.st_mode & 0o777), (NOBODY, 0o700))
        first = os.stat(files[0])
        self.type_a_as_user()  # the second start reads the cache instead of writing it again
        self.assertEqual(self.cache_files(cache), files)
        again = os.stat(files[0])
        self.assertEqual((again.st_ino, again.st_mtime_ns), (first.st_ino, first.st_mtime_ns))

    def test_the_users_own_compose_cache_is_left_to_libx11(self):
        own = os.path.join(self.home, ".compose-cache")
        os.mkdir(own, 0o700)
        os.chown(own, NOBODY, NOBODY)
        self.type_a_as_user()
        self.assertEqual(len(self.cache_files(own)), 1)
        self.assertFalse(os.path.exists(os.path.join(self.home, ".cache", "hostpc")))


if __name__ == "__main__":
    unittest.main()
