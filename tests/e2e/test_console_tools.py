"""NUMHEX and KARET through pipes: every edge case as a table."""
import json
import os
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SUITE_BIN", "../../build/bin")

BANNER = ("\n\n\nDECIMAL to HEXIDECIMAL Converter.\n")
PROMPT = "\nEnter a Decimal number. \n"


# A typed line longer than 254 characters: its first 254 count (int("7" * 254)
# in 32 bits, then 16: 1c71), the rest of the line is dropped.


def run(program, args=(), stdin=b"", env=None):
    e = dict(os.environ, HOSTPC_VIDEO="none")
    e.update(env or {})
    p = subprocess.run([os.path.join(BIN, program), *args], input=stdin,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e, timeout=20)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


class Numhex(unittest.TestCase):
    def test_values_from_the_command_line(self):
        cases = [("255", "ff"), ("32767", "7fff"), ("32768", "ffff8000"), ("65535", "ffffffff"),
                 ("-1", "ffffffff"), ("70000", "1170"), ("12abc", "c"), ("+16", "10"),
                 ("  7", "7"), ("1", "1"), ("-32768", "ffff8000"), ("40000", "ffff9c40")]
        for arg, hexa in cases:
            with self.subTest(arg=arg):
                rc, out, _ = run("numhex", [arg])
                self.assertEqual(rc, 0)
                self.assertTrue(out.startswith(BANNER), out)
                self.assertNotIn("Enter a Decimal", out)
                self.assertTrue(out.endswith("\nThe value is : %s  \n" % hexa), repr(out))

    def test_banner_lines(self):
        _, out, _ = run("numhex", ["255"])
        lines = out.split("\n")
        self.assertEqual(lines[:4], ["", "", "", "DECIMAL to HEXIDECIMAL Converter."])
        self.assertIn("1994", lines[4])
        self.assertIn("1997", lines[4])
        self.assertEqual(lines[6:9], ["Version 3.0.", "", ""])

    def test_prompt_when_the_argument_gives_zero(self):
        # (arguments, typed input, value or None for "Huh?!")
        cases = [([], b"10\n", "a"), (["0"], b"10\n", "a"), (["65536"], b"255\n", "ff"),
                 (["abc"], b"0\n", "0"), ([], b"xyz\n", "0"), ([], b"\n", None), ([], b"", None),
                 ([], b"12", "c"), ([], b"\r\n", None), ([], b"70000\r\n", "1170"),
                 ([], b"\x00\x015\n", None), ([], b"\xff\xfe7\n", "0"), ([], b"\x1a99\n", None),
                 ([], b"7" * 10000 + b"\n", "1c71"), ([], b"\n12\n", None)]
        for args, typed, value in cases:
            with self.subTest(args=args, typed=typed[:20]):
                rc, out, err = run("numhex", args, typed)
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.startswith(BANNER))
                body = out[out.index("Version 3.0.\n\n") + len("Version 3.0.\n\n"):]
                if value is None:
                    self.assertEqual(body, PROMPT + "\nHuh?!\n")
                else:
                    self.assertEqual(body, PROMPT + "\nThe value is : %s  \n" % value)

    def test_scripted_keys_answer_the_prompt_when_input_is_no_terminal(self):
        # (keys, standard input, value or None for "Huh?!"): the keys are typed
        # at the console; once they are used up, standard input is read.
        cases = [("2 5 5 Enter", b"", "ff"), ("1 6 Enter", b"99\n", "10"),
                 ("Enter", b"99\n", None), ("4 Backspace 7 Enter", b"", "7")]
        for keys, typed, value in cases:
            with self.subTest(keys=keys, typed=typed):
                rc, out, err = run("numhex", [], typed, {"HOSTPC_KEYS": keys})
                self.assertEqual(rc, 0, err)
                body = out[out.index("Version 3.0.\n\n") + len("Version 3.0.\n\n"):]
                self.assertEqual(body, PROMPT + ("\nHuh?!\n" if value is None else
                                                 "\nThe value is : %s  \n" % value))

    def test_help_anywhere_and_nothing_else(self):
        for args in (["/?"], ["12", "-?"], ["-?", "abc"], ["x", "y", "/?z"]):
            with self.subTest(args=args):
                rc, out, _ = run("numhex", args, b"5\n")
                self.assertEqual(rc, 0)
                self.assertTrue(out.startswith(BANNER))
                self.assertTrue(out.endswith(
                    "Version 3.0.\n\n\n\nUSAGE: NUMHEX (decimal number[optional])\n\n"
                    "\nIf you enter a alpha character, you will be prompted\n"
                    "to enter a decimal number.\n"), repr(out))
                self.assertNotIn("The value", out)
        # Options are case-sensitive: /? only; "/h" is a text that converts to 0.
        _, out, _ = run("numhex", ["/h"], b"3\n")
        self.assertIn("The value is : 3  \n", out)

    def test_long_argument_is_cut_safely(self):
        rc, out, _ = run("numhex", ["9" * 10000])
        self.assertEqual(rc, 0)
        self.assertIn("The value is : ", out)


