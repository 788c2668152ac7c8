"""The command interpreter as a DOS user meets it: internal commands with
their messages and error levels, redirections and pipes into and out of the
suite's programs, batch files, and names that try to reach outside the drive."""
import json
import os
import pathlib
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

BIN = os.environ.get("SUITE_BIN", "")
HOSTCMD = os.path.join(BIN, "hostcmd")


class Drive(unittest.TestCase):
    """C: is a fresh directory with a few files; `outside` is beside it."""

    def setUp(self):
        top = pathlib.Path(tempfile.mkdtemp(prefix="hostcmd-drive-"))
        self.addCleanup(shutil.rmtree, top)
        self.outside = top / "outside"
        self.outside.mkdir()
        (self.outside / "secret.txt").write_bytes(b"outside\r\n")
        (top / "above.txt").write_bytes(b"above\r\n")
        self.root = top / "c"
        self.root.mkdir()
        (self.root / "NOTE.TXT").write_bytes(b"hello\r\n")
        (self.root / "OTHER.TXT").write_bytes(b"other\r\n")
        (self.root / "SUB").mkdir()
        (self.root / "SUB" / "INNER.DAT").write_bytes(b"12345")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
        self.env.update(HOSTPC_VIDEO="none", HOSTPC_AUDIO="none", HOSTPC_CLOCK="virtual",
                        HOSTPC_DRIVE_C=str(self.root), HOSTPC_CMOS=str(top / "cmos.bin"),
                        HOSTPC_STATE=str(top / "state.json"))
        self.env.pop("DIRCMD", None)

    def run_cmd(self, line, input=b"", env=None):
        r = subprocess.run([HOSTCMD, "/c", line], cwd=self.root, env=dict(self.env, **(env or {})),
                           input=input, capture_output=True, timeout=60)
        return r.stdout.decode("latin-1"), r.returncode

    def batch(self, name, lines):
        (self.root / name).write_bytes(("\r\n".join(lines) + "\r\n").encode())

    def names(self, path=None):
        return sorted(os.listdir(path or self.root))


