"""The archiver stand-in against Info-ZIP's zip -k -u on the same archives and files."""
import os
import pathlib
import resource
import shutil
import signal
import socket
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile
import zlib

BIN = os.environ.get("SUITE_BIN", "")
PKZIP = os.path.join(BIN, "pkzip")


def env():
    e = dict(os.environ)
    e["HOSTPC_VIDEO"] = "none"
    e.pop("HOSTPC_STATE", None)
    return e


def preload_env(mark, number=None):
    """The environment of a pkzip that gets a signal (SIGTERM, or number)
    the moment it opens a file whose path holds mark."""
    e = env()
    e["LD_PRELOAD"] = os.path.join(os.environ.get("SUITE_TEST_BIN", ""), "libsignal_on_open.so")
    e["SIGNAL_ON_OPEN"] = mark
    if number is not None:
        e["SIGNAL_ON_OPEN_NUMBER"] = str(int(number))
    e["ASAN_OPTIONS"] = "verify_asan_link_order=0"  # the sanitizer's runtime need not be first
    return e


def no_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def dos_entries(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: (i.date_time, z.read(i.filename)) for i in z.infolist()}


@unittest.skipUnless(shutil.which("zip"), "Info-ZIP zip is not installed")
class PkzipAgainstZip(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkzip-e2e-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *p):
        return os.path.join(self.dir, *p)

    def write(self, name, data, mtime):
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.utime(self.path(name), (mtime, mtime))

    def pkzip(self, *args):
        return subprocess.run([PKZIP, *args], cwd=self.dir, env=env(), capture_output=True, text=True, timeout=60)

    def test_same_result_as_zip_k_u(self):
        base = time.mktime((2020, 5, 17, 10, 30, 21, 0, 0, -1))
        self.write("KEEP.TXT", b"unchanged\r\n", base)
        self.write("OLD.TXT", b"old bytes", base)
        self.write("SAME.TXT", b"same", base)
        # The archive: three entries made by zip -k at the base time.
        subprocess.run(["zip", "-q", "-k", "ours.zip", "KEEP.TXT", "OLD.TXT", "SAME.TXT"], cwd=self.dir, check=True)
        shutil.copy(self.path("ours.zip"), self.path("theirs.zip"))
        # A newer OLD.TXT, SAME.TXT touched at 22 s where it was 21 s -- the
        # same DOS time once rounded up to 22 s -- and a new file.
        self.write("OLD.TXT", b"new bytes", base + 4)
        self.write("SAME.TXT", b"same", base + 1)
        self.write("ADDED.EXE", b"\x00\x01binary" * 100, base + 10)

        r = self.pkzip("-u", "ours.zip", "OLD.TXT", "SAME.TXT", "ADDED.EXE")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        subprocess.run(["zip", "-q", "-k", "-u", "theirs.zip", "OLD.TXT", "SAME.TXT", "ADDED.EXE"], cwd=self.dir,
                       check=True)
        ours, theirs = dos_entries(self.path("ours.zip")), dos_entries(self.path("theirs.zip"))
        self.assertEqual(ours, theirs)
        self.assertEqual(ours["OLD.TXT"][1], b"new bytes")
        self.assertIn("ADDED.EXE", ours)
        self.assertEqual(r.stdout, "  Updating: OLD.TXT\n  Adding: ADDED.EXE\n")
        with zipfile.ZipFile(self.path("ours.zip")) as z:
            self.assertIsNone(z.testzip())

        # Run again: nothing is newer, nothing is done, the archive is untouched.
        before = pathlib.Path(self.path("ours.zip")).read_bytes()
        r = self.pkzip("-u", "ours.zip", "OLD.TXT", "SAME.TXT", "ADDED.EXE")
        self.assertEqual(r.returncode, 12, r.stdout)
        self.assertEqual(pathlib.Path(self.path("ours.zip")).read_bytes(), before)

    def test_case_insensitive_entries_and_upper_case_names(self):
        self.write("note.txt", b"v1", time.time() - 100)
        subprocess.run(["zip", "-q", "mixed.zip", "note.txt"], cwd=self.dir, check=True)  # entry in lower case
        self.write("note.txt", b"v2", time.time())
        r = self.pkzip("-u", "mixed.zip", "note.txt")
        self.assertEqual(r.returncode, 0, r.stdout)
        with zipfile.ZipFile(self.path("mixed.zip")) as z:
            self.assertEqual(z.namelist(), ["NOTE.TXT"])  # replaced, not duplicated
            self.assertEqual(z.read("NOTE.TXT"), b"v2")

    def test_exit_levels_and_nothing_half_written(self):
        self.write("F.TXT", b"data", time.time())
        with open(self.path("BAD.ZIP"), "wb") as f:
            f.write(b"this is not a zip archive at all")
        os.mkdir(self.path("DIR.ZIP"))
        cases = [
            (["-u", "BAD.ZIP", "F.TXT"], 3, "not a ZIP file"),
            (["-u", "DIR.ZIP", "F.TXT"], 18, "cannot open"),
            (["-u", "NEW.ZIP", "MISSING.TXT"], 13, "file not found"),
            (["-u"], 16, "Usage"),
            (["-q", "X.ZIP", "F.TXT"], 16, "Usage"),
        ]
        for args, level, text in cases:
            with self.subTest(args=args):
                r = self.pkzip(*args)
                self.assertEqual(r.returncode, level, r.stdout)
                self.assertIn(text, r.stdout)
        self.assertEqual(pathlib.Path(self.path("BAD.ZIP")).read_bytes(), b"this is not a zip archive at all")
        self.assertFalse(os.path.exists(self.path("NEW.ZIP")))
        # A new archive is made when the named one does not exist; ".ZIP" is implied.
        r = self.pkzip("-u", "MADE", "F.TXT")
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(dos_entries(self.path("MADE.ZIP"))["F.TXT"][1], b"data")
        self.assertEqual(sorted(os.listdir(self.dir)), ["BAD.ZIP", "DIR.ZIP", "F.TXT", "MADE.ZIP"])

    def test_only_a_regular_file_is_added_and_nothing_waits(self):
        # A FIFO, a socket or a device node given as the file to add is a
        # file that cannot be opened (as DOS opens none of them), never
        # waited on or read; a link that leads out of the drive is no file
        # there at all. Drive D: is the host's /dev, so D:ZERO is a device
        # inside a drive.
        self.write("S.TXT", b"seed", time.time() - 100)
        self.write("F.TXT", b"fine", time.time())
        subprocess.run(["zip", "-q", "A.ZIP", "S.TXT"], cwd=self.dir, check=True)
        before = pathlib.Path(self.path("A.ZIP")).read_bytes()
        os.mkfifo(self.path("FIFO.TXT"))
        os.symlink("FIFO.TXT", self.path("LFIFO.TXT"))
        os.symlink("/dev/zero", self.path("ZERO.LNK"))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(sock.close)
        sock.bind(self.path("SOCK.TXT"))
        cases = [
            (["FIFO.TXT"], 18, "pkzip: cannot open FIFO.TXT"),
            (["LFIFO.TXT"], 18, "pkzip: cannot open LFIFO.TXT"),
            (["SOCK.TXT"], 18, "pkzip: cannot open SOCK.TXT"),
            (["D:ZERO"], 18, "pkzip: cannot open D:ZERO"),
            (["F.TXT", "FIFO.TXT"], 18, "pkzip: cannot open FIFO.TXT"),
            (["ZERO.LNK"], 13, "pkzip: file not found: ZERO.LNK"),
        ]
        if os.geteuid() == 0:  # a device node of the drive's own (mknod c 1 5)
            os.mknod(self.path("ZERO.DEV"), 0o644 | stat.S_IFCHR, os.makedev(1, 5))
            cases.append((["ZERO.DEV"], 18, "pkzip: cannot open ZERO.DEV"))
        e = dict(env(), HOSTPC_DRIVE_D="/dev")
        for files, level, text in cases:
            with self.subTest(files=files):
                pathlib.Path(self.path("A.ZIP")).write_bytes(before)
                r = subprocess.run([PKZIP, "-u", "A.ZIP", *files], cwd=self.dir, env=e, capture_output=True,
                                   text=True, timeout=30)
                self.assertEqual(r.returncode, level, r.stdout + r.stderr)
                self.assertIn(text, r.stdout)
                self.assertEqual(pathlib.Path(self.path("A.ZIP")).read_bytes(), before)

    def test_a_file_replaced_by_a_fifo_or_a_device_once_found_is_not_waited_on(self):
        # pkzip stops the moment its temporary exists, after it has found
        # the file to add; the file's name then leads to a FIFO (no writer
        # ever comes) or to /dev/zero (endless). What is added is the file
        # that was found, read from where it was found, whether the archiver
        # compresses it (a small file) or libzip does, as it writes the
        # archive (a large one).
        self.write("S.TXT", b"seed", time.time() - 100)
        subprocess.run(["zip", "-q", "A.ZIP", "S.TXT"], cwd=self.dir, check=True)
        cases = [(size, swap) for size in (1000, 3 * 1024 * 1024) for swap in ("fifo", "link to /dev/zero")]
        for i, (size, swap) in enumerate(cases):
            with self.subTest(size=size, swap=swap):
                data = os.urandom(size // 2) * 2  # the small one deflated, never stored
                self.write("N.TXT", data, time.time() + 10 * i)
                p = subprocess.Popen([PKZIP, "-u", "A.ZIP", "N.TXT"], cwd=self.dir,
                                     env=preload_env("A.ZIP.~pk", signal.SIGSTOP), stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
                try:
                    _, status = os.waitpid(p.pid, os.WUNTRACED)
                    if not os.WIFSTOPPED(status):
                        self.fail("ended before it stopped: " + p.stdout.read())
                    if swap == "fifo":
                        os.mkfifo(self.path("N.NEW"))
                    else:
                        os.symlink("/dev/zero", self.path("N.NEW"))
                    os.rename(self.path("N.NEW"), self.path("N.TXT"))
                    os.kill(p.pid, signal.SIGCONT)
                    out, _ = p.communicate(timeout=30)  # a wait that never ends fails here
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.communicate()
                    p.stdout.close()
                    os.unlink(self.path("N.TXT"))
                self.assertEqual(p.returncode, 0, out)
                self.assertEqual(dos_entries(self.path("A.ZIP"))["N.TXT"][1], data)

    @unittest.skipIf(os.geteuid() == 0, "root writes read-only directories")
    def test_read_only_directory(self):
        os.mkdir(self.path("ro"))
        self.write("F.TXT", b"data", time.time())
        subprocess.run(["zip", "-q", "ro/A.ZIP", "F.TXT"], cwd=self.dir, check=True)
        os.chmod(self.path("ro"), 0o555)
        self.addCleanup(os.chmod, self.path("ro"), 0o755)
        r = self.pkzip("-u", "ro/A.ZIP", "F.TXT")
        self.assertIn(r.returncode, (14, 15), r.stdout)

    def test_each_file_deflated_or_stored_whole(self):
        # Small files are compressed by the archiver itself, larger ones by
        # libzip: either way deflate where it helps, else stored as is.
        def update_with(files, mtime):
            """Runs pkzip -u on files (name: bytes) and gives the entries,
            their contents checked."""
            for name, data in files.items():
                self.write(name, data, mtime)
            r = self.pkzip("-u", "A.ZIP", *files)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(subprocess.run(["unzip", "-tq", self.path("A.ZIP")], capture_output=True).returncode, 0)
            with zipfile.ZipFile(self.path("A.ZIP")) as z:
                for name, data in files.items():
                    self.assertEqual(z.read(name), data, name)
                return {i.filename: i.compress_type for i in z.infolist()}

        t = time.time()
        files = {"TEXT.TXT": b"a line of text\r\n" * 3000, "NOISE.BIN": os.urandom(5000),
                 "EMPTY.TXT": b"", "ONE.TXT": b"x", "EDGE.TXT": b"ab" * (512 * 1024),
                 "LARGE.BIN": os.urandom(1024 * 1024 + 1)}
        method = update_with(files, t)
        for name in ("TEXT.TXT", "EDGE.TXT"):
            self.assertEqual(method[name], zipfile.ZIP_DEFLATED, name)
        for name in ("NOISE.BIN", "EMPTY.TXT"):
            self.assertEqual(method[name], zipfile.ZIP_STORED, name)

        # Replaced: a stored entry stays stored while its file is noise and
        # is deflated once it is not; deflated ones stay deflated.
        files.update({"NOISE.BIN": os.urandom(6000), "EMPTY.TXT": b"now text " * 500,
                      "TEXT.TXT": b"other text\n" * 2000})
        del files["LARGE.BIN"]
        method = update_with(files, t + 10)
        self.assertEqual(method["NOISE.BIN"], zipfile.ZIP_STORED)
        for name in ("EMPTY.TXT", "TEXT.TXT", "EDGE.TXT"):
            self.assertEqual(method[name], zipfile.ZIP_DEFLATED, name)

    def test_killed_update_leaves_old_archive_and_no_temporary(self):
        big = os.urandom(30 * 1024 * 1024)
        self.write("BIG.BIN", big, time.time())
        self.write("S.TXT", b"seed", time.time())
        subprocess.run(["zip", "-q", "-0", "A.ZIP", "S.TXT"], cwd=self.dir, check=True)
        before = pathlib.Path(self.path("A.ZIP")).read_bytes()
        for sig in ("TERM", "KILL"):
            p = subprocess.Popen([PKZIP, "-u", "A.ZIP", "BIG.BIN"], cwd=self.dir, env=env(),
                                 stdout=subprocess.DEVNULL)
            # Let it get into the writing, then end it.
            deadline = time.time() + 10
            while time.time() < deadline and not any(".~pk" in n for n in os.listdir(self.dir)):
                time.sleep(0.002)
            subprocess.run(["kill", "-" + sig, str(p.pid)])
            p.wait()
            with self.subTest(sig=sig):
                now = pathlib.Path(self.path("A.ZIP")).read_bytes()
                self.assertTrue(now == before or dos_entries(self.path("A.ZIP"))["BIG.BIN"][1] == big)
                if sig == "TERM":
                    self.assertEqual([n for n in os.listdir(self.dir) if ".~pk" in n], [])
        # The next run removes what a killed run left, and does the work.
        r = self.pkzip("-u", "A.ZIP", "BIG.BIN")
        self.assertIn(r.returncode, (0, 12), r.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "BIG.BIN", "S.TXT"])
        self.assertEqual(dos_entries(self.path("A.ZIP"))["BIG.BIN"][1], big)

    def test_signal_as_the_temporary_is_made_leaves_nothing(self):
        # The signal comes the moment the temporary exists, before pkzip's
        # next step: every signal whose default ends the process.
        self.write("S.TXT", b"seed", time.time() - 100)
        self.write("N.TXT", b"new", time.time())
        subprocess.run(["zip", "-q", "A.ZIP", "S.TXT"], cwd=self.dir, check=True)
        before = pathlib.Path(self.path("A.ZIP")).read_bytes()
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                    signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                    signal.SIGXCPU, signal.SIGXFSZ, signal.SIGSYS, signal.SIGTRAP, signal.SIGPOLL,
                    signal.SIGPWR, signal.SIGSTKFLT):
            with self.subTest(sig=sig.name):
                r = subprocess.run([PKZIP, "-u", "A.ZIP", "N.TXT"], cwd=self.dir,
                                   env=preload_env("A.ZIP.~pk", sig), capture_output=True, timeout=60,
                                   preexec_fn=no_core_dump)
                self.assertEqual(r.returncode, -sig, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "N.TXT", "S.TXT"])
                self.assertEqual(pathlib.Path(self.path("A.ZIP")).read_bytes(), before)

    def test_damaged_entries_are_named_and_kept_as_they_were(self):
        self.write("OLD.TXT", b"an entry whose bytes go bad\r\n", time.time() - 100)
        self.write("NEW.TXT", b"new", time.time())
        subprocess.run(["zip", "-q", "-0", "A.ZIP", "OLD.TXT"], cwd=self.dir, check=True)
        archive = pathlib.Path(self.path("A.ZIP"))
        data = archive.read_bytes().replace(b"go bad", b"GO BAD")
        archive.write_bytes(data)
        r = self.pkzip("-u", "A.ZIP", "NEW.TXT")
        self.assertEqual(r.returncode, 3, r.stdout)
        self.assertIn("pkzip: warning: OLD.TXT in A.ZIP is damaged (CRC error); kept as it is\n", r.stdout)
        self.assertIn("  Adding: NEW.TXT\n", r.stdout)
        with zipfile.ZipFile(self.path("A.ZIP")) as z:
            self.assertEqual(z.read("NEW.TXT"), b"new")
            self.assertEqual(z.testzip(), "OLD.TXT")  # still damaged, no worse
        self.assertIn(b"an entry whose bytes GO BAD", archive.read_bytes())
        # An archive whose entries are sound updates as before.
        self.write("NEW.TXT", b"newer", time.time() + 10)
        subprocess.run(["zip", "-q", "-0", "B.ZIP", "NEW.TXT"], cwd=self.dir, check=True)
        self.write("NEW.TXT", b"newest", time.time() + 20)
        r = self.pkzip("-u", "B.ZIP", "NEW.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Updating: NEW.TXT\n"))

    def test_damage_found_in_the_copy_is_named_after_the_update(self):
        # Each kept entry is checked as its bytes are copied into the new
        # archive: stored (its CRC) and deflated (inflated alongside).
        text = b"an entry whose bytes go bad\r\n" * 200
        cases = [("-0", lambda d: d.replace(b"go bad", b"GO BAD", 1), "CRC error"),
                 ("-9", None, "bad data")]
        for flag, spoil, what in cases:
            with self.subTest(flag=flag):
                for n in os.listdir(self.dir):
                    os.unlink(self.path(n))
                self.write("OLD.TXT", text, time.time() - 100)
                self.write("NEW.TXT", b"new", time.time())
                subprocess.run(["zip", "-q", flag, "A.ZIP", "OLD.TXT"], cwd=self.dir, check=True)
                archive = pathlib.Path(self.path("A.ZIP"))
                data = bytearray(archive.read_bytes())
                if spoil:
                    data = bytearray(spoil(bytes(data)))
                else:
                    # The deflate data's first block made of the reserved type.
                    name_len, extra_len = struct.unpack_from("<HH", data, 26)
                    data[30 + name_len + extra_len] |= 0x06
                archive.write_bytes(bytes(data))
                r = self.pkzip("-u", "A.ZIP", "NEW.TXT")
                self.assertEqual(r.returncode, 3, r.stdout)
                self.assertEqual(r.stdout, "  Adding: NEW.TXT\n"
                                 "pkzip: warning: OLD.TXT in A.ZIP is damaged (%s); kept as it is\n" % what)
                comp, = struct.unpack_from("<I", data, 18)
                name_len, extra_len = struct.unpack_from("<HH", data, 26)
                start = 30 + name_len + extra_len
                self.assertIn(bytes(data[start:start + comp]), archive.read_bytes())  # copied as it was

    def test_damage_is_named_when_there_is_nothing_to_do(self):
        # Nothing is copied, so every entry is read through for the check:
        # stored (its CRC), deflated (inflated), sound.
        def reserved_block(d):  # the deflate data's first block made of the reserved type
            d = bytearray(d)
            name_len, extra_len = struct.unpack_from("<HH", d, 26)
            d[30 + name_len + extra_len] |= 0x06
            return bytes(d)

        text = b"an entry whose bytes go bad\r\n" * 200
        cases = [("-0", lambda d: d.replace(b"go bad", b"GO BAD", 1), "pkzip: warning: OLD.TXT in A.ZIP is damaged "
                  "(CRC error); kept as it is\n"),
                 ("-9", reserved_block, "pkzip: warning: OLD.TXT in A.ZIP is damaged (bad data); kept as it is\n"),
                 ("-9", None, "")]
        for flag, spoil, warning in cases:
            with self.subTest(flag=flag, damaged=bool(warning)):
                for n in os.listdir(self.dir):
                    os.unlink(self.path(n))
                self.write("OLD.TXT", text, time.time() - 100)
                subprocess.run(["zip", "-q", flag, "A.ZIP", "OLD.TXT"], cwd=self.dir, check=True)
                archive = pathlib.Path(self.path("A.ZIP"))
                if spoil:
                    archive.write_bytes(spoil(archive.read_bytes()))
                before = archive.read_bytes()
                r = self.pkzip("-u", "A.ZIP", "OLD.TXT")
                self.assertEqual((r.returncode, r.stdout), (12, warning + "pkzip: nothing to do\n"))
                self.assertEqual(archive.read_bytes(), before)

    def test_an_archive_whose_entries_cannot_be_is_refused(self):
        # Entries that overlap (many central-directory entries pointing at
        # one deflated entry of 8 MB of zeros), lie beyond the file, or
        # claim sizes their method cannot give: refused as damaged before
        # any data are read, the archive left as it was.
        zeros = zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = zeros.compress(bytes(8 << 20)) + zeros.flush()
        crc = zlib.crc32(bytes(8 << 20))

        def archive(entries, local=(b"Z.DAT", 8, packed, crc, 8 << 20)):
            name, method, data, lcrc, size = local
            body = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, lcrc, len(data), size,
                               len(name), 0) + name + data
            cd = b""
            for ename, emethod, ecrc, comp, esize, offset in entries:
                cd += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, emethod, 0, 0x21, ecrc, comp,
                                  esize, len(ename), 0, 0, 0, 0, 0x20, offset) + ename
            end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(cd), len(body), 0)
            return body + cd + end

        one = (b"Z.DAT", 8, crc, len(packed), 8 << 20, 0)
        cases = {
            "overlapping": archive([one] + [(b"Z%02d.DAT" % i, 8, crc, len(packed), 8 << 20, 0)
                                            for i in range(99)]),
            "beyond the file": archive([(b"Z.DAT", 8, crc, len(packed) + 10_000, 8 << 20, 0)]),
            "stored, sizes differ": archive([(b"Z.DAT", 0, crc, len(packed), 8 << 20, 0)],
                                            (b"Z.DAT", 0, packed, crc, 8 << 20)),
            "deflated beyond deflate's ratio": archive([(b"Z.DAT", 8, crc, len(packed), 0xFFFFFFF0, 0)]),
        }
        self.write("NEW.TXT", b"new", time.time())
        for what, data in cases.items():
            with self.subTest(what=what):
                pathlib.Path(self.path("A.ZIP")).write_bytes(data)
                r = self.pkzip("-u", "A.ZIP", "NEW.TXT")
                self.assertEqual(r.returncode, 3, r.stdout)
                self.assertIn("pkzip: warning: Z.DAT in A.ZIP is damaged (bad data); kept as it is\n", r.stdout)
                self.assertNotIn("Adding", r.stdout)
                self.assertEqual(pathlib.Path(self.path("A.ZIP")).read_bytes(), data)
                self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "NEW.TXT"])
        # The same entry alone is sound and takes the update.
        pathlib.Path(self.path("A.ZIP")).write_bytes(archive([one]))
        r = self.pkzip("-u", "A.ZIP", "NEW.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Adding: NEW.TXT\n"))
        self.assertEqual(dos_entries(self.path("A.ZIP"))["NEW.TXT"][1], b"new")


