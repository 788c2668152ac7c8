"""Shared helpers for the end-to-end tests: where the programs are, running
them as a user would, and the pictures they show."""

import atexit
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SUITE_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin"))
SHARE = os.environ.get("SUITE_SHARE", os.path.join(os.path.dirname(__file__), "../../build/share"))
CORPUS = os.environ.get("SUITE_CORPUS", os.path.join(os.path.dirname(__file__), "../../../shared/corpus"))


def program(name):
    return os.path.join(BIN, name)


# An empty settings directory: a user's own settings file does not reach the tests.
NO_SETTINGS = tempfile.mkdtemp(prefix="suite-settings-")
atexit.register(shutil.rmtree, NO_SETTINGS, True)


def run(args, env=None, cwd=None, stdin=subprocess.DEVNULL, input=None, timeout=60):
    """Runs a program headless on the virtual clock unless env says otherwise,
    without the user's settings file."""
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
    full_env["XDG_CONFIG_HOME"] = NO_SETTINGS
    full_env.setdefault("HOSTPC_VIDEO", "none")
    full_env.setdefault("HOSTPC_AUDIO", "none")
    full_env.setdefault("HOSTPC_CLOCK", "virtual")
    full_env.update(env or {})
    if input is not None:
        return subprocess.run(args, env=full_env, cwd=cwd, input=input, capture_output=True, timeout=timeout)
    return subprocess.run(args, env=full_env, cwd=cwd, stdin=stdin, capture_output=True, timeout=timeout)


def dac_to_8bit(v):
    return ((v & 63) * 255 + 31) // 63


def expected_rgb(pil_image):
    """The pixels a VGA shows for a 256-colour picture: each palette byte
    shifted right by 2 into the DAC, then scaled back to 8 bits."""
    from PIL import Image
    pal = pil_image.getpalette() or []
    pal = (pal + [0] * 768)[:768]
    lut = [dac_to_8bit(c >> 2) for c in pal]
    idx = pil_image.convert("P") if pil_image.mode != "P" else pil_image
    out = Image.new("RGB", idx.size)
    out.putdata([(lut[3 * i], lut[3 * i + 1], lut[3 * i + 2]) for i in idx.getdata()])
    return out


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)
