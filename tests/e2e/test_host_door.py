"""The programs at the host's door: --help and --version before the DOS
program starts, the settings files, and the notes on names the program did
not find. Nothing a DOS user sees changes."""

import os
import re
import shutil
import unittest

from installed import PROGRAMS, SOURCE, ScratchPrefix, built, run_installed
from test_install import make_archive_tree
from suite import SHARE, TempDirTest, program, run
from test_terminal import run_in_pty

with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
    VERSION = re.search(r"project\(\w+ VERSION ([\d.]+)", f.read()).group(1)

# Each program's DOS usage line as its /? screen shows it (KARET has none).
DOS_USAGE = {"vuepic": b"USAGE: VUEPIC {filename}", "update": b"USAGE: UPDATE {zipfile}.zip  {filename}",
             "numhex": b"USAGE: NUMHEX (decimal number[optional])", "volspy": b"USAGE: VOLSPY [drive]:"}
CARD = os.path.join(SHARE, "TESTCARD.PCX")


class DoorChecks:
    """--help and --version of every program, wherever it is run from."""

    def start(self, name, args, cwd):
        raise NotImplementedError

    def test_help_and_version(self):
        for target, name in PROGRAMS.items():
            if not built(target):
                continue
            with self.subTest(name):
                # Exactly --help, in any place; the first of the two decides.
                for args in (["--help"], ["12", "--help", "--version"]):
                    r = self.start(target, args, cwd=self.dir)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertTrue(r.stdout.startswith(b"Usage: " + self.shown(target).encode()),
                                    r.stdout)
                    self.assertIn(("man %s;" % name).encode(), r.stdout)
                    self.assertIn(b"HOSTPC_DRIVE_x", r.stdout)
                    self.assertIn(b"man 5 hostpc.conf", r.stdout)
                    self.assertNotIn(b"\x1b", r.stdout)  # no screen: plain text
                if target in DOS_USAGE:
                    self.assertIn(DOS_USAGE[target], r.stdout)
                    # ...as the program's own help screen shows it.
                    self.assertIn(DOS_USAGE[target], self.start(target, ["/?"], cwd=self.dir).stdout)
                r = self.start(target, ["--version"], cwd=self.dir)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                first = r.stdout.split(b"\n")[0]
                self.assertEqual(first, ("%s (TESSERA suite) %s" % (self.shown(target), VERSION)).encode())
                self.assertIn(b"libpng", r.stdout)
                self.assertIn(b"hostpc-sdl.so", r.stdout)


class FromTheBuildTree(DoorChecks, TempDirTest):
    def start(self, target, args, cwd):
        return run([program(target), *args], cwd=cwd)

    def shown(self, target):
        return target


@unittest.skipUnless(shutil.which("cmake"), "needs cmake")
class Installed(ScratchPrefix, DoorChecks, unittest.TestCase):
    def setUp(self):
        self.dir = self.tmp

    def start(self, target, args, cwd):
        return run_installed(self.prefix, PROGRAMS[target], args, cwd=cwd)

    def shown(self, target):
        return PROGRAMS[target]


