"""A program from outside the tree (tests/consumer/) built against the
installed library, once with pkg-config and once with CMake's
find_package, and run: its screenshot shows what it drew."""

import os
import shutil
import subprocess
import unittest

from installed import LIBDIR, SOURCE, ScratchPrefix
from suite import run
from xvfb import Xvfb

CONSUMER = os.path.join(SOURCE, "tests", "consumer")


class ConsumerBuilds:
    """A test class mixin: the consumer built against the library under
    cls.prefix (None: where the system's compiler and CMake look), in
    cls.tmp."""

    prefix = None

    def check_runs(self, program):
        self.check_shows(program, {})
        # In a window too: the window's plug-in needs nothing of the program.
        if Xvfb.available() and self.prefix:
            plugin = os.path.join(self.prefix, "libexec", "tessera", "hostpc-sdl.so")
            with Xvfb() as x:
                self.check_shows(program, dict(x.env(), HOSTPC_VIDEO="window", HOSTPC_SDL_PLUGIN=plugin))

    def check_shows(self, program, env):
        from PIL import Image
        shot = os.path.join(self.tmp, os.path.basename(os.path.dirname(program)) + ".png")
        r = run([program], cwd=self.tmp, env=dict(env, HOSTPC_KEYS="Esc", HOSTPC_SCREENSHOT=shot))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"BARS done", r.stdout)
        with Image.open(shot) as im:
            rgb = im.convert("RGB")
            self.assertEqual(rgb.getpixel((0, 50)), (255, 0, 0))      # palette entry 1 set to red
            self.assertEqual(rgb.getpixel((1, 50)), (0, 0, 0))        # between the bars
            self.assertEqual(rgb.getpixel((200, 50)), (255, 255, 255))
            self.assertEqual(rgb.getpixel((200, 100)), (0, 0, 0))     # the horizontal line
            caption = [rgb.getpixel((x, y)) for x in range(8, 40) for y in range(8, 16)]
            self.assertIn((255, 255, 85), caption)                    # yellow ROM-font text
        self.check_reads_the_system_settings(program)
        # --help and --version are the suite's programs' answers: here they
        # are arguments as any other, and the program runs.
        for arg in ("--help", "--version"):
            r = run([program, arg], cwd=self.tmp, env={"HOSTPC_KEYS": "Esc"})
            self.assertEqual((r.returncode, r.stdout.splitlines()[-1:]), (0, [b"BARS done"]),
                             arg)

    def check_reads_the_system_settings(self, program):
        """A program of one's own reads the system-wide settings file the
        suite's programs read, wherever the library was installed."""
        if not shutil.which("strace"):
            return
        trace = os.path.join(self.tmp, "open.trace")
        env = dict(os.environ, HOSTPC_VIDEO="none", HOSTPC_KEYS="Esc")
        # The leak checker of a sanitized build does not run under ptrace.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        r = subprocess.run(["strace", "-f", "-e", "trace=open,openat", "-o", trace, program],
                           cwd=self.tmp, capture_output=True, timeout=120, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(trace) as f:
            opened = [line.split('"')[1] for line in f if "hostpc.conf" in line]
        self.assertIn("/etc/tessera/hostpc.conf", opened)
        self.assertEqual([o for o in opened if o.startswith("/usr/")], [])

    @unittest.skipUnless(shutil.which("pkg-config"), "needs pkg-config")
    def test_pkg_config_build(self):
        out = os.path.join(self.tmp, "pc", "bars")
        os.makedirs(os.path.dirname(out))
        env = dict(os.environ)
        if self.prefix:
            env["PKG_CONFIG_PATH"] = os.path.join(self.prefix, LIBDIR, "pkgconfig")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "tessera"], env=env,
                               capture_output=True, text=True, check=True).stdout.split()
        # The window's plug-in takes nothing from the program: the program
        # exports nothing for it.
        self.assertNotIn("-rdynamic", flags)
        r = subprocess.run(["c++", "-Wall", "-Werror", "-o", out,
                            os.path.join(CONSUMER, "bars.cpp"), *flags],
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_runs(out)

    def test_cmake_build(self):
        build = os.path.join(self.tmp, "cm")
        where = ["-DCMAKE_PREFIX_PATH=" + self.prefix] if self.prefix else []
        for cmd in (["cmake", "-S", CONSUMER, "-B", build, *where],
                    ["cmake", "--build", build]):
            r = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.check_runs(os.path.join(build, "bars"))


class Consumer(ScratchPrefix, ConsumerBuilds, unittest.TestCase):
    pass


if __name__ == "__main__":
    unittest.main()
