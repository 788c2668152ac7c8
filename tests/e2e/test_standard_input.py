"""Standard input shared as DOS shares it: a program started from a script
(or from a batch file whose input is a pipe or a file) reads what it asks
for and no more, so the interpreter, or the next program, goes on with the
bytes after it; a file read ahead is set back to the byte the program reads
next when it ends or starts a child; a block read still reads blocks."""
import os
import pathlib
import random
import select
import shutil
import socket
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SUITE_BIN", "")
TEST_BIN = os.environ.get("SUITE_TEST_BIN", os.path.join(BIN, "../tests/bin"))
HOSTCMD = os.path.join(BIN, "hostcmd")


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return f"{h:08x}"


class SharedInput(unittest.TestCase):
    """C: is a fresh directory holding STDIN.EXE, the test program that reads
    standard input as its arguments say."""

    def setUp(self):
        top = pathlib.Path(tempfile.mkdtemp(prefix="stdin-drive-"))
        self.addCleanup(shutil.rmtree, top)
        self.top = top
        self.root = top / "c"
        self.root.mkdir()
        shutil.copy(os.path.join(TEST_BIN, "stdin_test_program"), self.root / "STDIN.EXE")
        (self.root / "CHILD.BAT").write_bytes(b"@STDIN line\r\n")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        self.env.update(HOSTPC_VIDEO="none", HOSTPC_AUDIO="none", HOSTPC_CLOCK="virtual",
                        HOSTPC_DRIVE_C=str(self.root), HOSTPC_CMOS=str(top / "cmos.bin"),
                        HOSTPC_STATE=str(top / "state.json"))

    def run_with_input(self, argv, data, kind):
        """Runs argv with data on standard input, a pipe or a file (kind); its
        output, and what it left of the input for the next reader."""
        path = self.top / "INPUT.TXT"
        path.write_bytes(data)
        if kind in ("pipe", "socket"):
            if kind == "pipe":
                r_end, w_end = os.pipe()
            else:
                r_sock, w_sock = socket.socketpair()
                r_end, w_end = r_sock.detach(), w_sock.detach()
            # The writer is a process of its own: the input may be larger
            # than the pipe holds.
            writer = subprocess.Popen(["cat", str(path)], stdout=w_end)
            os.close(w_end)
            with os.fdopen(r_end, "rb") as r:
                out = subprocess.run(argv, cwd=self.root, env=self.env, stdin=r, capture_output=True,
                                     timeout=120).stdout
                rest = r.read()
            writer.wait()
            return out.decode("latin-1"), rest
        with open(path, "rb") as f:
            out = subprocess.run(argv, cwd=self.root, env=self.env, stdin=f, capture_output=True,
                                 timeout=120).stdout
            rest = data[os.lseek(f.fileno(), 0, os.SEEK_CUR):]
        return out.decode("latin-1"), rest

    def assertInOrder(self, out, parts):
        at = 0
        for part in parts:
            found = out.find(part, at)
            self.assertGreaterEqual(found, 0, f"{part!r} after offset {at} in {out!r}")
            at = found + len(part)

    def test_a_program_started_from_a_script_leaves_the_next_lines_to_the_interpreter(self):
        # (script, what its run shows, in order): each program reads one
        # line (gets, fgets, getc, scanf) or one block, then ECHO runs.
        table = [
            (b"NUMHEX\n255\nECHO after\n", ["The value is : ff", "ECHO after\nafter\n"]),
            (b"KARET\n12\nECHO after\n", ["1-11 ONLY!", "ECHO after\nafter\n"]),
            (b"STDIN line\nhello\nECHO after\n", ["line:hello\n", "ECHO after\nafter\n"]),
            (b"STDIN char\r\nhi there\r\nECHO after\r\n", ["char:hi there\n", "ECHO after\nafter\n"]),
            (b"STDIN number\n42\nECHO after\n", ["number:42\n", "ECHO after\nafter\n"]),
            (b"STDIN line line\none\ntwo\nECHO after\n", ["line:one\nline:two\n", "ECHO after\nafter\n"]),
            (b"STDIN block 6\nabcdefECHO after\n", [f"block:6:{fnv1a(b'abcdef')}\n", "ECHO after\nafter\n"]),
            # Text mode: the carriage returns are dropped, six characters
            # taken from eight bytes.
            (b"STDIN block 6\nab\r\ncd\r\nECHO after\n",
             [f"block:6:{fnv1a(b'ab' + bytes([10]) + b'cd' + bytes([10]))}\n", "ECHO after\nafter\n"]),
            # A program started by a program (CHILD.BAT runs STDIN line)
            # reads on where its parent stopped.
            (b"STDIN line run CHILD line\none\ntwo\nthree\nECHO after\n",
             ["line:one\n", "line:two\n", "run:0\nline:three\n", "ECHO after\nafter\n"]),
        ]
        for kind in ("pipe", "socket", "file"):
            for script, want in table:
                with self.subTest(kind=kind, script=script):
                    out, rest = self.run_with_input([HOSTCMD], script, kind)
                    self.assertInOrder(out, want)
                    self.assertEqual(rest, b"")

    def test_a_batch_file_whose_input_is_piped_hands_each_program_its_line(self):
        (self.root / "RUN.BAT").write_bytes(b"@echo off\r\nSTDIN line\r\nSTDIN char\r\nNUMHEX\r\necho done\r\n")
        for kind in ("pipe", "file"):
            with self.subTest(kind=kind):
                out, rest = self.run_with_input([HOSTCMD, "/c", "RUN.BAT"], b"one\r\ntwo\r\n10\r\nleft\r\n", kind)
                self.assertInOrder(out, ["line:one\n", "char:two\n", "The value is : a  \n", "done\n"])
                self.assertEqual(rest, b"left\r\n")

    def test_what_a_program_leaves_of_its_input(self):
        # (arguments, input, output, rest on a pipe or a socket, rest on a
        # file). A character a program pushes back (scanf's look at the line
        # feed) is the next byte of a file; a pipe cannot take it back. A
        # Ctrl-Z ends the text, and stays in a file for the next reader.
        table = [
            (["line"], b"one\ntwo\n", "line:one\n", b"two\n", b"two\n"),
            (["line"], b"one\r\ntwo\r\n", "line:one\n", b"two\r\n", b"two\r\n"),
            (["char"], b"ab\ncd", "char:ab\n", b"cd", b"cd"),
            (["line", "line"], b"only\n", "line:only\nline:end\n", b"", b""),
            (["block", "5"], b"abcdefgh", f"block:5:{fnv1a(b'abcde')}\n", b"fgh", b"fgh"),
            (["block", "6", "line"], b"ab\r\ncd\r\nEF\nrest", f"block:6:{fnv1a(b'ab' + bytes([10]) + b'cd' + bytes([10]))}"
             "\nline:EF\n", b"rest", b"rest"),
            (["number"], b"42\nrest\n", "number:42\n", b"rest\n", b"\nrest\n"),
            (["line"], b"ab\x1acd\n", "line:ab\n", b"cd\n", b"\x1acd\n"),
            # fgets stops at its buffer (255 characters): the rest of the
            # line is the next reader's.
            (["line"], b"x" * 300 + b"\nnext\n", "line:" + "x" * 255 + "\n", b"x" * 45 + b"\nnext\n",
             b"x" * 45 + b"\nnext\n"),
        ]
        for kind in ("pipe", "socket", "file"):
            for args, data, want, rest_pipe, rest_file in table:
                with self.subTest(kind=kind, args=args, data=data):
                    out, rest = self.run_with_input([str(self.root / "STDIN.EXE"), *args], data, kind)
                    self.assertEqual(out, want)
                    self.assertEqual(rest, rest_file if kind == "file" else rest_pipe)

    def test_the_prompt_is_out_before_a_line_is_awaited_from_a_pipe(self):
        # Standard output a pipe (buffered) and standard input a pipe with no
        # line yet: the prompt comes out, and the answer is written after it.
        # A line already waiting needs no flush: NUMHEX's second run is given
        # its line at once.
        for early in (False, True):
            with self.subTest(early=early):
                proc = subprocess.Popen([os.path.join(BIN, "numhex")], cwd=self.root, env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                if early:
                    proc.stdin.write(b"10\n")
                    proc.stdin.flush()
                seen = b""
                while b"Enter a Decimal number. \n" not in seen:
                    # A bound against a hang, not a wait for the prompt.
                    ready, _, _ = select.select([proc.stdout], [], [], 60)
                    self.assertTrue(ready, f"no prompt in {seen!r}")
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    self.assertTrue(chunk, f"no prompt in {seen!r}")
                    seen += chunk
                out, _ = proc.communicate(b"" if early else b"10\n", timeout=60)
                self.assertIn(b"The value is : a  \n", seen + out)

    def test_a_block_read_gets_every_byte(self):
        # A megabyte in one fread, more than a pipe holds at once; no
        # carriage return or Ctrl-Z in it, so every byte is the program's.
        rng = random.Random(7)
        block = bytes(b for b in rng.randbytes(2 << 20) if b not in (13, 26))[:1 << 20]
        self.assertEqual(len(block), 1 << 20)
        for kind in ("pipe", "socket", "file"):
            with self.subTest(kind=kind):
                out, rest = self.run_with_input([str(self.root / "STDIN.EXE"), "block", str(len(block)), "line"],
                                                block + b"tail\nmore", kind)
                self.assertEqual(out, f"block:{len(block)}:{fnv1a(block)}\nline:tail\n")
                self.assertEqual(rest, b"more")


if __name__ == "__main__":
    unittest.main()
