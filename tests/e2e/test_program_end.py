"""A program's start and end as DOS gives them: every stream it left open
is flushed and closed however it ends (returning from main, exit, a
break), and its first access to the PC's memory finds the machine there,
whatever that access is."""
import os
import unittest

from suite import TempDirTest, program, run

ENDS = program("ends_test_program")


class ProgramEnd(TempDirTest):
    def files(self):
        return {n: open(self.path(n), "rb").read() for n in sorted(os.listdir(self.dir))}

    def test_streams_left_open_are_written_whatever_ends_the_program(self):
        cases = [  # (arguments, keys, exit code, files written)
            (["open", "1"], "", 0, 1),
            (["open", "40"], "", 0, 40),
            (["exit"], "", 0, 1),
            (["ofstream"], "", 0, 1),  # closed at the exit, then by its destructor
            (["break"], "Ctrl+C", 1, 1),  # the default handling of a break
        ]
        for args, keys, code, count in cases:
            with self.subTest(args=args):
                for n in os.listdir(self.dir):
                    os.remove(self.path(n))
                r = run([ENDS] + args, env={"HOSTPC_KEYS": keys}, cwd=self.dir)
                self.assertEqual(r.returncode, code, r.stderr)
                want = {f"F{i}.TXT": f"file {i}\r\n".encode() for i in range(count)}
                self.assertEqual(self.files(), want)

    def test_memory_read_first_finds_the_machine(self):
        cases = [  # (mode, what it prints)
            ("video", "0"),  # the VGA memory starts cleared
            ("rom", "126"),  # character 1, the face: its top row is 7Eh
            ("static", "7"),  # the text screen is light grey on black
        ]
        for mode, want in cases:
            with self.subTest(mode=mode):
                r = run([ENDS, mode], cwd=self.dir, env={"ENDS_TEST_STATIC": "1"} if mode == "static" else {})
                self.assertEqual((r.returncode, r.stdout.decode().split()), (0, [want]),
                                 r.stderr)


if __name__ == "__main__":
    unittest.main()
