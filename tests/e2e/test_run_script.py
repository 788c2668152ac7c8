"""scripts/run.sh as a newcomer meets it, past its build: without a display
it shows the sample picture in the terminal it runs in, and leaves a
screenshot only when its output is no terminal. Its install and build
steps are stood in for (the build is there already)."""

import fcntl
import os
import pty
import select
import shutil
import stat
import struct
import subprocess
import tempfile
import termios
import unittest

from suite import BIN, SHARE

SOURCE = os.environ.get("SUITE_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))


class RunScript(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        tree = self.tree = self._tmp.name
        os.makedirs(os.path.join(tree, "scripts"))
        os.makedirs(os.path.join(tree, "build", "share"))
        os.makedirs(os.path.join(tree, "stand-ins"))
        shutil.copy(os.path.join(SOURCE, "scripts", "run.sh"), os.path.join(tree, "scripts"))
        os.symlink(os.path.abspath(BIN), os.path.join(tree, "build", "bin"))
        os.symlink(os.path.abspath(os.path.join(SHARE, "TESTCARD.PCX")),
                   os.path.join(tree, "build", "share", "TESTCARD.PCX"))
        for name in ("scripts/install-deps.sh", "stand-ins/cmake"):
            path = os.path.join(tree, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(path, stat.S_IRWXU)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("HOSTPC_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update(PATH=os.path.join(tree, "stand-ins") + ":" + os.environ["PATH"],
                        TERM="xterm-256color", COLORTERM="truecolor", XDG_CONFIG_HOME=tree)
        self.shot = os.path.join(tree, "build", "share", "vuepic-screenshot.png")

    def tearDown(self):
        self._tmp.cleanup()

    def test_in_a_terminal_the_picture_is_shown_there(self):
        master, slave = pty.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 1000, 600))
        p = subprocess.Popen([os.path.join(self.tree, "scripts", "run.sh")], stdin=slave,
                             stdout=slave, stderr=slave, env=self.env, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        out = b""
        pressed = False
        try:
            while True:
                ready, _, _ = select.select([master], [], [], 60)
                if not ready:
                    self.fail("run.sh said nothing for a minute: %r" % out[-300:])
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal's other side is closed: the script ended
                    break
                if not chunk:
                    break
                out += chunk
                # The picture in the terminal: mode 13h drawn in colours (the
                # terminal answers no query here, so as symbols in truecolour).
                if not pressed and b"\x1b[0;38;2;" in out:
                    os.write(master, b"x")
                    pressed = True
        finally:
            status = p.wait(timeout=60)
            os.close(master)
        self.assertTrue(pressed, out[-500:])
        self.assertEqual(status, 0, out[-500:])
        self.assertIn(b"in this terminal", out)
        self.assertFalse(os.path.exists(self.shot))

    def test_without_a_terminal_a_screenshot_is_left(self):
        r = subprocess.run([os.path.join(self.tree, "scripts", "run.sh")], env=self.env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"leaves a screenshot", r.stdout)
        self.assertTrue(os.path.getsize(self.shot) > 0)


if __name__ == "__main__":
    unittest.main()
