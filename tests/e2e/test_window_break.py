"""Ctrl-Break typed in the window (Ctrl+Pause): under the default handling
the program ends with exit code 1 at the next DOS break check; a program
that made breaker its handler survives it and goes on waiting."""
import os
import subprocess
import time
import unittest

from suite import TempDirTest, program
from xvfb import Desktop, Xvfb


@unittest.skipUnless(Xvfb.available(), "Xvfb and ImageMagick's import are needed")
class CtrlBreakInTheWindow(TempDirTest):
    def run_with(self, argument, presses):
        with Xvfb() as x:
            env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
            env.update(x.env())
            env.update({"HOSTPC_VIDEO": "window", "HOSTPC_AUDIO": "none"})
            proc = subprocess.Popen([program("effects_test_program"), argument], cwd=self.dir, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            desk = Desktop(x.display)
            try:
                win = desk.find("TESSERA")
                self.assertIsNotNone(win, "no window appeared")
                for key, mods in presses:
                    time.sleep(0.4)
                    self.assertIsNone(proc.poll(), "ended before %s was pressed" % key)
                    desk.press(win, key, mods)
                proc.communicate(timeout=10)
                return proc.returncode
            finally:
                desk.close()
                if proc.poll() is None:
                    proc.kill()

    def test_ctrl_break_ends_a_program_without_a_handler(self):
        self.assertEqual(self.run_with("break", [("Pause", ("Control_L",))]), 1)

    def test_breaker_keeps_the_program_going(self):
        presses = [("Pause", ("Control_L",)), ("Pause", ("Control_L",)), ("x", ())]
        self.assertEqual(self.run_with("breaker", presses), 0)


if __name__ == "__main__":
    unittest.main()