class Commands(Drive):
    def test_commands_give_dos_output_and_error_levels(self):
        # (command, output, exit code of hostcmd /c: the error level)
        table = [
            ("ver", "\nHostPC DOS Version 5.00\n\n", 0),
            ("echo hello  world", "hello  world\n", 0),
            ("echo", "ECHO is on\n", 0),
            ("echo.", "\n", 0),
            ("rem nothing at all", "", 0),
            ("frobnicate", "Bad command or file name\n", 0),
            ("type NOSUCH.TXT", "File not found - NOSUCH.TXT\n", 0),
            ("type", "Required parameter missing\n", 0),
            ("cd NOSUCH", "Invalid directory\n", 0),
            ("x:", "Invalid drive specification\n", 0),
            ("md", "Required parameter missing\n", 0),
            ("md SUB", "Unable to create directory\n", 0),
            ("rd", "Required parameter missing\n", 0),
            ("rd SUB", "Invalid path, not directory, or directory not empty\n", 0),
            ("rd NOSUCH", "Invalid path, not directory, or directory not empty\n", 0),
            ("rd NOTE.TXT", "Invalid path, not directory, or directory not empty\n", 0),
            ("ren NOSUCH.TXT NEW.TXT", "Duplicate file name or file not found\n", 0),
            ("ren NOTE.TXT OTHER.TXT", "Duplicate file name or file not found\n", 0),
            ("ren NOTE.TXT", "Required parameter missing\n", 0),
            ("ren NOTE.TXT SUB\\X.TXT", "Invalid parameter\n", 0),
            ("del NOSUCH.*", "File not found\n", 0),
            ("del", "Required parameter missing\n", 0),
            ("del NOTE.TXT /Q", "Invalid switch - /Q\n", 0),
            ("copy", "Required parameter missing\n", 0),
            ("copy NOSUCH.TXT X.TXT", "File not found - NOSUCH.TXT\n        0 file(s) copied\n", 0),
            ("copy NOTE.TXT NOTE.TXT", "File cannot be copied onto itself\n        0 file(s) copied\n", 0),
            ("copy NOTE.TXT /Z", "Invalid switch - /Z\n", 0),
            ("dir NOSUCH.TXT", "\n Volume in drive C has no label\n Directory of C:\\\n\nFile not found\n", 0),
            ("dir /Z", "Invalid switch - /Z\n", 0),
            ("vol", "\n Volume in drive C has no label\n", 0),
            ("vol Q:", "Invalid drive specification\n", 0),
            ("dir |", "Syntax error\n", 0),
            ("echo hi >", "Syntax error\n", 0),
            ("type NOTE.TXT < NOSUCH.TXT", "File not found\n", 0),
            ("if", "Syntax error\n", 0),
            ("for %f in (a) echo", "Syntax error\n", 0),
            ("pause", "Press any key to continue . . .\n", 0),
            ("break", "BREAK is off\n", 0),
            ("verify", "VERIFY is off\n", 0),
            ("set =x", "Syntax error\n", 0),
            ("date 13-45-99", "Invalid date\nEnter new date (mm-dd-yy): ", 0),
            ("time 25:00", "Invalid time\nEnter new time: ", 0),
            # One parser for every command's names and switches.
            ("type NOTE.TXT OTHER.TXT", "Too many parameters - OTHER.TXT\n", 0),
            ("type NOTE.TXT /X", "Invalid switch - /X\n", 0),
            ("md X Y", "Too many parameters - Y\n", 0),
            ("md /X", "Invalid switch - /X\n", 0),
            ("rd SUB X", "Too many parameters - X\n", 0),
            ("cd SUB X", "Too many parameters - X\n", 0),
            ("vol C: D:", "Too many parameters - D:\n", 0),
            ("ren NOTE.TXT A.TXT B.TXT", "Too many parameters - B.TXT\n", 0),
            ("del NOTE.TXT OTHER.TXT", "Too many parameters - OTHER.TXT\n", 0),
            ("erase NOTE.TXT /P /Y", "Invalid switch - /Y\n", 0),
            ("copy NOTE.TXT A.TXT B.TXT", "Too many parameters - B.TXT\n", 0),
            ("dir NOTE.TXT OTHER.TXT", "Too many parameters - OTHER.TXT\n", 0),
            # /? shows a command's help and does nothing else.
            ("type /?", "Shows what a text file holds.\n\nTYPE [drive:][path]filename\n", 0),
            ("md NEW /?", "Makes a directory.\n\nMD [drive:]path\nMKDIR [drive:]path\n", 0),
            ("rem /?", "A remark in a batch file: nothing is done.\n\nREM [text]\n", 0),
            ("echo a/?", "a/?\n", 0),  # not a switch: the message
            # The error level is the last program's exit code (the archiver:
            # 13 for a file that is not there, 16 for bad parameters).
            ("pkzip -u A.ZIP NOSUCH.TXT > NUL", "", 13),
            ("pkzip > NUL", "", 16),
            ("pkzip -u A.ZIP NOSUCH.TXT | rem", "", 13),
        ]
        for line, want, level in table:
            with self.subTest(line):
                self.assertEqual(self.run_cmd(line), (want, level))
        # None of them changed the drive.
        self.assertEqual(self.names(), ["NOTE.TXT", "OTHER.TXT", "SUB"])

    def test_every_internal_command_has_help(self):
        names = ["BREAK", "CALL", "CD", "CHDIR", "CLS", "COPY", "DATE", "DEL", "ERASE", "DIR", "ECHO", "EXIT",
                 "FOR", "GOTO", "IF", "MD", "MKDIR", "MORE", "PATH", "PAUSE", "PROMPT", "RD", "RMDIR", "REM",
                 "REN", "RENAME", "SET", "SHIFT", "TIME", "TYPE", "VER", "VERIFY", "VOL"]
        for name in names:
            with self.subTest(name):
                out, level = self.run_cmd(name.lower() + " /?")
                self.assertEqual(level, 0)
                lines = out.splitlines()
                # What it does, a blank line, then its syntax under its name.
                self.assertTrue(lines[0] and lines.index("") > 0, out)
                self.assertTrue(any(l == name or l.startswith(name + " ") or l.startswith(name + "..")
                                    for l in lines[lines.index(""):]), out)
                self.assertNotIn("Invalid", out)
        self.assertEqual(self.names(), ["NOTE.TXT", "OTHER.TXT", "SUB"])

    def test_file_commands_change_the_drive(self):
        out, _ = self.run_cmd("copy NOTE.TXT COPY.TXT")
        self.assertEqual(out, "        1 file(s) copied\n")
        self.assertEqual((self.root / "COPY.TXT").read_bytes(), b"hello\r\n")
        self.assertEqual(os.stat(self.root / "COPY.TXT").st_mtime, os.stat(self.root / "NOTE.TXT").st_mtime)
        # Several sources with wildcards into a directory, each named.
        out, _ = self.run_cmd("copy *.TXT SUB")
        self.assertEqual(out, "COPY.TXT\nNOTE.TXT\nOTHER.TXT\n        3 file(s) copied\n")
        # Joined with +: text mode, up to each Ctrl-Z, one Ctrl-Z at the end.
        (self.root / "Z.TXT").write_bytes(b"zed\r\n\x1aGARBAGE")
        out, _ = self.run_cmd("copy NOTE.TXT+Z.TXT JOINED.TXT")
        self.assertEqual(out, "NOTE.TXT\nZ.TXT\n        1 file(s) copied\n")
        self.assertEqual((self.root / "JOINED.TXT").read_bytes(), b"hello\r\nzed\r\n\x1a")
        # A wildcard into one file is a merge even of one match: up to the
        # Ctrl-Z, and one Ctrl-Z at the end; /B before all keeps every byte.
        self.assertEqual(self.run_cmd("copy Z*.TXT ONE.TXT"), ("Z.TXT\n        1 file(s) copied\n", 0))
        self.assertEqual((self.root / "ONE.TXT").read_bytes(), b"zed\r\n\x1a")
        self.assertEqual(self.run_cmd("copy /B Z*.TXT ONEB.TXT"), ("Z.TXT\n        1 file(s) copied\n", 0))
        self.assertEqual((self.root / "ONEB.TXT").read_bytes(), b"zed\r\n\x1aGARBAGE")
        # So is a directory of one file.
        (self.root / "SUB1").mkdir()
        (self.root / "SUB1" / "ONLY.TXT").write_bytes(b"only\x1arest")
        self.assertEqual(self.run_cmd("copy SUB1 ONLY.TXT"), ("SUB1\\ONLY.TXT\n        1 file(s) copied\n", 0))
        self.assertEqual((self.root / "ONLY.TXT").read_bytes(), b"only\x1a")
        # /B keeps every byte; A+B with no destination appends to A.
        self.run_cmd("copy /B NOTE.TXT+Z.TXT BIN.TXT /B")
        self.assertEqual((self.root / "BIN.TXT").read_bytes(), b"hello\r\nzed\r\n\x1aGARBAGE")
        self.run_cmd("copy /B COPY.TXT+OTHER.TXT")
        self.assertEqual((self.root / "COPY.TXT").read_bytes(), b"hello\r\nother\r\n")
        # A wildcard destination renames as it copies.
        out, _ = self.run_cmd("copy SUB\\*.TXT *.BAK")
        self.assertEqual(out.splitlines()[-1], "        3 file(s) copied")
        self.assertTrue((self.root / "NOTE.BAK").exists())
        # COPY CON takes standard input up to Ctrl-Z.
        self.run_cmd("copy con TYPED.TXT", input=b"typed line\n\x1aignored")
        self.assertEqual((self.root / "TYPED.TXT").read_bytes(), b"typed line\n")

        self.assertEqual(self.run_cmd("ren *.BAK *.OLD"), ("", 0))
        self.assertEqual(sorted(n for n in self.names() if n.endswith(".OLD")),
                         ["COPY.OLD", "NOTE.OLD", "OTHER.OLD"])
        self.assertEqual(self.run_cmd("md NEWDIR\\"), ("", 0))  # a trailing backslash names it too
        self.assertTrue((self.root / "NEWDIR").is_dir())
        self.assertEqual(self.run_cmd("md \\NEWDIR\\DEEP"), ("", 0))
        self.assertEqual(self.run_cmd("rd NEWDIR")[0], "Invalid path, not directory, or directory not empty\n")
        self.assertEqual(self.run_cmd("rd NEWDIR\\DEEP"), ("", 0))
        self.assertEqual(self.run_cmd("rd NEWDIR"), ("", 0))
        self.assertFalse((self.root / "NEWDIR").exists())
        self.assertEqual(self.run_cmd("del *.OLD"), ("", 0))
        self.assertFalse(any(n.endswith(".OLD") for n in self.names()))

    def test_removing_the_current_directory_is_refused(self):
        subprocess.run([HOSTCMD, "/c", "cd SUB"], cwd=self.root, env=self.env, check=True)
        self.assertEqual(self.run_cmd("rd \\SUB")[0], "Invalid path, not directory, or directory not empty\n")
        (self.root / "SUB" / "INNER.DAT").unlink()
        self.assertEqual(self.run_cmd("rd \\SUB")[0], "Invalid path, not directory, or directory not empty\n")
        self.assertTrue((self.root / "SUB").is_dir())

    def test_del_of_every_file_asks_first(self):
        question = "All files in directory will be deleted! Are you sure (Y/N)?"
        out, _ = self.run_cmd("del *.*", input=b"n\n")
        self.assertEqual(out, question + "n\n")
        self.assertEqual(self.names(), ["NOTE.TXT", "OTHER.TXT", "SUB"])
        out, _ = self.run_cmd("del SUB", input=b"y\n")  # a directory stands for its files
        self.assertEqual(out, question + "y\n")
        self.assertEqual(self.names(self.root / "SUB"), [])
        os.chmod(self.root / "OTHER.TXT", 0o444)  # read-only: DOS keeps it
        out, _ = self.run_cmd("del .", input=b"Y\n")
        self.assertEqual(out, question + "Y\nAccess denied - .\\OTHER.TXT\n")
        self.assertEqual(self.names(), ["OTHER.TXT", "SUB"])

    def test_dir_and_its_switches(self):
        (self.root / "B.LOG").write_bytes(b"x" * 300)
        out, _ = self.run_cmd("dir")
        lines = out.splitlines()
        self.assertEqual(lines[:4], ["", " Volume in drive C has no label", " Directory of C:\\", ""])
        for line in lines[4:8]:
            self.assertRegex(line, r"^(NOTE     TXT         7|OTHER    TXT         7|SUB          <DIR>    "
                                   r"|B        LOG       300) \d\d-\d\d-\d\d  [ 1]\d:\d\d[ap]$")
        self.assertEqual(lines[8], "        4 file(s)        314 bytes")
        self.assertRegex(lines[9], r"^ {10,}\d+ bytes free$")
        self.assertEqual(len(lines[9]), 28 + len(" bytes free"))  # under the bytes above
        self.assertEqual(self.run_cmd("dir /b /o:n")[0], "B.LOG\nNOTE.TXT\nOTHER.TXT\nSUB\n")
        self.assertEqual(self.run_cmd("dir /b /o-s /a-d")[0], "B.LOG\nNOTE.TXT\nOTHER.TXT\n")
        self.assertEqual(self.run_cmd("dir /b /og-n")[0], "SUB\nOTHER.TXT\nNOTE.TXT\nB.LOG\n")
        self.assertEqual(self.run_cmd("dir /b /ad")[0], "SUB\n")
        self.assertEqual(self.run_cmd("dir *.txt /b/l/on")[0], "note.txt\nother.txt\n")
        self.assertEqual(self.run_cmd("dir note /b")[0], "NOTE.TXT\n")  # NOTE is NOTE.*
        out = self.run_cmd("dir /w /on")[0].splitlines()
        self.assertEqual(out[4], "B.LOG           NOTE.TXT        OTHER.TXT       [SUB]           ")
        self.assertEqual(out[5], "        4 file(s)        314 bytes")
        out = self.run_cmd("dir /s /b /on")[0]
        self.assertEqual(out, "C:\\B.LOG\nC:\\NOTE.TXT\nC:\\OTHER.TXT\nC:\\SUB\nC:\\SUB\\INNER.DAT\n")
        out = self.run_cmd("dir *.dat /s")[0].splitlines()
        self.assertIn(" Directory of C:\\SUB", out)
        self.assertIn("Total files listed:", out)
        self.assertEqual(out[out.index("Total files listed:") + 1], "        1 file(s)          5 bytes")
        self.assertEqual(self.run_cmd("dir /b sub")[0], "INNER.DAT\n")  # no . and .. when bare
        # DIRCMD gives switches first; /-B takes one back.
        self.assertEqual(self.run_cmd("dir note.txt", env={"DIRCMD": "/B"})[0], "NOTE.TXT\n")
        self.assertIn("Directory of", self.run_cmd("dir note.txt /-B", env={"DIRCMD": "/B"})[0])

    def test_dir_pauses_after_each_screenful(self):
        for i in range(30):
            (self.root / ("F%02d.TXT" % i)).write_bytes(b"")
        out, _ = self.run_cmd("dir /p /on", input=b"  ")
        lines = out.splitlines()
        pause = lines.index("Press any key to continue . . .")
        self.assertEqual(pause, 23)  # after 23 lines: four of the heading and 19 entries
        self.assertEqual(lines[pause + 1:pause + 3], ["", "(continuing C:\\)"])
        self.assertEqual(lines[pause + 3][:12], "F19      TXT")
        self.assertEqual(out.count("Press any key"), 1)

    def test_date_and_time_set_the_cmos_clock(self):
        self.assertEqual(self.run_cmd("date 2-29-2024"), ("", 0))
        out, _ = self.run_cmd("date", input=b"\n")
        self.assertEqual(out, "Current date is Thu 02-29-2024\nEnter new date (mm-dd-yy): ")
        self.run_cmd("date", input=b"2-30-2024\n12-25-99\n")
        self.assertTrue(self.run_cmd("date")[0].startswith("Current date is Sat 12-25-1999\n"))
        self.assertEqual(self.run_cmd("time 1:45p"), ("", 0))
        out, _ = self.run_cmd("time", input=b"\n")
        self.assertRegex(out, r"^Current time is  1:4[56]:\d\d\.00p\nEnter new time: $")
        # The prompt's $d and $t show the same clock.
        r = subprocess.run([HOSTCMD], cwd=self.root, env=dict(self.env, PROMPT="$d $t$g"), input=b"exit\n",
                           capture_output=True, timeout=60)
        self.assertRegex(r.stdout.decode(), r"^Sat 12-25-1999 13:4[56]:\d\d\.00>exit\n$")

    def test_prompt_with_its_codes(self):
        script = b"prompt [$n$g$q$$]\ncd sub\nprompt\necho off\necho quiet\necho on\nexit\n"
        r = subprocess.run([HOSTCMD], cwd=self.root, env=self.env, input=script, capture_output=True,
                           timeout=60)
        self.assertEqual(r.stdout.decode(), "C:\\>prompt [$n$g$q$$]\n[C>=$]cd sub\n[C>=$]prompt\n"
                                            "C:\\SUB>echo off\nquiet\nC:\\SUB>exit\n")


