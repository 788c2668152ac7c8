"""The console in a real terminal: an 80 x 25 tmux pane for the screen,
colours, cursor and keys, and a pseudo-terminal for the exact bytes sent."""
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import fcntl
import time
import unittest

BIN = os.path.abspath(os.environ.get("SUITE_BIN", "../../build/bin"))


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class InTmux(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.sock = os.path.join(self.dir, "tmux.sock")
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "env", "-i", "PATH=/usr/bin:/bin",
                  "TERM=tmux-256color", "HOME=" + self.dir, "bash", "--norc", "--noprofile")
        self.tmux("set-option", "-g", "status", "off")
        self.shell('PS1="$ "; stty -g > %s/before' % self.dir)

    def tearDown(self):
        self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.sock, *args], check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "0", *keys)

    def shell(self, line):
        # The marker shows as a line of its own only once the command has ended.
        self.keys(line + '; echo "@@"done', "Enter")
        end = time.time() + 10
        while "@@done" not in self.screen():
            self.assertLess(time.time(), end, "\n".join(self.screen()))
            time.sleep(0.05)
        self.keys("clear", "Enter")
        self.wait_for("$ ", last=True)

    def screen(self, colours=False):
        return self.tmux("capture-pane", "-p", *(["-e"] if colours else []), "-t", "0").split("\n")

    def cursor(self):
        x, y = self.tmux("display", "-p", "-t", "0", "#{cursor_x} #{cursor_y}").split()
        return int(y), int(x)

    def wait_for(self, text, last=False, timeout=10):
        text = text.rstrip()  # the pane is captured without trailing blanks
        end = time.time() + timeout
        while time.time() < end:
            lines = [l for l in self.screen() if l.strip()]
            if (lines and lines[-1].startswith(text)) if last else any(text in l for l in lines):
                return
            time.sleep(0.05)
        self.fail("%r never showed:\n%s" % (text, "\n".join(self.screen())))

    def modes_restored(self):
        self.shell("stty -g > %s/after" % self.dir)
        with open(os.path.join(self.dir, "before")) as a, open(os.path.join(self.dir, "after")) as b:
            self.assertEqual(a.read(), b.read())

    def test_numhex_leaves_its_screen_and_a_working_shell(self):
        self.keys("clear; %s/numhex 255" % BIN, "Enter")
        self.wait_for("The value is")
        self.wait_for("$ ", last=True)
        s = self.screen()
        # The rows a PC shows: three blank lines, then the banner.
        self.assertEqual(s[3], "DECIMAL to HEXIDECIMAL Converter.")
        self.assertEqual(s[6], "Version 3.0.")
        self.assertEqual(s[9], "The value is : ff")
        self.assertEqual(s[10], "$")
        self.assertEqual(self.cursor(), (10, 2))
        # Grey on black as the DAC gives colour 7 and 0, no bold.
        # (the pane gives each change of colour once, where it starts)
        coloured = "\n".join(self.screen(colours=True))
        self.assertRegex(coloured, r"^\x1b\[38;5;248m\x1b\[48;5;16m\n\n\nDECIMAL")
        self.assertNotIn("\x1b[1m", coloured)
        self.modes_restored()
        self.keys("echo shell-ok", "Enter")
        self.wait_for("shell-ok", last=False)

    def test_keys_typed_at_the_prompt(self):
        self.keys("clear; %s/numhex" % BIN, "Enter")
        self.wait_for("Enter a Decimal number.")
        # 7, Up and Shift-F3 (ignored by DOS line input), Esc (the line starts
        # again), then 1 9 Backspace 6: the line is "16".
        self.keys("7", "Up", "S-F3", "Escape")
        time.sleep(0.2)
        self.keys("1", "9", "BSpace", "6")
        self.wait_for("16")
        self.assertEqual(self.cursor()[1], 2)
        self.keys("Enter")
        self.wait_for("The value is : 10")
        self.modes_restored()

    def test_sigterm_restores_the_terminal(self):
        pidfile = os.path.join(self.dir, "pid")
        self.keys("clear; bash -c 'echo $$ > %s; exec %s/numhex'" % (pidfile, BIN), "Enter")
        self.wait_for("Enter a Decimal number.")
        with open(pidfile) as f:
            os.kill(int(f.read()), signal.SIGTERM)
        self.wait_for("$ ", last=True)
        self.wait_for("$ ", last=True)
        self.modes_restored()
        self.keys("echo after-term", "Enter")
        self.wait_for("after-term")

    def test_redirected_output_gets_plain_bytes(self):
        out = os.path.join(self.dir, "out.txt")
        self.shell("%s/numhex 255 > %s" % (BIN, out))
        with open(out, "rb") as f:
            data = f.read()
        self.assertNotIn(b"\x1b", data)
        self.assertTrue(data.endswith(b"\nThe value is : ff  \n"), data)
        self.modes_restored()


