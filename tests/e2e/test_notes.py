"""The platform's notes on standard error, as a user meets them: at most
twenty a run and a count of the rest, each once, and a state file that is
no state file left as it is."""

import os
import unittest

from suite import TempDirTest, program, run


class Notes(TempDirTest):
    def notes(self, r):
        return r.stderr.decode("utf-8", "replace").splitlines()

    def test_at_most_twenty_then_how_many_more(self):
        os.makedirs(self.path("tessera"))
        with open(self.path("tessera/hostpc.conf"), "w") as f:
            f.writelines("HOSTPC_NOTHING_%d=1\n" % i for i in range(25))
        # 25 names that are no settings in the file, one value not understood.
        r = run([program("numhex"), "255"], cwd=self.dir,
                env={"XDG_CONFIG_HOME": self.dir, "HOSTPC_CLOCK": "sometimes"})
        self.assertIn(b"The value is : ff", r.stdout)
        notes = self.notes(r)
        self.assertEqual(len(notes), 21, notes)
        self.assertTrue(all(n.startswith("hostpc: ") for n in notes), notes)
        self.assertEqual(notes[-1], "hostpc: 6 more notes not shown")

    def test_a_state_file_that_is_none_is_told_once_and_kept(self):
        letter = self.path("letter.txt")
        with open(letter, "w") as f:
            f.write("Dear reader,\n")
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for state, why in ((letter, "cannot be read as JSON"), (fifo, "is not a regular file")):
            with self.subTest(state=state):
                r = run([program("karet")], cwd=self.dir,
                        env={"HOSTPC_STATE": state, "HOSTPC_KEYS": "5 Enter"})
                self.assertEqual(self.notes(r), ["hostpc: the state file %s %s; not used, and "
                                                 "left as it is" % (state, why)])
        with open(letter) as f:
            self.assertEqual(f.read(), "Dear reader,\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["fifo", "letter.txt"])


if __name__ == "__main__":
    unittest.main()
