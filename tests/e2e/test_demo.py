"""The graphics demo, run as a user runs it: scripted keys on the virtual
clock, and in a window under Xvfb with pictures taken of the screen."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("SUITE_BIN", "")
SHARE = os.environ.get("SUITE_SHARE", "")
DEMO = os.path.join(BIN, "demo")


def run_demo(keys, extra_env=None, args=(), timeout=120):
    env = dict(os.environ, HOSTPC_CLOCK="virtual", HOSTPC_VIDEO="none", HOSTPC_KEYS=keys)
    env.update(extra_env or {})
    return subprocess.run([DEMO, *args], cwd=SHARE, env=env, capture_output=True, timeout=timeout)


class VirtualRun(unittest.TestCase):
    def test_esc_during_the_sprites_ends_it(self):
        r = run_demo("3000ms Esc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")

    def test_a_whole_round_with_fade_and_dissolve(self):
        # 6 s of sprites, a 3.3 s fade, the dissolve, then the sprites again.
        r = run_demo("13000ms Esc")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, b"")

    def test_no_key_can_come_ends_it(self):
        # No front end to type into and no keys scripted: as a key wait that none can answer.
        r = run_demo("")
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"none can come", r.stderr)

    def test_missing_sheet_and_help(self):
        r = run_demo("Esc", args=("NOSUCH.PCX",))
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"Cannot open the sprite sheet NOSUCH.PCX", r.stdout)
        r = run_demo("Esc", args=("/?",))
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"USAGE: DEMO", r.stdout)


@unittest.skipUnless(shutil.which("xvfb-run") and shutil.which("import") and shutil.which("xdotool"),
                     "needs xvfb-run, ImageMagick's import and xdotool")
class WindowRun(unittest.TestCase):
    """Pictures of the window (the window alone, whatever its size on the
    screen): sprites and text first, then the fade."""

    def test_window_shows_sprites_text_and_the_fade(self):
        from PIL import Image

        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "shots.sh")
            with open(script, "w") as f:
                f.write(f"""
cd '{SHARE}'
HOSTPC_VIDEO=window '{DEMO}' & pid=$!
sleep 3; win=$(xdotool search --name TESSERA | head -1)
import -window "$win" '{tmp}/sprites.png'
sleep 5; import -window "$win" '{tmp}/fade.png'
kill $pid; wait $pid
""")
            subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", script],
                           capture_output=True, timeout=120)
            sprites = Image.open(os.path.join(tmp, "sprites.png")).convert("RGB")
            fade = Image.open(os.path.join(tmp, "fade.png")).convert("RGB")

        def share(img, test):
            px = list(img.getdata())
            return sum(1 for p in px if test(p)) / len(px)

        # The balls' saturated reds, greens and blues, and the white title (colour 255).
        vivid = lambda p: max(p) - min(p) > 150 and max(p) > 180 and p[2] < 100
        white = lambda p: p == (255, 255, 255)
        self.assertGreater(share(sprites, vivid), 0.002)
        self.assertGreater(share(sprites, white), 0.002)
        # Midway through the fade: the picture is dark, the white text (entry 255) stays.
        dark = lambda p: max(p) < 100
        self.assertGreater(share(fade, dark), share(sprites, dark) + 0.3)
        self.assertGreater(share(fade, white), 0.002)


if __name__ == "__main__":
    unittest.main()