def run_in_pty(args, typed=b"", env=None, rows=25, cols=80):
    """Runs a program on a pseudo-terminal; returns everything it sent."""
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(env or {})
        os.execv(args[0], args)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    out = b""
    sent = False
    while True:
        r, _, _ = select.select([fd], [], [], 5)
        if not r:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        if typed and not sent and (b"(1-11)" in out or b"number." in out):
            os.write(fd, typed)
            sent = True
    done, status = os.waitpid(pid, os.WNOHANG)
    if done == 0:  # still waiting for something: stop it
        os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
    os.close(fd)
    return out, status


class InPty(unittest.TestCase):
    def test_karet_shape_stays_and_other_modes_come_back(self):
        cases = [(b"6\r", b"\x1b[1 q"), (b"11\r", None), (b"1\r", b"\x1b[5 q"), (b"9\r", b"\x1b[3 q")]
        for typed, shape in cases:
            with self.subTest(typed=typed):
                with tempfile.TemporaryDirectory() as d:
                    out, status = run_in_pty([BIN + "/karet"], typed,
                                             {"HOSTPC_STATE": d + "/s.json", "TERM": "xterm"})
                self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                tail = out[out.rindex(b"(1-11)"):]
                if shape:
                    self.assertIn(shape, tail)
                else:  # 6-7 is the shape it started with: nothing to send
                    self.assertNotIn(b" q", tail)
                self.assertNotIn(b"\x1b[0 q", tail)  # the shape set on purpose is kept
                self.assertTrue(tail.endswith(b"\x1b[?25h"), tail[-40:])
                self.assertNotIn(b"\x1b[?1049h", out)  # no alternate screen

    def test_linux_console_cursor_sizes(self):
        out, _ = run_in_pty([BIN + "/karet"], b"6\r", {"TERM": "linux"})
        self.assertIn(b"\x1b[?6c", out)
        self.assertNotIn(b" q", out)

    def test_truecolour_when_the_terminal_says_so(self):
        out, _ = run_in_pty([BIN + "/numhex", "1"], env={"COLORTERM": "truecolor"})
        self.assertIn(b"\x1b[0;38;2;170;170;170;48;2;0;0;0m", out)
        out, _ = run_in_pty([BIN + "/numhex", "1"], env={"COLORTERM": ""})
        self.assertIn(b"\x1b[0;38;5;248;48;5;16m", out)

    @unittest.skipUnless(shutil.which("tic"), "needs tic (ncurses-bin)")
    def test_truecolour_when_the_terminfo_entry_says_so(self):
        # Entries of the test's own, compiled by tic and found through
        # TERMINFO: RGB or Tc gives 24-bit colour, an entry without them
        # (or none at all) the 256-colour palette.
        source = ("fixture-plain|no direct colour,\n\tcolors#256, bel=^G,\n"
                  "fixture-tc|tmux's flag,\n\tTc, use=fixture-plain,\n"
                  "fixture-rgb|the flag,\n\tRGB, colors#16777216, use=fixture-plain,\n")
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "fixture.src"), "w") as f:
                f.write(source)
            subprocess.run(["tic", "-x", "-o", d, os.path.join(d, "fixture.src")], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for term, sent in [("fixture-tc", b"\x1b[0;38;2;170;170;170;48;2;0;0;0m"),
                               ("fixture-rgb", b"\x1b[0;38;2;170;170;170;48;2;0;0;0m"),
                               ("fixture-plain", b"\x1b[0;38;5;248;48;5;16m"),
                               ("fixture-none", b"\x1b[0;38;5;248;48;5;16m")]:
                with self.subTest(term=term):
                    out, status = run_in_pty([BIN + "/numhex", "1"], env={
                        "COLORTERM": "", "TERM": term, "TERMINFO": d, "TERMINFO_DIRS": "", "HOME": d})
                    self.assertEqual(os.waitstatus_to_exitcode(status), 0)
                    self.assertIn(sent, out)

    def test_small_terminal_gets_the_part_that_fits(self):
        out, status = run_in_pty([BIN + "/numhex", "255"], rows=10, cols=20)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        for row, col in re.findall(rb"\x1b\[(\d+);(\d+)H", out):
            self.assertLessEqual(int(row), 10)
            self.assertLessEqual(int(col), 20)
        self.assertIn(b"HEXIDECIM", out)
        self.assertNotIn(b"Converter", out)

    def test_clear_reaches_the_terminal_when_output_is_redirected(self):
        out, status = run_in_pty(["/bin/sh", "-c", "%s/numhex /? > /dev/null" % BIN])
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertIn(b"\x1b[2J", out)  # through standard error, still the terminal
        self.assertNotIn(b"USAGE", out)


if __name__ == "__main__":
    unittest.main()
