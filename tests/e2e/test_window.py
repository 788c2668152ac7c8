"""VUEPIC in a real SDL window on a virtual X display: the window shows the
picture, stretched to 4:3, and closes when the program ends."""

import os
import shutil
import subprocess
import time
import unittest

from PIL import Image

from suite import SHARE, TempDirTest, expected_rgb, program
from xvfb import Desktop, Xvfb


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class Window(TempDirTest):
    def test_window_shows_the_picture(self):
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        with Xvfb() as x:
            env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
            env.update(x.env())
            env.update({"HOSTPC_VIDEO": "auto", "HOSTPC_AUDIO": "none", "HOSTPC_KEYS": "4000ms Esc"})
            proc = subprocess.Popen([program("vuepic"), "TESTCARD.PCX"], cwd=self.dir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(2.0)
            shot = self.path("root.png")
            x.screenshot(shot)
            out, err = proc.communicate(timeout=30)
            self.assertEqual(proc.returncode, 0, err)

        with Image.open(shot) as im:
            screen = im.convert("RGB")
        box = screen.point(lambda v: 255 if v else 0).convert("L").getbbox()
        self.assertIsNotNone(box, "nothing was drawn on the display")
        width, height = box[2] - box[0], box[3] - box[1]
        # 320 x 200 pixels fill a 4:3 area.
        self.assertAlmostEqual(width / height, 4 / 3, delta=0.02)
        with Image.open(os.path.join(SHARE, "TESTCARD.PCX")) as pic:
            want = expected_rgb(pic)
        seen = screen.crop(box).resize((320, 200), Image.NEAREST)
        same = sum(1 for a, b in zip(seen.getdata(), want.getdata()) if a == b)
        self.assertGreater(same / 64000, 0.9, "the window does not show the picture")

    def start(self, x, keys=""):
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        env.update(x.env())
        env.update({"HOSTPC_VIDEO": "auto", "HOSTPC_AUDIO": "none", "HOSTPC_KEYS": keys})
        return subprocess.Popen([program("vuepic"), "TESTCARD.PCX"], cwd=self.dir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_a_key_typed_in_the_window_ends_the_wait(self):
        for key, mods in (("a", ()), ("Escape", ()), ("c", ("Control_L",)), ("F5", ("Shift_L",))):
            with self.subTest(key=key, mods=mods), Xvfb() as x:
                proc = self.start(x)
                desk = Desktop(x.display)
                try:
                    win = desk.find("TESSERA")
                    self.assertIsNotNone(win, "no window appeared")
                    time.sleep(0.3)
                    self.assertIsNone(proc.poll(), "ended before a key was pressed")
                    desk.press(win, key, mods)
                    proc.communicate(timeout=10)
                    self.assertEqual(proc.returncode, 0)
                finally:
                    desk.close()
                    if proc.poll() is None:
                        proc.kill()

    def test_closing_the_window_ends_the_program(self):
        with Xvfb() as x:
            proc = self.start(x)
            desk = Desktop(x.display)
            try:
                win = desk.find("TESSERA")
                self.assertIsNotNone(win, "no window appeared")
                desk.request_close(win)
                out, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 0, err)
            finally:
                desk.close()
                if proc.poll() is None:
                    proc.kill()


if __name__ == "__main__":
    unittest.main()
