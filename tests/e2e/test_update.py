"""UPDATE over generated trees, through the interpreter and the archiver, checked with unzip."""
import ctypes
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SUITE_BIN", "")
HEADER = "\n\rUpdating: *.ZIP...  Please wait...\n\n"


def unzip_p(archive, name):
    return subprocess.run(["unzip", "-p", archive, name], capture_output=True, check=True).stdout


def seed_zip(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    seed = path.parent / "seed.txt"
    seed.write_bytes(b"seed")
    subprocess.run(["zip", "-q", "-j", str(path), str(seed)], check=True)
    seed.unlink()


@unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"), "Info-ZIP zip and unzip are not installed")
class UpdateRuns(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="update-e2e-"))
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / "new.exe").write_bytes(b"the new bytes\n")

    def run_update(self, *args, env_extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        env["HOSTPC_VIDEO"] = "none"
        env.update(env_extra or {})
        r = subprocess.run([os.path.join(BIN, "update"), *args], cwd=self.root, env=env, capture_output=True,
                           timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r.stdout.decode("latin-1")

    def test_done_when_case(self):
        seed_zip(self.root / "a" / "old.zip")
        seed_zip(self.root / "b" / "c" / "Other.ZIP")
        out = self.run_update("*.zip", "C:\\NEW.EXE")
        self.assertTrue(out.startswith(HEADER), out)
        self.assertTrue(out.endswith("2 files found.\n"), out)
        blocks = out[len(HEADER):-len("2 files found.\n")]
        # Directory names keep their host case.
        self.assertEqual(sorted(b for b in blocks.split("\n") if b),
                         sorted(["C:\\a\\  Adding: NEW.EXE", "C:\\b\\c\\  Adding: NEW.EXE"]))
        for archive in ("a/old.zip", "b/c/Other.ZIP"):
            self.assertEqual(unzip_p(str(self.root / archive), "NEW.EXE"), b"the new bytes\n")
            self.assertEqual(unzip_p(str(self.root / archive), "seed.txt"), b"seed")  # nothing else changed

    def test_hostile_names_never_reach_a_shell(self):
        names = ["x;touch pwned;.zip", "$(touch pwned).zip", "`touch pwned`.zip", "it's \"q\".zip",
                 "with space.zip", "new\nline.zip", "-rf.zip"]
        for n in names:
            seed_zip(self.root / "h" / n)
        (self.root / "d;touch pwned;.zip").mkdir()  # a directory named like an archive
        out = self.run_update("*.ZIP", "new.exe")
        self.assertTrue(out.endswith(f"{len(names) + 1} files found.\n"), out)
        self.assertEqual(list(self.root.rglob("pwned")), [])
        self.assertFalse(os.path.exists("pwned"))
        # Each archive is found under its alias, and updated; the file
        # named without a path is taken in the archive's directory, where
        # there is none: the archive stays as it was.
        for n in names:
            self.assertEqual(subprocess.run(["unzip", "-Z1", str(self.root / "h" / n)], capture_output=True,
                                            text=True).stdout, "seed.txt\n")
        shutil.copy(self.root / "new.exe", self.root / "h" / "new.exe")
        out = self.run_update("*.ZIP", "new.exe")
        for n in names:
            self.assertEqual(unzip_p(str(self.root / "h" / n), "NEW.EXE"), b"the new bytes\n", n)

    def test_refusals_and_messages(self):
        cases = [
            ([], HEADER.replace("*.ZIP", "") + "\n\nType UPDATE /? for help.\n\n"),
            (["*.zip"], HEADER + "\n\nNO FILE TO UPDATE WITH!\nType UPDATE /? for help.\n\n"),
            (["/X"], HEADER.replace("*.ZIP", "/X") + "\n\nNO FILE TO UPDATE WITH!\nType UPDATE /? for help.\n\n"),
            (["*.ZIP", "NEW.EXE", "Q:"], None),
            (["Q:*.ZIP", "NEW.EXE"], HEADER.replace("*.ZIP", "Q:*.ZIP") + "\nInvalid drive specification.\n"),
            (["C:\\ARCH\\*.ZIP", "NEW.EXE"], HEADER.replace("*.ZIP", "C:\\ARCH\\*.ZIP") +
             "Extraneous \\ARCH\\ path ignored.\n\n"),
            (["*.ZIP", "A" * 25], HEADER + "\n\nFILE NAME TOO LONG! At most 24 characters.\n"
                                           "Type UPDATE /? for help.\n\n"),
            (["*" * 80, "NEW.EXE"], HEADER.replace("*.ZIP", "*" * 80) +
             "\n\nPATTERN TOO LONG! At most 79 characters.\nType UPDATE /? for help.\n\n"),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                out = self.run_update(*args)
                if expected is not None:
                    self.assertEqual(out, expected)
        dump = self.run_update("*.ZIP", "new.exe", "-x")
        self.assertTrue(dump.startswith("\nArguement display:\n\nArgv0: "), dump)
        self.assertTrue(dump.endswith("\nArgv1: *.ZIP\nArgv2: new.exe\nArgv3: -x\nArgv4: \nArgv5: \nArgv6: "), dump)
        help_text = self.run_update("*.ZIP", "-?")
        self.assertTrue(help_text.startswith("UPDATE! Build 1.1 -  A .ZIP file update utility.\n"), help_text)
        self.assertTrue(help_text.endswith("\nPKZIP.EXE MUST be in your path to work!!!\n\n"))

    def test_comspec_unset_still_counts(self):
        seed_zip(self.root / "ONE.ZIP")
        seed_zip(self.root / "TWO.ZIP")
        out = self.run_update("*.ZIP", "NEW.EXE", env_extra={"COMSPEC": "/nonexistent/none"})
        self.assertEqual(out, HEADER + "C:\\\\2 files found.\n")
        self.assertEqual(subprocess.run(["unzip", "-Z1", str(self.root / "ONE.ZIP")], capture_output=True,
                                        text=True).stdout, "seed.txt\n")

    def test_sixty_levels_deep(self):
        # DOS paths hold 63 characters: with one-letter names the walk can
        # reach 32 levels below the root, and goes no further, whatever the tree holds.
        p = self.root
        for level in range(60):
            p = p / "A"
            seed_zip(p / "L.ZIP")
        out = self.run_update("L.ZIP", "C:\\NEW.EXE")
        self.assertTrue(out.endswith("32 files found.\n"), out[-300:])
        self.assertIn(b"NEW.EXE", subprocess.run(["unzip", "-Z1", str(self.root.joinpath(*["A"] * 32) / "L.ZIP")],
                                                 capture_output=True).stdout)
        self.assertNotIn(b"NEW.EXE", subprocess.run(["unzip", "-Z1", str(self.root.joinpath(*["A"] * 33) / "L.ZIP")],
                                                    capture_output=True).stdout)

    def test_hidden_read_only_and_symlinked_directories_are_not_entered(self):
        for d in ("HID", "RO", "ARCH", "PLAIN"):
            seed_zip(self.root / d / "X.ZIP")
        for d, attr in (("HID", b"0x12"), ("RO", b"0x11"), ("ARCH", b"0x30")):
            try:
                os.setxattr(self.root / d, "user.DOSATTRIB", attr)
            except OSError:
                self.skipTest("no extended attributes here")
        outside = pathlib.Path(tempfile.mkdtemp(prefix="update-outside-"))
        self.addCleanup(shutil.rmtree, outside)
        seed_zip(outside / "X.ZIP")
        (self.root / "LINK").symlink_to(outside)
        out = self.run_update("X.ZIP", "C:\\NEW.EXE")
        self.assertEqual(out, HEADER.replace("*.ZIP", "X.ZIP") + "C:\\PLAIN\\  Adding: NEW.EXE\n\n1 file found.\n")
        self.assertEqual(subprocess.run(["unzip", "-Z1", str(outside / "X.ZIP")], capture_output=True,
                                        text=True).stdout, "seed.txt\n")

    def test_links_back_up_the_tree_end_the_walk(self):
        # Each archive is updated once, however many links lead back to where the walk has been.
        seed_zip(self.root / "A.ZIP")
        seed_zip(self.root / "sub" / "B.ZIP")
        (self.root / "l1").symlink_to(".")
        (self.root / "l2").symlink_to(".")
        (self.root / "sub" / "up").symlink_to("..")
        out = self.run_update("*.ZIP", "C:\\NEW.EXE")
        self.assertTrue(out.endswith("2 files found.\n"), out[-300:])

    def test_links_that_join_again_keep_the_walk_to_the_directories_there_are(self):
        # Fourteen levels side by side, two links on each to the next: 2^14 ways
        # through them. The archive in the last level is reached by its own path
        # and through the two links of the level above, and by nothing longer.
        for i in range(15):
            (self.root / ("L%02d" % i)).mkdir()
        seed_zip(self.root / "L14" / "END.ZIP")
        for i in range(14):
            for name in ("A", "B"):
                (self.root / ("L%02d" % i) / name).symlink_to("../L%02d" % (i + 1))
        out = self.run_update("*.ZIP", "C:\\NEW.EXE")
        self.assertTrue(out.endswith("3 files found.\n"), out[-300:])
        # Each is the same archive: the first brings the file in, the others find it there.
        self.assertIn("C:\\L13\\A\\  Adding: NEW.EXE", out)
        for place in ("C:\\L13\\B\\", "C:\\L14\\"):
            self.assertIn(place, out)

    def test_handover_files_are_runtime_files_and_dead_ones_go(self):
        # The state handed to the children lives in the user's runtime directory;
        # a file whose program was killed outright is removed by the next run.
        runtime = pathlib.Path(tempfile.mkdtemp(prefix="update-runtime-"))
        self.addCleanup(shutil.rmtree, runtime)
        gone = subprocess.Popen(["true"])
        gone.wait()
        (runtime / f"hostpc-state-{gone.pid}-AbC123").write_text("{}")
        (runtime / f"hostpc-state-{os.getpid()}-XyZ789").write_text("{}")  # its process is alive
        seed_zip(self.root / "A.ZIP")
        out = self.run_update("*.ZIP", "C:\\NEW.EXE", env_extra={"XDG_RUNTIME_DIR": str(runtime)})
        self.assertTrue(out.endswith("1 file found.\n"), out)
        self.assertEqual(os.listdir(runtime), [f"hostpc-state-{os.getpid()}-XyZ789"])

    def test_the_interpreter_started_for_every_archive_ends_with_update(self):
        # The interpreter is forked for each archive from one started once;
        # that one ends and is collected with UPDATE (no process is left over
        # for this one, as the subreaper of what UPDATE leaves behind, to take).
        for d in ("a", "b", "c"):
            for name in ("ONE.ZIP", "TWO.ZIP"):
                seed_zip(self.root / d / name)
        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_child_subreaper = 36
        self.assertEqual(libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0), 0)
        self.addCleanup(libc.prctl, pr_set_child_subreaper, 0, 0, 0, 0)
        out = self.run_update("*.ZIP", "C:\\NEW.EXE")
        self.assertTrue(out.endswith("6 files found.\n"), out)
        with self.assertRaises(ChildProcessError):
            os.waitpid(-1, os.WNOHANG)
        for d in ("a", "b", "c"):
            for name in ("ONE.ZIP", "TWO.ZIP"):
                self.assertEqual(unzip_p(str(self.root / d / name), "NEW.EXE"), b"the new bytes\n")


if __name__ == "__main__":
    unittest.main()