class OtherArgumentsReachTheDosProgram(TempDirTest):
    @unittest.skipUnless(built("numhex"), "numhex is not built")
    def test_near_misses_are_dos_arguments(self):
        for arg in ["--HELP", "--help=x", "-help", "--versio"]:
            with self.subTest(arg):
                r = run([program("numhex"), arg], input=b"\n")
                self.assertEqual(r.returncode, 0)
                self.assertIn(b"Huh?!", r.stdout)  # no number: the DOS prompt
                self.assertNotIn(b"Usage:", r.stdout)

    @unittest.skipUnless(built("numhex"), "numhex is not built")
    def test_at_the_dos_prompt_there_is_no_host_door(self):
        r = run([program("hostcmd"), "/c", "numhex --help"], input=b"\n")
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"Huh?!", r.stdout)
        self.assertNotIn(b"Usage:", r.stdout)

    def test_a_file_named_help_opens_by_its_dos_name(self):
        shutil.copy(CARD, self.path("--help"))
        shot = self.path("shot.png")
        r = run([program("vuepic"), "--HELP"], cwd=self.dir,
                env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        from PIL import Image
        with Image.open(shot) as im:
            self.assertGreater(len(im.getcolors(65536)), 16)  # the picture, not black


class SettingsFiles(TempDirTest):
    def settings(self, text):
        os.makedirs(self.path("config/tessera"), exist_ok=True)
        with open(self.path("config/tessera/hostpc.conf"), "w") as f:
            f.write(text)
        return {"XDG_CONFIG_HOME": self.path("config"), "HOSTPC_KEYS": "Esc"}

    def test_the_environment_overrides_the_file(self):
        os.mkdir(self.path("pics"))
        shutil.copy(CARD, self.path("pics/CARD.PCX"))
        env = self.settings("# drives and pictures\nHOSTPC_DRIVE_D=%s\nHOSTPC_SCREENSHOT=%s\n"
                            % (self.path("pics"), self.path("file.png")))
        r = run([program("vuepic"), "D:CARD.PCX"], cwd=self.dir, env=env)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(os.path.exists(self.path("file.png")))
        os.remove(self.path("file.png"))
        env["HOSTPC_SCREENSHOT"] = self.path("env.png")
        run([program("vuepic"), "D:CARD.PCX"], cwd=self.dir, env=env)
        self.assertTrue(os.path.exists(self.path("env.png")))
        self.assertFalse(os.path.exists(self.path("file.png")))

    @unittest.skipUnless(built("update"), "update is not built")
    def test_mistakes_are_told_once_not_by_each_child(self):
        env = self.settings("HOSTPC_VIDE=none\nHOSTPC_AUDIO=loud\n")
        env["HOSTPC_DRIVE_1"] = "/tmp"
        make_archive_tree(self.dir)
        shutil.copytree(os.path.join(self.dir, "SUB"), os.path.join(self.dir, "SUB2"))
        r = run([program("update"), "*.ZIP", "C:\\NEW.TXT"], cwd=self.dir, env=env)
        self.assertIn(b"2 files found.", r.stdout)  # two pkzip children ran
        conf = self.path("config/tessera/hostpc.conf")
        self.assertEqual(r.stderr.decode().splitlines(), [
            "hostpc: %s:1: HOSTPC_VIDE is no setting; it is ignored (see hostpc(7))" % conf,
            "hostpc: %s:2: HOSTPC_AUDIO=loud is not understood; it is ignored" % conf,
            "hostpc: HOSTPC_DRIVE_1 is no setting; it is ignored "
            "(one per drive: HOSTPC_DRIVE_A to HOSTPC_DRIVE_Z)"])


@unittest.skipUnless(built("vuepic"), "vuepic is not built")
class HostNotes(TempDirTest):
    """vuepic, run in self.dir (drive C:), on names it cannot open."""

    def setUp(self):
        super().setUp()
        self.elsewhere = os.path.join(self.dir, "elsewhere")
        self.here = os.path.join(self.dir, "here")
        os.mkdir(self.elsewhere)
        os.mkdir(self.here)
        shutil.copy(CARD, os.path.join(self.elsewhere, "TESTCARD.PCX"))
        shutil.copy(CARD, os.path.join(self.here, "My Long Picture Name.pcx"))

    def vuepic(self, name, env=None):
        shot = self.path("shot.png")
        r = run([program("vuepic"), name], cwd=self.here,
                env=dict({"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot}, **(env or {})))
        with open(shot, "rb") as f:
            return r, f.read()

    def test_each_case_is_told_and_nothing_else_changes(self):
        card = os.path.join(self.elsewhere, "TESTCARD.PCX")
        cases = [
            (card, ["outside every DOS drive (C: is %s)" % self.here,
                    "    HOSTPC_DRIVE_C=%s %s TESTCARD.PCX" % (self.elsewhere, program("vuepic"))]),
            ("../elsewhere/TESTCARD.PCX", ["outside every DOS drive"]),
            ("My Long Picture Name.pcx", ["DOS names it MYLONG~1.PCX (C: is %s)" % self.here,
                                          "    %s MYLONG~1.PCX" % program("vuepic")]),
        ]
        _, black = self.vuepic("NOTHERE.PCX")
        for name, told in cases:
            with self.subTest(name):
                r, screen = self.vuepic(name)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith('hostpc: "%s" was not found: ' % name), lines)
                for text in told:
                    self.assertIn(text, r.stderr.decode())
                # What the program does is what it does without the note.
                for off in ({"HOSTPC_NOTES": "0"}, self.notes_off_in_a_file()):
                    quiet, quiet_screen = self.vuepic(name, env=off)
                    self.assertEqual(quiet.stderr, b"")
                    self.assertEqual((quiet.returncode, quiet.stdout, quiet_screen),
                                     (r.returncode, r.stdout, screen))
                self.assertEqual(screen, black)  # DOS opened nothing

    def notes_off_in_a_file(self):
        os.makedirs(self.path("config/tessera"), exist_ok=True)
        with open(self.path("config/tessera/hostpc.conf"), "w") as f:
            f.write("HOSTPC_NOTES=0\n")
        return {"XDG_CONFIG_HOME": self.path("config")}

    def test_no_note_when_found_or_nowhere(self):
        for name in ["MYLONG~1.PCX", "mylong~1.pcx", "NOTHERE.PCX", "/no/such/file.pcx"]:
            with self.subTest(name):
                r, _ = self.vuepic(name)
                self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_the_note_follows_the_restored_terminal(self):
        # -a: text on the screen first, so that the terminal has something to restore.
        out, status = run_in_pty(["/bin/sh", "-c", 'cd "$0" && exec "$1" "$2" -a', self.here,
                                  program("vuepic"), "My Long Picture Name.pcx"],
                                 env={"HOSTPC_VIDEO": "terminal", "HOSTPC_CLOCK": "virtual",
                                      "HOSTPC_KEYS": "Esc", "TERM": "xterm",
                                      "XDG_CONFIG_HOME": self.path("none")})
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        note = out.index(b'hostpc: "My Long Picture Name.pcx" was not found')
        self.assertIn(b"\x1b[0m", out[:note])
        self.assertTrue(out[:note].endswith(b"\x1b[?25h"), out[:note][-60:])  # the cursor shown again
        self.assertNotIn(b"\x1b", out[note:])


if __name__ == "__main__":
    unittest.main()
