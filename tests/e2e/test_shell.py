"""TESSERA's directory listing and shell escape, through a small program
that links the library: the listing's pauses and its '!' break with keys
typed through HOSTPC_KEYS, and the shell escape running the interpreter."""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

TEST_BIN = os.environ.get("SUITE_TEST_BIN", os.path.join(os.environ.get("SUITE_BIN", ""), "../tests/bin"))
PROMPT = "-- more --"


class ShellAndListing(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="tessera-shell-"))
        self.addCleanup(shutil.rmtree, self.root)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        self.env.pop("COMSPEC", None)
        self.env["HOSTPC_VIDEO"] = "none"
        self.env["HOSTPC_CLOCK"] = "virtual"

    def run_test_program(self, *args, keys=None, stdin=b"", env_extra=None):
        env = dict(self.env, **(env_extra or {}))
        if keys is not None:
            env["HOSTPC_KEYS"] = keys
        r = subprocess.run([os.path.join(TEST_BIN, "shell_test"), *args], cwd=self.root, env=env, input=stdin,
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode("latin-1")

    def listing(self, files):
        """A directory SUB holding files N00.TXT..., and the lines its listing
        writes: "." and ".." first, then the names in order."""
        sub = self.root / "SUB"
        sub.mkdir()
        names = ["N%02d.TXT" % i for i in range(files)]
        for n in names:
            (sub / n).write_bytes(b"x")
        return ["C:\\SUB\\" + n + "\n" for n in [".", ".."] + names]

    def test_pauses_after_the_19th_entry_and_each_18_more(self):
        # (files, keys typed, where the prompt follows: after how many lines)
        cases = [
            (16, "", []),  # 18 entries with . and ..: no pause at all
            (17, "x", [19]),  # 19: the prompt after the last, and a key awaited
            (35, "a b", [19, 37]),
            (40, "Space Enter", [19, 37]),
        ]
        for files, keys, pauses in cases:
            with self.subTest(files=files):
                lines = self.listing(files)
                expected = "\n"
                for i, line in enumerate(lines, 1):
                    expected += line + (PROMPT if i in pauses else "")
                expected += "\n\n"
                out = self.run_test_program("list", "C:\\SUB", PROMPT, keys=keys)
                self.assertEqual(out, expected)
                shutil.rmtree(self.root / "SUB")

    def test_bang_at_a_pause_breaks_the_listing(self):
        lines = self.listing(50)
        out = self.run_test_program("list", "C:\\SUB", PROMPT, keys="x !")
        self.assertEqual(out, "\n" + "".join(lines[:19]) + PROMPT + "".join(lines[19:37]) + PROMPT +
                         "\n--User break--\n")
        # Ctrl-C at a pause is an ordinary key.
        out = self.run_test_program("list", "C:\\SUB", PROMPT, keys="Ctrl+C !")
        self.assertTrue(out.endswith(PROMPT + "\n--User break--\n"), out)

    def test_root_and_missing_directories(self):
        (self.root / "ONE.TXT").write_bytes(b"1")
        (self.root / "Two.dat").write_bytes(b"2")
        self.assertEqual(self.run_test_program("list", "C:", PROMPT), "\nC:\\ONE.TXT\nC:\\Two.dat\n\n\n")
        self.assertEqual(self.run_test_program("list", "C:\\NOSUCH", PROMPT), "\n\n\n")

    def test_shell_escape_runs_the_interpreter_with_the_callers_text(self):
        (self.root / "WORK").mkdir()
        state = self.root / "state.json"
        out = self.run_test_program("shell", "Type EXIT to return", stdin=b"cd work\nexit\n",
                                    env_extra={"PROMPT": "$n$g", "HOSTPC_STATE": str(state)})
        self.assertEqual(out, "Type EXIT to return\nC:\\>cd work\nType EXIT to return\nC:\\WORK>exit\n"
                              "[PROMPT after: $n$g]\n")
        saved = json.loads(state.read_text())
        self.assertEqual(saved["cursor_shape"], {"start": 6, "end": 7})  # the underline cursor stays
        self.assertEqual(saved["directories"]["C"], "\\WORK")  # DOS state the shell changed outlives it
        # Without PROMPT before, none after.
        out = self.run_test_program("shell", "Hello", stdin=b"exit\n")
        self.assertTrue(out.endswith("[PROMPT after: (unset)]\n"), out)

    def test_the_shell_escape_goes_on_with_the_scripted_keys_and_gives_back_the_rest(self):
        # The program takes "a", the shell "exit Enter", the program "z".
        # The build's interpreter: a test program outside the suite's
        # directories would find an installed one first.
        comspec = os.path.join(os.environ.get("SUITE_BIN", os.path.join(TEST_BIN, "../../bin")), "hostcmd")
        r = subprocess.run([os.path.join(TEST_BIN, "shell_test"), "keys", "Back with EXIT"], cwd=self.root,
                           env=dict(self.env, HOSTPC_KEYS="a e x i t Enter z", COMSPEC=comspec),
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode("latin-1")
        self.assertTrue(out.endswith("[keys: 97 122]\n"), out)
        self.assertNotIn("Bad command", out)
        self.assertEqual(r.stderr, b"")

    def test_the_parent_sees_the_screen_its_child_left(self):
        # Text mode: the child's text and attribute, its cursor and cursor
        # shape; mode 13h: the mode, the frame and the DAC as well.
        cases = [("text", "[screen: mode 3 text CHILD attr 1E cursor 10,5 shape 0007 pixel 0 dac 42,42,42]"),
                 ("13h", "[screen: mode 19 text CHILD attr 1E cursor 1,1 shape 0007 pixel 7 dac 1,2,3]")]
        for mode, want in cases:
            with self.subTest(mode=mode):
                out = self.run_test_program("look", mode)
                self.assertEqual(out.splitlines()[-1], want)


if __name__ == "__main__":
    unittest.main()