class Karet(unittest.TestCase):
    TEXTS = ("\n\nThis program changes you cursor size or reverses it. Just type in a number\n"
             "to specify.\n1-4 will reverse the cursor.  5-7 'BLOCK' cursor.  8-10 Size of cursor.\n"
             "\n\n\n\nEnter the size of cursor you want. (1-11)\n")
    ONLY = "\nYou have to enter numbers 1-11 ONLY!\n"
    PLEASE = "\nEnter a number 1-11, please!\n"

    def run_karet(self, typed, start=None):
        with tempfile.TemporaryDirectory() as d:
            state = os.path.join(d, "s.json")
            if start:
                with open(state, "w") as f:
                    json.dump({"cursor_shape": {"start": start[0], "end": start[1]}, "other": 1}, f)
            rc, out, err = run("karet", [], typed, {"HOSTPC_STATE": state})
            with open(state) as f:
                saved = json.load(f)
        return rc, out, err, saved

    def test_sizes_and_messages(self):
        # (typed, (start, end) or None when the shape stays, messages after the texts)
        shapes = {1: (0, 0), 2: (0, 1), 3: (0, 2), 4: (0, 3), 5: (0, 4), 6: (0, 7), 7: (1, 7),
                  8: (3, 7), 9: (4, 7), 10: (5, 7), 11: (6, 7)}
        cases = [(b"%d\n" % n, shape, "") for n, shape in shapes.items()]
        cases += [(b"12\n", None, self.ONLY + self.PLEASE), (b"32767\n", None, self.ONLY + self.PLEASE),
                  (b"0\n", None, self.PLEASE), (b"-3\n", None, self.PLEASE), (b"abc\n", None, self.PLEASE),
                  (b"", None, self.PLEASE), (b"010\n", (3, 7), ""), (b"0x0A\n", (5, 7), ""),
                  (b"0XB", (6, 7), ""), (b"08\n", None, self.PLEASE), (b"0x\n", None, self.PLEASE),
                  (b"65537\n", (0, 0), ""), (b"65536\n", None, self.PLEASE),
                  (b"-65535\n", (0, 0), ""), (b"\n\n  \n 6 and more\n", (0, 7), ""),
                  (b"+2x", (0, 1), ""), (b"\x1a6\n", None, self.PLEASE)]
        for typed, shape, messages in cases:
            with self.subTest(typed=typed):
                rc, out, err, saved = self.run_karet(typed, start=(2, 5))
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.startswith("KARET V2.0"), out)
                first = out.split("\n")[0]
                self.assertNotEqual(first[len("KARET V2.0"):].find(" "), -1)
                self.assertTrue(out.endswith(self.TEXTS + messages), repr(out))
                want = shape or (2, 5)
                self.assertEqual(saved["cursor_shape"], {"start": want[0], "end": want[1]})
                self.assertEqual(saved["other"], 1)  # other fields are kept

    def test_scripted_keys_reach_scanf(self):
        for keys, shape in (("5 Enter", (0, 4)), ("1 1 Enter", (6, 7))):
            with self.subTest(keys=keys), tempfile.TemporaryDirectory() as d:
                state = os.path.join(d, "s.json")
                rc, out, err = run("karet", [], b"", {"HOSTPC_STATE": state, "HOSTPC_KEYS": keys})
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.endswith(self.TEXTS), repr(out))
                with open(state) as f:
                    self.assertEqual(json.load(f)["cursor_shape"], {"start": shape[0], "end": shape[1]})

    def test_state_written_from_scratch(self):
        with tempfile.TemporaryDirectory() as d:
            state = os.path.join(d, "s.json")
            rc, _, _ = run("karet", [], b"11\n", {"HOSTPC_STATE": state})
            self.assertEqual(rc, 0)
            with open(state) as f:
                self.assertEqual(json.load(f)["cursor_shape"], {"start": 6, "end": 7})
            rc, _, _ = run("karet", [], b"6\n", {"HOSTPC_STATE": state})
            with open(state) as f:
                self.assertEqual(json.load(f)["cursor_shape"], {"start": 0, "end": 7})


if __name__ == "__main__":
    unittest.main()
