"""The command interpreter at its prompt in a pseudo-terminal, and through /c."""
import os
import pathlib
import pty
import select
import shutil
import subprocess
import tempfile
import time
import unittest

BIN = os.environ.get("SUITE_BIN", "")


class Interpreter(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="hostcmd-e2e-"))
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "work").mkdir()
        (self.root / "note.txt").write_bytes(b"hello from TYPE\r\n")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        self.env["HOSTPC_VIDEO"] = "none"

    def test_prompt_cd_and_exit_in_a_pty(self):
        self.env["PROMPT"] = "[$n]$p$g"
        self.env["HOSTPC_VIDEO"] = "terminal"  # the console is the terminal
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.root)
            os.execve(os.path.join(BIN, "hostcmd"), ["hostcmd"], self.env)
        out = b""

        def until(text, timeout=10):
            nonlocal out
            end = time.time() + timeout
            while text not in out and time.time() < end:
                r, _, _ = select.select([fd], [], [], 0.1)
                if r:
                    try:
                        out += os.read(fd, 4096)
                    except OSError:
                        break
            return text in out

        self.assertTrue(until(b"[C]C:\\>"), out)
        os.write(fd, b"cd work\r")  # Enter, as a terminal sends it
        self.assertTrue(until(b"[C]C:\\work>"), out)
        os.write(fd, b"type ..\\note.txt\r")
        self.assertTrue(until(b"hello from TYPE"), out)
        os.write(fd, b"frobnicate\r")
        self.assertTrue(until(b"Bad command or file name"), out)
        os.write(fd, b"exit\r")
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)

    def test_slash_c_and_state_seen_by_the_parent(self):
        state = self.root / "state.json"
        self.env["HOSTPC_STATE"] = str(state)
        r = subprocess.run([os.path.join(BIN, "hostcmd"), "/c", "cd", "work"], cwd=self.root, env=self.env,
                           capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        # The directory the command left is current for the next program.
        script = "cd\necho one  two\nset A=1\nver\nexit\n"
        r = subprocess.run([os.path.join(BIN, "hostcmd")], cwd=self.root, env=self.env, input=script,
                           capture_output=True, text=True, timeout=30)
        self.assertIn("C:\\work\n", r.stdout)
        self.assertIn("one  two\n", r.stdout)
        self.assertIn("HostPC DOS Version", r.stdout)

    def test_slash_c_hands_the_process_to_its_program(self):
        # The program runs in the DOS current directory with the state file,
        # its arguments split as DOS splits them, and its exit code is the
        # interpreter's.
        bin_dir = self.root / "bin"
        bin_dir.mkdir()
        probe = bin_dir / "probe"
        seen = self.root / "seen.txt"
        probe.write_text(f'#!/bin/sh\n{{ /bin/pwd; echo "$HOSTPC_STATE"; echo "$@"; }} > "{seen}"\nexit 7\n')
        probe.chmod(0o755)
        state = self.root / "state.json"
        self.env["HOSTPC_STATE"] = str(state)
        self.env["PATH"] = f"{bin_dir}:/usr/bin:/bin"
        hostcmd = os.path.join(BIN, "hostcmd")
        subprocess.run([hostcmd, "/c", "cd", "work"], cwd=self.root, env=self.env, check=True, timeout=30)
        r = subprocess.run([hostcmd, "/c", "probe  a\tb"], cwd=self.root, env=self.env, capture_output=True,
                           text=True, timeout=30)
        self.assertEqual(r.returncode, 7, r.stdout + r.stderr)
        self.assertEqual(seen.read_text().splitlines(), [str(self.root / "work"), str(state), "a b"])

    def test_window_request_in_a_static_helper_shows_text(self):
        # The statically linked helpers have no window: their text goes to
        # the terminal or the pipe even under HOSTPC_VIDEO=window.
        hostcmd = os.path.join(BIN, "hostcmd")
        headers = subprocess.run(["readelf", "-l", hostcmd], capture_output=True, text=True).stdout
        if "INTERP" in headers:
            self.skipTest("hostcmd is linked dynamically in this build")
        env = dict(self.env, HOSTPC_VIDEO="window")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        r = subprocess.run([hostcmd, "/c", "ver"], cwd=self.root, env=env, capture_output=True, text=True,
                           timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("HostPC DOS Version", r.stdout)


if __name__ == "__main__":
    unittest.main()
