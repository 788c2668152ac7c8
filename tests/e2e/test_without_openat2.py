"""The programs on a host whose kernel refuses openat2 (Linux before 5.6
answers ENOSYS; a seccomp policy may answer EPERM): files are reached one
name at a time, with the same confinement to each drive."""

import os
import subprocess
import sys
import unittest

from PIL import Image

from suite import TempDirTest, expected_rgb, program, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from pcx_pictures import write_pictures  # noqa: E402

TEST_BIN = os.environ.get("SUITE_TEST_BIN", os.path.join(os.environ.get("SUITE_BIN", ""), "../tests/bin"))
NO_OPENAT2 = os.path.join(TEST_BIN, "no_openat2")


class WithoutOpenat2(TempDirTest):
    def setUp(self):
        super().setUp()
        self.drive = self.path("drive")
        self.outside = self.path("outside")
        os.makedirs(os.path.join(self.drive, "Sub", "Deeper"))
        os.makedirs(self.outside)
        with open(os.path.join(self.drive, "Sub", "Deeper", "note.txt"), "w") as f:
            f.write("inside\n")
        with open(os.path.join(self.outside, "secret.txt"), "w") as f:
            f.write("outside\n")
        os.symlink(self.outside, os.path.join(self.drive, "out"))
        os.symlink("../../outside", os.path.join(self.drive, "Sub", "up"))
        os.symlink("Sub/Deeper", os.path.join(self.drive, "deep"))
        # The filter itself must hold here, or nothing below says anything.
        probe = subprocess.run([NO_OPENAT2, "ENOSYS", sys.executable, "-c",
                                "import ctypes,os; l=ctypes.CDLL(None,use_errno=True); "
                                "print(l.syscall(437, -100, b'/', 0, 0), ctypes.get_errno())"],
                               capture_output=True, text=True)
        if probe.returncode != 0:
            self.skipTest("no seccomp filter can be set here: " + probe.stderr)
        if os.uname().machine == "x86_64":
            self.assertEqual(probe.stdout.split(), ["-1", "38"])

    def hostcmd(self, error, command):
        return run([NO_OPENAT2, error, program("hostcmd"), "/c", command],
                   env={"HOSTPC_DRIVE_C": self.drive}, cwd=self.drive)

    def test_files_are_found_and_links_out_are_not(self):
        for error in ("ENOSYS", "EPERM"):
            with self.subTest(error=error):
                r = self.hostcmd(error, "TYPE SUB\\DEEPER\\NOTE.TXT")
                self.assertEqual((r.returncode, r.stdout), (0, b"inside\n"), r.stderr)
                self.assertEqual(self.hostcmd(error, "TYPE DEEP\\NOTE.TXT").stdout, b"inside\n")
                for name in ("OUT\\SECRET.TXT", "SUB\\UP\\SECRET.TXT", "..\\OUTSIDE\\SECRET.TXT"):
                    r = self.hostcmd(error, "TYPE " + name)
                    self.assertNotIn(b"outside", r.stdout + r.stderr, name)
                r = self.hostcmd(error, "COPY SUB\\DEEPER\\NOTE.TXT SUB\\COPY.TXT")
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                with open(os.path.join(self.drive, "Sub", "COPY.TXT")) as f:
                    self.assertEqual(f.read(), "inside\n")
                os.remove(os.path.join(self.drive, "Sub", "COPY.TXT"))

    def test_vuepic_shows_its_picture(self):
        palette = [v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)]
        (name,) = write_pictures(self.drive, palette, {"BANDS.PCX": [(y // 8) * 11 % 256 for y in range(200)
                                                                    for x in range(320)]})
        for error in ("ENOSYS", "EPERM"):
            with self.subTest(error=error):
                shot = self.path("shot-%s.png" % error)
                r = run([NO_OPENAT2, error, program("vuepic"), name],
                        env={"HOSTPC_DRIVE_C": self.drive, "HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot},
                        cwd=self.drive)
                self.assertEqual((r.returncode, r.stdout), (0, b""), r.stderr)
                with Image.open(shot) as im, Image.open(os.path.join(self.drive, name)) as source:
                    # Compared whole: a black screen differs everywhere.
                    self.assertTrue(im.convert("RGB").tobytes() == expected_rgb(source).tobytes(),
                                    "the screen is not the picture")


if __name__ == "__main__":
    unittest.main()