@unittest.skipUnless(shutil.which("zip"), "Info-ZIP zip is not installed")
class PkzipKeepsTheArchiveFile(unittest.TestCase):
    """What an update keeps of the archive's file: read-only refused,
    attributes and mode, the file a link names, the names of a hard-linked
    file; and two updates of one archive at once."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pkzip-e2e-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.seed("A.ZIP")
        self.write("N.TXT", b"new", time.time())

    def path(self, *p):
        return os.path.join(self.dir, *p)

    def write(self, name, data, mtime):
        with open(self.path(name), "wb") as f:
            f.write(data)
        os.utime(self.path(name), (mtime, mtime))

    def seed(self, archive):
        self.write("S.TXT", b"seed", time.time() - 100)
        subprocess.run(["zip", "-q", archive, "S.TXT"], cwd=self.dir, check=True)
        os.unlink(self.path("S.TXT"))

    def pkzip(self, *args, **kw):
        return subprocess.run([PKZIP, *args], cwd=self.dir, env=kw.get("env", env()), capture_output=True,
                              text=True, timeout=60)

    def names(self, archive="A.ZIP"):
        with zipfile.ZipFile(self.path(archive)) as z:
            return sorted(z.namelist())

    def test_a_read_only_archive_is_refused_and_left_as_it_was(self):
        cases = [("DOS read-only", lambda p: os.setxattr(p, "user.DOSATTRIB", b"0x21")),
                 ("DOS read-only, hidden", lambda p: os.setxattr(p, "user.DOSATTRIB", b"0x23")),
                 ("host mode 0444", lambda p: os.chmod(p, 0o444)),
                 ("host mode 0444, DOS archive bit only", lambda p: (os.chmod(p, 0o444),
                                                                     os.setxattr(p, "user.DOSATTRIB", b"0x20")))]
        for what, make_read_only in cases:
            with self.subTest(what=what):
                os.chmod(self.path("A.ZIP"), 0o644)
                os.unlink(self.path("A.ZIP"))
                self.seed("A.ZIP")
                make_read_only(self.path("A.ZIP"))
                before = pathlib.Path(self.path("A.ZIP")).read_bytes()
                st = os.stat(self.path("A.ZIP"))
                r = self.pkzip("-u", "A.ZIP", "N.TXT")
                self.assertEqual(r.returncode, 15, r.stdout)
                self.assertEqual(r.stdout, "pkzip: cannot update A.ZIP: the archive is read-only\n")
                self.assertEqual(pathlib.Path(self.path("A.ZIP")).read_bytes(), before)
                self.assertEqual(os.stat(self.path("A.ZIP")).st_ino, st.st_ino)
                self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "N.TXT"])

    def test_an_update_keeps_the_attributes_and_the_mode(self):
        p = self.path("A.ZIP")
        os.setxattr(p, "user.DOSATTRIB", b"0x26")  # hidden, system, archive
        os.setxattr(p, "user.note", b"kept")
        os.chmod(p, 0o666)  # more than the umask lets a new file have
        r = self.pkzip("-u", "A.ZIP", "N.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Adding: N.TXT\n"))
        self.assertEqual(self.names(), ["N.TXT", "S.TXT"])
        self.assertEqual(os.getxattr(p, "user.DOSATTRIB"), b"0x26")
        self.assertEqual(os.getxattr(p, "user.note"), b"kept")
        self.assertEqual(os.stat(p).st_mode & 0o7777, 0o666)

    def test_a_link_updates_the_file_it_names(self):
        os.mkdir(self.path("SUB"))
        os.rename(self.path("A.ZIP"), self.path("SUB", "REAL.ZIP"))
        os.symlink("SUB/REAL.ZIP", self.path("L.ZIP"))
        r = self.pkzip("-u", "L.ZIP", "N.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Adding: N.TXT\n"))
        self.assertTrue(os.path.islink(self.path("L.ZIP")))
        self.assertEqual(os.readlink(self.path("L.ZIP")), "SUB/REAL.ZIP")
        self.assertEqual(self.names("SUB/REAL.ZIP"), ["N.TXT", "S.TXT"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["L.ZIP", "N.TXT", "SUB"])
        self.assertEqual(os.listdir(self.path("SUB")), ["REAL.ZIP"])

    def test_a_hard_linked_archive_stays_one_file(self):
        os.link(self.path("A.ZIP"), self.path("B.ZIP"))
        ino = os.stat(self.path("A.ZIP")).st_ino
        r = self.pkzip("-u", "A.ZIP", "N.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Adding: N.TXT\n"))
        for name in ("A.ZIP", "B.ZIP"):
            st = os.stat(self.path(name))
            self.assertEqual((st.st_ino, st.st_nlink), (ino, 2), name)
        self.assertEqual(self.names("B.ZIP"), ["N.TXT", "S.TXT"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "B.ZIP", "N.TXT"])
        with zipfile.ZipFile(self.path("B.ZIP")) as z:
            self.assertIsNone(z.testzip())

    def test_a_copy_into_a_hard_linked_archive_cut_short_is_finished_by_the_next_run(self):
        # A run killed while it copied its finished archive in left the
        # archive's file cut short and the finished archive beside it.
        os.link(self.path("A.ZIP"), self.path("B.ZIP"))
        finished = pathlib.Path(self.path("A.ZIP")).read_bytes()
        gone = subprocess.Popen(["true"])  # a process that has ended
        gone.wait()
        pathlib.Path(self.path("A.ZIP.~pc%d" % gone.pid)).write_bytes(finished)
        with open(self.path("A.ZIP"), "r+b") as f:
            f.truncate(len(finished) // 2)
        r = self.pkzip("-u", "A.ZIP", "N.TXT")
        self.assertEqual((r.returncode, r.stdout), (0, "  Adding: N.TXT\n"))
        self.assertEqual(self.names("B.ZIP"), ["N.TXT", "S.TXT"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["A.ZIP", "B.ZIP", "N.TXT"])

    def test_two_updates_at_once_both_end_up_in_the_archive(self):
        # The first stops the moment its temporary exists (holding the
        # archive); the second is started then and must wait for it.
        self.write("M.TXT", b"more", time.time())
        for existing in (True, False):
            with self.subTest(existing=existing):
                if not existing:
                    os.unlink(self.path("A.ZIP"))
                first = subprocess.Popen([PKZIP, "-u", "A.ZIP", "N.TXT"], cwd=self.dir,
                                         env=preload_env("A.ZIP.~pk", signal.SIGSTOP),
                                         stdout=subprocess.PIPE, text=True)
                _, status = os.waitpid(first.pid, os.WUNTRACED)
                self.assertTrue(os.WIFSTOPPED(status))
                second = subprocess.Popen([PKZIP, "-u", "A.ZIP", "M.TXT"], cwd=self.dir, env=env(),
                                          stdout=subprocess.PIPE, text=True)
                try:
                    # Until the second waits for a lock, or has ended.
                    while second.poll() is None and not self.waits_for_lock(second.pid):
                        time.sleep(0.005)
                finally:
                    os.kill(first.pid, signal.SIGCONT)
                self.assertEqual(first.wait(timeout=60), 0, first.stdout.read())
                self.assertEqual(second.wait(timeout=60), 0, second.stdout.read())
                first.stdout.close()
                second.stdout.close()
                expected = ["M.TXT", "N.TXT", "S.TXT"] if existing else ["M.TXT", "N.TXT"]
                self.assertEqual(self.names(), expected)

    @staticmethod
    def waits_for_lock(pid):
        with open("/proc/locks") as f:
            return any(line.split()[1] == "->" and line.split()[5] == str(pid) for line in f
                       if len(line.split()) > 5)


if __name__ == "__main__":
    unittest.main()