class CopyWholeOrNotAtAll(Drive):
    """COPY cut short (killed, the disk full) leaves the old file whole and
    makes no new name; nothing of its work is left beside it."""

    def writing_into_the_drive(self, pid):
        # The event: the process holds a file of the drive open for writing,
        # with bytes written to it.
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                info = pathlib.Path("/proc/%d/fdinfo/%s" % (pid, fd)).read_text()
            except OSError:
                continue
            fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
            if (target.startswith(str(self.root) + "/") and int(fields["flags"], 8) & 3 and
                    int(fields["pos"]) > 0):
                return True
        return False

    def test_a_copy_killed_midway_changes_nothing(self):
        (self.root / "OLD.TXT").write_bytes(b"the old text\r\n")
        for sig in (signal.SIGKILL, signal.SIGTERM):
            for dest in ("OLD.TXT", "NEW.TXT"):
                with self.subTest(signal=sig, destination=dest):
                    # COPY CON: the copy goes on as long as the test feeds it.
                    p = subprocess.Popen([HOSTCMD, "/c", "copy con " + dest], cwd=self.root, env=self.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
                    self.addCleanup(p.kill)
                    p.stdin.write(b"x" * 70000)
                    p.stdin.flush()
                    while not self.writing_into_the_drive(p.pid):
                        self.assertIsNone(p.poll())
                        time.sleep(0.01)
                    p.send_signal(sig)
                    p.wait(timeout=60)
                    p.stdin.close()
                    self.assertEqual((self.root / "OLD.TXT").read_bytes(), b"the old text\r\n")
                    self.assertEqual(self.names(), ["NOTE.TXT", "OLD.TXT", "OTHER.TXT", "SUB"])

    def test_a_full_disk_leaves_the_old_file_whole(self):
        import resource

        (self.root / "OLD.TXT").write_bytes(b"the old text\r\n\x1a")
        (self.root / "BIG.DAT").write_bytes(b"b" * 300000)

        def small_disk():  # no file may grow past 100000 bytes
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100000, 100000))

        full = "Insufficient disk space\n        0 file(s) copied\n"
        table = [
            ("copy BIG.DAT OLD.TXT", full),
            ("copy BIG.DAT NEW.TXT", full),
            ("copy NOTE.TXT+BIG.DAT NEW.TXT", "NOTE.TXT\nBIG.DAT\n" + full),
            ("copy OLD.TXT+BIG.DAT", "OLD.TXT\nBIG.DAT\n" + full),  # appended to OLD.TXT
            ("copy BIG.DAT SUB", full),
            ("copy NOTE.TXT OLD.TXT", "        1 file(s) copied\n"),  # what fits is copied
        ]
        for line, want in table:
            with self.subTest(line):
                r = subprocess.run([HOSTCMD, "/c", line], cwd=self.root, env=self.env, capture_output=True,
                                   timeout=60, preexec_fn=small_disk)
                self.assertEqual((r.stdout.decode(), r.returncode), (want, 0))
        self.assertEqual((self.root / "OLD.TXT").read_bytes(), b"hello\r\n")
        self.assertEqual(self.names(), ["BIG.DAT", "NOTE.TXT", "OLD.TXT", "OTHER.TXT", "SUB"])
        self.assertEqual(self.names(self.root / "SUB"), ["INNER.DAT"])

    def test_a_file_system_that_fills_up_leaves_the_old_file_whole(self):
        # A file system of 1 MiB of its own: a tmpfs mounted in a mount
        # namespace of the test's, where user namespaces allow one.
        if shutil.which("unshare") is None or subprocess.run(
                ["unshare", "-rm", "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(self.root)],
                capture_output=True).returncode != 0:
            self.skipTest("no mount namespace of its own can be made here")
        inner = r"""
import json, os, subprocess, sys
hostcmd, root, env = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", root], check=True)
open(os.path.join(root, "OLD.TXT"), "wb").write(b"the old text\r\n")
open(os.path.join(root, "BIG.DAT"), "wb").write(b"b" * 600000)
results = []
for line in ["copy BIG.DAT NEW.TXT", "copy BIG.DAT OLD.TXT", "copy /B OLD.TXT+BIG.DAT",
             "copy BIG.DAT+BIG.DAT /B NEW.TXT"]:
    r = subprocess.run([hostcmd, "/c", line], cwd=root, env=env, capture_output=True, timeout=60)
    results.append([line, r.stdout.decode(), r.returncode, sorted(os.listdir(root)),
                    open(os.path.join(root, "OLD.TXT"), "rb").read().decode()])
print(json.dumps(results))
"""
        r = subprocess.run(["unshare", "-rm", sys.executable, "-c", inner, HOSTCMD, str(self.root),
                            json.dumps(self.env)], capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        full = "Insufficient disk space\n        0 file(s) copied\n"
        for line, out, level, names, old in json.loads(r.stdout):
            with self.subTest(line):
                self.assertEqual(out[-len(full):], full)
                self.assertEqual((level, names, old), (0, ["BIG.DAT", "OLD.TXT"], "the old text\r\n"))

    def test_a_copy_replaces_what_a_link_names_and_keeps_the_mode(self):
        (self.root / "OLD.TXT").write_bytes(b"old\r\n")
        os.chmod(self.root / "OLD.TXT", 0o640)
        os.symlink("OLD.TXT", self.root / "ALIAS.TXT")
        self.assertEqual(self.run_cmd("copy NOTE.TXT ALIAS.TXT"), ("        1 file(s) copied\n", 0))
        self.assertTrue((self.root / "ALIAS.TXT").is_symlink())
        self.assertEqual((self.root / "OLD.TXT").read_bytes(), b"hello\r\n")
        self.assertEqual(os.stat(self.root / "OLD.TXT").st_mode & 0o777, 0o640)


class LineEditing(Drive):
    """The keys of DOS's line template and DOSKEY's history at the prompt,
    typed as scripted keys and as a terminal sends them."""

    @staticmethod
    def typed(text):
        return " ".join("Space" if c == " " else c for c in text)

    def test_template_and_history_keys(self):
        t = self.typed
        erase = lambda text: "\b \b" * len(text)
        # (keys after the first line, the output after its own)
        table = [
            ("F3 Enter", ">echo abc.def\nabc.def\n"),
            ("F1 F1 F1 F1 F1 x F3 Enter", ">echo xbc.def\nxbc.def\n"),  # x over a, the rest after it
            ("Right Right Right Right Right Enter", ">echo \nECHO is on\n"),
            ("F2 . Enter", ">echo abc\nabc\n"),  # up to the next '.'
            ("F2 q Enter", ">\n"),  # no q: nothing
            ("F1 F1 F1 F1 F1 F4 . F3 Enter", ">echo .def\n.def\n"),  # skip to '.'
            ("F1 F1 F1 F1 F1 Del Del F3 Enter", ">echo c.def\nc.def\n"),
            ("F1 F1 F1 F1 F1 Ins x y Ins F3 Enter", ">echo xyabc.def\nxyabc.def\n"),
            ("F3 Backspace Backspace Backspace Backspace F3 Enter",
             ">echo abc.def" + "\b \b" * 4 + ".def\nabc.def\n"),
            ("F3 Left F3 Enter", ">echo abc.def\b \bf\nabc.def\n"),
            ("e c h o Space z Esc F3 Enter", ">echo z\\\necho abc.def\nabc.def\n"),  # Esc: the same template
            (t("echo q") + " F5 F3 r Enter", ">echo q@\necho qr\nqr\n"),  # F5: the line is the template
            (t("echo two") + " Enter Up Up Enter",
             ">echo two\ntwo\n>echo two" + erase("echo two") + "echo abc.def\nabc.def\n"),
            (t("echo two") + " Enter Up Up Down Enter",
             ">echo two\ntwo\n>echo two" + erase("echo two") + "echo abc.def" + erase("echo abc.def") +
             "echo two\ntwo\n"),
            ("Up Down Enter", ">echo abc.def" + erase("echo abc.def") + "\n"),  # past the last: empty
            # A Tab is kept and shown to the next tab stop; other control characters are
            # kept and shown as ^X, and Backspace takes back all that a character showed.
            (t("echo a") + " Tab b Enter", ">echo a b\na\tb\n"),  # from column 7 to 8
            (t("echo ab") + " Tab Tab Backspace c Enter", ">echo ab" + " " * 16 + "\b \b" * 8 + "c\nab\tc\n"),
            (t("echo a") + " Ctrl+A Ctrl+G b Enter", ">echo a^A^Gb\na\x01\x07b\n"),
            (t("echo a") + " Ctrl+A Backspace b Enter", ">echo a^A\b \b\b \bb\nab\n"),
            (t("dir /b sub") + " Enter F7 Enter",
             ">dir /b sub\nINNER.DAT\n>\n1: echo abc.def\n2: dir /b sub\n>\n"),
        ]
        # The session's lines as DOSKEY keeps them: 512 bytes, the oldest let go.
        lines = ["echo line %03d" % i for i in range(40)]  # 13 characters each, and the line's end
        table.append((" Enter ".join(t(l) for l in lines) + " Enter F7 Enter",
                      "".join(">%s\n%s\n" % (l, l[5:]) for l in lines) + ">\n" +
                      "".join("%d: %s\n" % (i + 1, l) for i, l in enumerate(lines[40 - 512 // 14:])) + ">\n"))
        for keys, want in table:
            with self.subTest(keys):
                r = subprocess.run([HOSTCMD], cwd=self.root, capture_output=True, timeout=60,
                                   env=dict(self.env, PROMPT="$g",
                                            HOSTPC_KEYS=t("echo abc.def") + " Enter " + keys),
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.stdout.decode(), ">echo abc.def\nabc.def\n" + want + ">")
                self.assertEqual(r.returncode, 0)

    def test_keys_as_a_terminal_sends_them(self):
        import pty

        env = dict(self.env, HOSTPC_VIDEO="terminal", PROMPT="$p$g")
        env.pop("HOSTPC_CLOCK")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(self.root)
            os.execve(HOSTCMD, [HOSTCMD], env)
        self.addCleanup(os.close, fd)
        f1, f3, up = b"\x1bOP", b"\x1bOR", b"\x1b[A"
        # Each line is typed once the prompt is there, each key whole.
        for keys in [b"echo a>>LOG.TXT\r", f3 + b"\r", f1 * 5 + b"b" + f3 + b"\r", up + up + b"\r", b"exit\r"]:
            out = b""
            while b"C:\\>" not in out:
                out += os.read(fd, 4096)
            os.write(fd, keys)
        while True:
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertEqual((self.root / "LOG.TXT").read_bytes(), b"a\na\nb\na\n")


class Redirection(Drive):
    def test_programs_of_the_suite_in_and_out(self):
        self.assertEqual(self.run_cmd("numhex 255 > OUT.TXT"), ("", 0))
        self.assertIn(b"The value is : ff", (self.root / "OUT.TXT").read_bytes())
        # A program's input from a file and from a pipe.
        (self.root / "IN.TXT").write_bytes(b"4096\r\n")
        self.assertIn("The value is : 1000", self.run_cmd("numhex < IN.TXT")[0])
        self.assertIn("The value is : 2a", self.run_cmd("echo 42| numhex")[0])
        # Through a pipe into an internal command, then appended to a file.
        self.run_cmd("numhex 16 | more >> OUT.TXT")
        text = (self.root / "OUT.TXT").read_bytes()
        self.assertIn(b"The value is : ff", text)
        self.assertIn(b"The value is : 10", text)
        self.assertEqual(self.names(), ["IN.TXT", "NOTE.TXT", "OTHER.TXT", "OUT.TXT", "SUB"])  # no pipe files

    def test_internal_commands_and_devices(self):
        self.run_cmd("echo one > LOG.TXT")
        self.run_cmd("echo two>>LOG.TXT")
        self.assertEqual((self.root / "LOG.TXT").read_bytes(), b"one \ntwo\n")
        (self.root / "Z.TXT").write_bytes(b"text\r\n\x1a")
        self.run_cmd("echo more >> Z.TXT")  # appended in place of the Ctrl-Z
        self.assertEqual((self.root / "Z.TXT").read_bytes(), b"text\r\nmore \n")
        self.assertEqual(self.run_cmd("dir > NUL"), ("", 0))
        self.assertEqual(self.run_cmd("type NOTE.TXT > CON"), ("hello\r\n", 0))
        self.assertEqual(self.run_cmd("type NOTE.TXT > PRN"), ("", 0))
        self.assertEqual(self.run_cmd("copy NOTE.TXT CON")[0], "hello\r\n        1 file(s) copied\n")
        # MORE reads text: its lines reach a redirected output with the host's line ends.
        self.assertEqual(self.run_cmd("type NOTE.TXT | more | more"), ("hello\n", 0))
        self.assertEqual(self.run_cmd("dir /b | more > LIST.TXT"), ("", 0))
        # The commands of a pipe run one after the other: LIST.TXT is made after DIR ran.
        self.assertEqual((self.root / "LIST.TXT").read_bytes(), b"LOG.TXT\nNOTE.TXT\nOTHER.TXT\nSUB\nZ.TXT\n")
        # The printer's and the serial port's other names: what is sent there is dropped.
        for command in ("type NOTE.TXT > AUX", "echo x > LPT2.TXT", "echo x >> COM1", "dir > SUB\\COM4"):
            self.assertEqual(self.run_cmd(command), ("", 0), command)
        self.assertEqual(self.run_cmd("copy NOTE.TXT COM2")[0], "        1 file(s) copied\n")
        self.assertEqual(self.names(), ["LIST.TXT", "LOG.TXT", "NOTE.TXT", "OTHER.TXT", "SUB", "Z.TXT"])
        self.assertEqual(sorted(p.name for p in (self.root / "SUB").iterdir()), ["INNER.DAT"])

    def test_a_script_read_from_standard_input_survives_redirected_input(self):
        (self.root / "IN.TXT").write_bytes(b"7\r\n")
        script = b"numhex < IN.TXT\necho still here\nexit\n"
        r = subprocess.run([HOSTCMD], cwd=self.root, env=self.env, input=script, capture_output=True,
                           timeout=60)
        self.assertIn("The value is : 7", r.stdout.decode())
        self.assertIn("still here\n", r.stdout.decode())


class Batch(Drive):
    def test_every_construct(self):
        self.batch("MAIN.BAT", [
            "@echo off",
            "rem parameters, shifted past the ninth",
            "echo %0 %1 %9",
            "shift",
            "shift",
            "echo %0 %1 %9",
            "set GREETING=hi there",
            "echo [%GREETING%] [%UNSET%] 100%%",
            "if \"%1\"==\"c\" echo one is c",
            "if not \"%1\"==\"x\" echo one is not x",
            "if exist *.txt echo text files",
            "if not exist NONE.* echo no NONE",
            "if exist SUB\\NUL echo SUB is a directory",
            "for %%f in (*.TXT SUB\\*.DAT plain) do echo for %%f",
            "call INNER.BAT deep",
            "echo back in %0",
            "pkzip -u A.ZIP NOSUCH.TXT > NUL",
            "if errorlevel 13 echo level 13 or more",
            "if not errorlevel 14 echo below 14",
            "goto skip",
            "echo not shown",
            ":skip",
            "echo after the label",
            "goto missing",
            "echo never",
        ])
        self.batch("INNER.BAT", ["@echo inner %1", "@call DEEPEST", "@echo inner again"])
        self.batch("DEEPEST.BAT", ["@echo innermost"])
        out, level = self.run_cmd("main a b c d e f g h i j k")
        self.assertEqual(out.splitlines(), [
            "main a i",
            "b c k",
            "[hi there] [] 100%",
            "one is c",
            "one is not x",
            "text files",
            "no NONE",
            "SUB is a directory",
            "for NOTE.TXT",
            "for OTHER.TXT",
            "for SUB\\INNER.DAT",
            "for plain",
            "inner deep",
            "innermost",
            "inner again",
            "back in b",
            "level 13 or more",
            "below 14",
            "after the label",
            "Label not found",
        ])
        self.assertEqual(level, 13)

    def test_the_environment_is_bounded_as_on_dos(self):
        # X doubles 20 times from one character: 2, 4, ... 16384; the
        # fifteenth would pass 32 KB and each from there finds no room, and
        # the batch file goes on.
        self.batch("GROW.BAT", ["@echo off", "set X=a"] + ["set X=%X%%X%"] * 20 +
                   ["set > ENV.TXT", "echo done"])
        out, level = self.run_cmd("grow")
        self.assertEqual((out, level), ("Out of environment space\n" * 6 + "done\n", 0))
        settings = (self.root / "ENV.TXT").read_bytes().split(b"\n")
        self.assertIn(b"X=" + b"a" * 16384, settings)
        self.assertLessEqual(sum(len(s) + 1 for s in settings if s) + 1, 32768)
        # What makes it no larger is taken: X shrinks, and room is there again.
        self.batch("SHRINK.BAT", ["@echo off", "set X=a"] + ["set X=%X%%X%"] * 15 +
                   ["set X=b", "set Y=%X%", "echo %X%%Y%"])
        self.assertEqual(self.run_cmd("shrink"), ("Out of environment space\nbb\n", 0))

    def test_dos5_cases_that_take_more_than_a_line(self):
        # (the lines of a batch file, its output, the error level)
        table = [
            # SET takes everything before '=' as the name, blanks and all.
            (["@set X = y", "@echo [%X%] [%X %]"], "[] [ y]\n", 0),
            (["@set X = y", "@set X =", "@echo [%X %]"], "[]\n", 0),
            (["@set  Y=a b ", "@echo [%Y%]"], "[a b ]\n", 0),
        ]
        for lines, want, level in table:
            with self.subTest(lines):
                self.batch("CASE.BAT", lines)
                self.assertEqual(self.run_cmd("case"), (want, level))

    def test_a_batch_file_is_read_a_line_at_a_time(self):
        # A line the batch file adds to itself is run.
        self.batch("SELF.BAT", ["@echo off", "echo @echo added line>> SELF.BAT", "echo first"])
        self.assertEqual(self.run_cmd("self"), ("first\nadded line\n", 0))
        # A file copied over it runs on from the same place in the new one.
        first = b"@copy B.TXT SWAP.BAT > NUL\r\n"
        (self.root / "SWAP.BAT").write_bytes(first + b"@echo never\r\n")
        (self.root / "B.TXT").write_bytes(b"@rem " + b"x" * (len(first) - 7) + b"\r\n@echo replaced\r\n")
        self.assertEqual(self.run_cmd("swap"), ("replaced\n", 0))
        # GOTO reads the file as it is now; a CD does not lose it.
        self.batch("LATE.BAT", ["@echo off", "echo :later>> LATE.BAT", "echo echo found>> LATE.BAT",
                                "echo cd \\>> LATE.BAT", "cd SUB", "goto later"])
        self.assertEqual(self.run_cmd("late"), ("found\n", 0))
        # A batch file removed while it runs is missing at its next line.
        self.batch("GONE.BAT", ["@del GONE.BAT", "@echo never"])
        self.assertEqual(self.run_cmd("gone"), ("Batch file missing\n", 0))
        # A line longer than DOS keeps is cut at 127 characters.
        self.batch("LONG.BAT", ["@echo " + "y" * 200, "@echo next"])
        self.assertEqual(self.run_cmd("long"), ("y" * 121 + "\nnext\n", 0))

    def test_a_program_started_from_a_script_reads_its_next_lines(self):
        # The interpreter reads standard input a line at a time and never
        # ahead: NUMHEX, started from the script, reads the number after it.
        r = subprocess.run([HOSTCMD], cwd=self.root, env=self.env, input=b"numhex\n42\n", capture_output=True,
                           timeout=60)
        out = r.stdout.decode()
        self.assertIn("The value is : 2a", out)
        self.assertNotIn("Bad command or file name", out)
        # COPY CON takes the script's lines up to the Ctrl-Z, and no more.
        r = subprocess.run([HOSTCMD], cwd=self.root, env=self.env, capture_output=True, timeout=60,
                           input=b"copy con TYPED.TXT\r\ntyped\r\n\x1a\r\necho after\r\n")
        self.assertEqual((self.root / "TYPED.TXT").read_bytes(), b"typed\n")
        self.assertTrue(r.stdout.decode().endswith("C:\\>echo after\nafter\nC:\\>"), r.stdout)

    def test_echo_on_shows_each_line_with_the_prompt(self):
        self.batch("SHOW.BAT", ["echo first", "@echo hidden", ":label", "echo off", "echo last"])
        out, _ = self.run_cmd("SHOW.BAT")
        self.assertEqual(out, "\nC:\\>echo first\nfirst\nhidden\n\nC:\\>echo off\nlast\n")

    def test_a_batch_file_run_without_call_does_not_come_back(self):
        self.batch("FIRST.BAT", ["@echo first", "@second", "@echo not reached"])
        self.batch("SECOND.BAT", ["@echo second"])
        self.assertEqual(self.run_cmd("first")[0], "first\nsecond\n")

    def test_batch_files_along_path_and_in_the_order_of_dos(self):
        (self.root / "SUB" / "TOOL.BAT").write_bytes(b"@echo tool from SUB %1\r\n")
        self.assertEqual(self.run_cmd("tool x", env={"PATH": "C:\\SUB"})[0], "tool from SUB x\n")
        self.assertEqual(self.run_cmd("tool x", env={"PATH": ""})[0], "Bad command or file name\n")

    def test_ctrl_c_asks_to_end_the_batch_job(self):
        self.batch("LONG.BAT", ["@echo one", "@echo two"])
        out, _ = self.run_cmd("long", env={"HOSTPC_KEYS": "Ctrl+C n"})
        self.assertEqual(out, "Terminate batch job (Y/N)? n\none\ntwo\n")
        self.batch("OUTER.BAT", ["@call LONG", "@echo outer goes on"])
        out, _ = self.run_cmd("outer", env={"HOSTPC_KEYS": "Ctrl+C y"})
        self.assertEqual(out, "Terminate batch job (Y/N)? y\n")
        # Ctrl-C at PAUSE asks too, before the next line.
        self.batch("WAIT.BAT", ["@pause", "@echo after"])
        out, _ = self.run_cmd("wait", env={"HOSTPC_KEYS": "500ms Ctrl+C Y"})
        self.assertEqual(out, "Press any key to continue . . .^C\nTerminate batch job (Y/N)? Y\n")

    def test_ctrl_c_ends_a_batch_loop_when_no_answer_can_come(self):
        # Standard input is at its end: the question gets no answer, and the
        # job ends instead of looping on.
        self.batch("LOOP.BAT", ["@echo x > STARTED.TXT", ":loop", "@goto loop"])
        out, level = self.run_cmd("loop", env={"HOSTPC_KEYS": "Ctrl+C"})
        self.assertEqual((out, level), ("Terminate batch job (Y/N)? \n", 0))
        # The terminal's interrupt, sent once the loop runs.
        p = subprocess.Popen([HOSTCMD, "/c", "loop"], cwd=self.root, env=self.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE)
        self.addCleanup(p.kill)
        while not (self.root / "STARTED.TXT").exists():
            self.assertIsNone(p.poll())
            time.sleep(0.01)
        p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=60)
        self.assertEqual((out, p.returncode), (b"Terminate batch job (Y/N)? \n", 0))


    def test_programs_that_start_themselves_end_when_memory_would_be_full(self):
        # Each program started by a program stays loaded under it, as on DOS:
        # past what the machine holds the start fails for want of memory and
        # the chain ends on its own.
        nested = 64  # the most programs loaded at once (docs/processes.md)
        test_bin = os.environ.get("SUITE_TEST_BIN", os.path.join(BIN, "../tests/bin"))
        cases = [
            # what S.BAT starts, the programs per level, what the last one says
            ("hostcmd /c S.BAT", 1, "Insufficient memory\n"),
            ("shell_test run hostcmd /c S.BAT", 2, ""),  # the test program fails quietly
        ]
        env = dict(self.env, HOSTPC_HOST_PROGRAMS="1", PATH=test_bin)
        for line, per_level, said in cases:
            with self.subTest(line=line):
                self.batch("S.BAT", ["@echo off", "echo LEVEL", line])
                p = subprocess.Popen([HOSTCMD, "/c", "S.BAT"], cwd=self.root, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     start_new_session=True)
                try:
                    out, _ = p.communicate(timeout=300)
                finally:
                    if p.poll() is None:
                        os.killpg(p.pid, signal.SIGKILL)
                        p.wait()
                self.assertEqual(out.decode("latin-1"), "LEVEL\n" * (nested // per_level) + said)
                self.assertEqual(p.returncode, 0)


class Confinement(Drive):
    """Names with shell characters, .. and links out of the drive run
    nothing and reach nothing outside."""

    def setUp(self):
        super().setUp()
        os.symlink(self.outside, self.root / "LINK")
        os.symlink(self.outside / "secret.txt", self.root / "SECRET.TXT")

    def test_nothing_outside_is_read_or_changed(self):
        outside_before = sorted(os.listdir(self.outside))
        table = [
            ("echo a;b & c", "a;b & c\n"),
            ("echo \"a|b\" > \"x|y\"", "File creation error\n"),
            ("type \"x|frobnicate\"", "File not found - \"x|frobnicate\"\n"),
            ("frob;touch PWNED", "Bad command or file name\n"),
            ("$(touch PWNED)", "Bad command or file name\n"),
            ("`touch PWNED`", "Bad command or file name\n"),
            ("type ..\\above.txt", "File not found - ..\\above.txt\n"),
            ("type /etc/passwd", "Invalid switch - /ETC\n"),  # '/' starts a switch
            ("more < /etc/passwd", "File not found\n"),
            ("echo x > %s/PLANTED.TXT" % self.root.parent, "File creation error\n"),
            ("type \\..\\above.txt", "File not found - \\..\\above.txt\n"),
            ("copy ..\\above.txt IN.TXT", "File not found - ..\\above.txt\n        0 file(s) copied\n"),
            ("md ..\\ESCAPE", "Unable to create directory\n"),
            ("cd ..", "Invalid directory\n"),
            ("type LINK\\secret.txt", "File not found - LINK\\secret.txt\n"),
            ("type SECRET.TXT", "File not found - SECRET.TXT\n"),
            ("copy SECRET.TXT GOT.TXT", "File not found - SECRET.TXT\n        0 file(s) copied\n"),
            ("copy NOTE.TXT LINK\\PLANTED.TXT", "File creation error\n        0 file(s) copied\n"),
            ("echo x > LINK\\PLANTED.TXT", "File creation error\n"),
            ("echo x >> SECRET.TXT", "File creation error\n"),
            ("ren LINK\\secret.txt S.TXT", "Duplicate file name or file not found\n"),
            ("md LINK\\NEW", "Unable to create directory\n"),
            ("rd LINK", "Invalid path, not directory, or directory not empty\n"),
            ("cd LINK", "Invalid directory\n"),
            ("dir LINK\\*.* /b", "File not found\n"),
            ("type NOTE.TXT < LINK\\secret.txt", "File not found\n"),
        ]
        for line, want in table:
            with self.subTest(line):
                self.assertEqual(self.run_cmd(line)[0], want)
        self.assertEqual(self.run_cmd("del LINK\\*.*", input=b"y\n")[0],
                         "All files in directory will be deleted! Are you sure (Y/N)?y\nFile not found\n")
        self.batch("LOOP.BAT", ["@for %%f in (LINK\\*.*) do echo %%f", "@if exist LINK\\secret.txt echo seen"])
        self.assertEqual(self.run_cmd("loop")[0], "")
        self.assertEqual(sorted(os.listdir(self.outside)), outside_before)
        self.assertEqual((self.outside / "secret.txt").read_bytes(), b"outside\r\n")
        self.assertFalse((self.root.parent / "ESCAPE").exists())
        self.assertFalse((self.root.parent / "PLANTED.TXT").exists())
        self.assertEqual(self.names(), ["LINK", "LOOP.BAT", "NOTE.TXT", "OTHER.TXT", "SECRET.TXT", "SUB"])

    def test_host_programs_outside_the_drives_do_not_run_by_name(self):
        planted = self.outside / "planted"
        host_path = {"PATH": "/usr/bin:/bin"}  # where sh, cat and touch are
        for line in ["SH -c touch${IFS}%s" % planted, "sh -c 'touch %s'" % planted,
                     "CAT /etc/hostname", "cat secret.txt", "touch %s" % planted]:
            for where in ["", "SUB\\"]:
                with self.subTest(line=line, where=where):
                    self.batch("RUN.BAT", ["@" + line])
                    self.assertEqual(self.run_cmd(where + line, env=host_path),
                                     ("Bad command or file name\n", 0))
                    self.assertEqual(self.run_cmd("RUN", env=host_path)[0], "Bad command or file name\n")
                    self.assertFalse(planted.exists())
        # The suite's own programs are found all the same, and with
        # HOSTPC_HOST_PROGRAMS=1 the host's as well.
        self.assertIn("Usage: pkzip", self.run_cmd("PKZIP", env=host_path)[0])
        out, _ = self.run_cmd("sh -c echo${IFS}from${IFS}the${IFS}host",
                              env=dict(host_path, HOSTPC_HOST_PROGRAMS="1"))
        self.assertEqual(out, "from the host\n")


class FilesDosKeeps(Drive):
    """A read-only file (to DOS or to the host) and anything that is no
    regular file or directory: "Access denied", and nothing changes."""

    def test_read_only_files_are_kept(self):
        (self.root / "N.TXT").write_bytes(b"new\r\n")
        kinds = [("the DOS attribute", lambda p: os.setxattr(p, "user.DOSATTRIB", b"0x21")),
                 ("the attribute byte", lambda p: os.setxattr(p, "user.DOSATTRIB", b"\x21")),  # setfattr -v 0x21
                 ("the host mode", lambda p: os.chmod(p, 0o444))]
        table = [
            ("copy N.TXT RO.TXT", "Access denied\n        0 file(s) copied\n"),
            ("copy N.TXT+NOTE.TXT RO.TXT", "N.TXT\nAccess denied\n        0 file(s) copied\n"),
            ("copy RO.TXT+N.TXT", "RO.TXT\nN.TXT\nAccess denied\n        0 file(s) copied\n"),
            ("echo x > RO.TXT", "Access denied\n"),
            ("echo x >> RO.TXT", "Access denied\n"),
            ("del RO.TXT", "Access denied - RO.TXT\n"),
            ("ren RO.TXT R2.TXT", "Duplicate file name or file not found\n"),
            ("ren N.TXT RO.TXT", "Duplicate file name or file not found\n"),
        ]
        for how, make in kinds:
            for line, want in table:
                with self.subTest(how=how, line=line):
                    ro = self.root / "RO.TXT"
                    if ro.exists():
                        os.chmod(ro, 0o644)
                        ro.unlink()
                    ro.write_bytes(b"keep\r\n")
                    make(ro)
                    self.assertEqual(self.run_cmd(line)[0], want)
                    self.assertEqual(ro.read_bytes(), b"keep\r\n")
                    self.assertEqual(self.names(), ["N.TXT", "NOTE.TXT", "OTHER.TXT", "RO.TXT", "SUB"])
        # Read as ever, and copied from.
        self.assertEqual(self.run_cmd("type RO.TXT")[0], "keep\r\n")
        self.assertEqual(self.run_cmd("copy RO.TXT COPY.TXT")[0], "        1 file(s) copied\n")

    def test_fifos_sockets_and_devices_are_access_denied(self):
        os.mkfifo(self.root / "FIFO.TXT")
        specials = ["FIFO.TXT"]
        try:
            os.mknod(self.root / "ZERO.DEV", 0o666 | stat.S_IFCHR, os.makedev(1, 5))  # /dev/zero's numbers
            specials.append("ZERO.DEV")
        except PermissionError:
            pass
        sock = socket.socket(socket.AF_UNIX)
        self.addCleanup(sock.close)
        sock.bind(str(self.root / "SOCK.TXT"))
        specials.append("SOCK.TXT")
        before = self.names()
        for name in specials:
            table = [
                ("type %s" % name, "Access denied - %s\n" % name),
                ("copy %s B.TXT" % name, "Access denied - %s\n        0 file(s) copied\n" % name),
                ("copy NOTE.TXT %s" % name, "Access denied\n        0 file(s) copied\n"),
                ("echo x > %s" % name, "Access denied\n"),
                ("echo x >> %s" % name, "Access denied\n"),
                ("more < %s" % name, "Access denied\n"),
            ]
            for line, want in table:
                with self.subTest(line):
                    self.assertEqual(self.run_cmd(line)[0], want)
                    self.assertEqual(self.names(), before)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.root / "FIFO.TXT").st_mode))
        # The DOS devices keep their meaning.
        self.assertEqual(self.run_cmd("echo x > NUL")[0], "")
        self.assertEqual(self.run_cmd("copy NOTE.TXT NUL")[0], "        1 file(s) copied\n")
        self.assertEqual(self.run_cmd("copy NOTE.TXT CON")[0], "hello\r\n        1 file(s) copied\n")
        self.assertEqual(self.names(), before)


if __name__ == "__main__":
    unittest.main()
