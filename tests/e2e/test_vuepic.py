"""VUEPIC as a user runs it: its texts through pipes, its exit codes, and
the picture it shows, checked against Pillow's decode of the same file."""

import os
import random
import shutil
import subprocess
import sys
import unittest

from PIL import Image

from suite import CORPUS, SHARE, TempDirTest, expected_rgb, program, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../support"))
from pcx_pictures import write_pictures  # noqa: E402

VUEPIC = program("vuepic")
HELP_TAIL = b"\nUSAGE: VUEPIC {filename}\n\n\nPCX file MUST be 320x200x256 format!\n\n"
NO_FILE = b"\n\nNo file specified, please enter VUEPIC {filename}\n\n"


def make_pictures(directory):
    """Pillow-written 320 x 200 x 256 pictures: smooth, noise and flat bands."""
    rnd = random.Random(7)
    palette = []
    for i in range(256):
        palette += [i, (i * 3) % 256, 255 - i]
    pictures = {
        "SMOOTH.PCX": [((x + y) // 2) % 256 for y in range(200) for x in range(320)],
        "NOISE.PCX": [rnd.randrange(256) for _ in range(320 * 200)],
        "BANDS.PCX": [(y // 10) * 13 % 256 for y in range(200) for x in range(320)],
    }
    return write_pictures(directory, palette, pictures)


class Texts(TempDirTest):
    def test_no_file_named(self):
        r = run([VUEPIC])
        self.assertEqual(r.stdout, NO_FILE)
        self.assertEqual(r.returncode, 1)

    def test_help_wins_wherever_it_stands(self):
        for args in (["/?"], ["-?"], ["PICTURE.PCX", "-?"]):
            with self.subTest(args=args):
                shot = self.path("help.png")
                r = run([VUEPIC] + args, env={"HOSTPC_SCREENSHOT": shot})
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.endswith(HELP_TAIL), r.stdout)
                self.assertTrue(r.stdout.startswith(b"\nVUEPIC!"), r.stdout)
                self.assertFalse(os.path.exists(shot), "the picture must not be shown")
        # Options act in the order they stand: the argument display, then the help.
        r = run([VUEPIC, "-a", "/?"])
        self.assertEqual(r.returncode, 0)
        display = ("%s\n-a\n/?\n(null)\n" % VUEPIC).encode()
        self.assertTrue(r.stdout.startswith(display + b"\nVUEPIC!"), r.stdout)
        self.assertTrue(r.stdout.endswith(HELP_TAIL))

    def test_argument_display(self):
        cases = [
            (["PICTURE.PCX", "-a"], [VUEPIC, "PICTURE.PCX", "-a", "(null)"]),
            (["-a"], [VUEPIC, "-a", "(null)", "(null)"]),
            (["X", "-a", "/a", "3"], [VUEPIC, "X", "-a", "/a"] * 2),
        ]
        for args, lines in cases:
            with self.subTest(args=args):
                r = run([VUEPIC] + args, env={"HOSTPC_KEYS": "Esc"}, cwd=self.dir)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout.decode(), "".join(line + "\n" for line in lines))

    def test_capital_a_is_not_an_option(self):
        shot = self.path("s.png")
        r = run([VUEPIC, "/A"], env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot}, cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        # /A cannot be opened: the unfilled buffer, all black, was shown.
        with Image.open(shot) as im:
            self.assertEqual(im.getextrema(), ((0, 0), (0, 0), (0, 0)))


class Picture(TempDirTest):
    def show(self, name, keys="Esc", cwd=None):
        shot = self.path("shot.png")
        r = run([VUEPIC, name], env={"HOSTPC_KEYS": keys, "HOSTPC_SCREENSHOT": shot}, cwd=cwd or self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, b"")
        with Image.open(shot) as im:
            im.verify()  # every chunk's CRC and the deflated data's check sum
        with Image.open(shot) as im:
            return im.convert("RGB")

    def assertShows(self, shot, source):
        with Image.open(source) as im:
            want = expected_rgb(im)
        self.assertEqual(shot.size, (320, 200))
        self.assertEqual(list(shot.getdata()), list(want.getdata()), source)

    def test_pillow_written_pictures_pixel_for_pixel(self):
        for name in make_pictures(self.dir):
            with self.subTest(name=name):
                self.assertShows(self.show(name), self.path(name))

    def test_sample_picture(self):
        sample = os.path.join(SHARE, "TESTCARD.PCX")
        shutil.copy(sample, self.path("TESTCARD.PCX"))
        self.assertShows(self.show("TESTCARD.PCX"), sample)

    def test_corpus_pictures(self):
        folder = os.path.join(CORPUS, "pcx")
        if not os.path.isdir(folder):
            self.skipTest(f"needs PCX pictures in {folder} (configure with -DSUITE_CORPUS_DIR=<folder with pcx/>)")
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".pcx"):
                continue
            with self.subTest(name=name):
                shutil.copy(os.path.join(folder, name), self.path("PIC.PCX"))
                shot = self.show("PIC.PCX")
                with Image.open(os.path.join(folder, name)) as im:
                    conforming = im.size == (320, 200) and im.mode == "P"
                if conforming:
                    self.assertShows(shot, os.path.join(folder, name))
                # Any other file is decoded by the same rule and shown all the same.
                self.assertEqual(shot.size, (320, 200))

    def test_only_the_first_key_is_taken(self):
        make_pictures(self.dir)
        for keys in ("a b c", "Ctrl+C", "F1", "Alt+X"):
            with self.subTest(keys=keys):
                r = run([VUEPIC, "SMOOTH.PCX"], env={"HOSTPC_KEYS": keys}, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))

    def test_redirected_input_gives_the_key(self):
        make_pictures(self.dir)
        r = run([VUEPIC, "SMOOTH.PCX"], input=b"x", cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_a_key_that_cannot_come_ends_the_wait(self):
        make_pictures(self.dir)
        for env in ({}, {"HOSTPC_CLOCK": "real"}):
            with self.subTest(env=env):
                r = run([VUEPIC, "SMOOTH.PCX"], env=env, cwd=self.dir, timeout=20)
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(b"none can come", r.stderr)

    def test_explicit_window_without_display_fails_clearly(self):
        env = {"HOSTPC_VIDEO": "window", "DISPLAY": "", "WAYLAND_DISPLAY": ""}
        r = run([VUEPIC, "X.PCX"], env=env, cwd=self.dir)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"window", r.stderr)


if __name__ == "__main__":
    unittest.main()
