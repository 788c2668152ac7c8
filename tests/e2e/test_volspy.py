"""VOLSPY run as a user runs it, checked against minfo, blkid and file."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("SUITE_BIN", "../../build/bin")
CORPUS = os.environ.get("SUITE_CORPUS", "")
VOLSPY = os.path.join(BIN, "volspy")


def volspy(*args, **drives):
    env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
    env["HOSTPC_VIDEO"] = "none"
    for letter, path in drives.items():
        env["HOSTPC_DRIVE_" + letter] = path
    p = subprocess.run([VOLSPY, *args], env=env, capture_output=True, timeout=30)
    return p.returncode, p.stdout.decode("latin-1")


def field(out, name):
    m = re.search(re.escape(name) + r"\s*: (.*)\n", out)
    return m.group(1) if m else None


def patch(path, offset, data):
    with open(path, "r+b") as f:
        f.seek(offset)
        f.write(data)


@unittest.skipUnless(shutil.which("mkfs.fat"), "mkfs.fat (dosfstools) is not installed")
class VolspyOnImages(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.img = os.path.join(self.dir, "fd.img")
        subprocess.run(["mkfs.fat", "-C", "-i", "1A2B3C4D", "-n", "MYLABEL", self.img, "1440"],
                       check=True, capture_output=True)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_mkfs_fat_floppy(self):
        rc, out = volspy("A:", A=self.img)
        self.assertEqual(out, "\n\nDrive A\n-------\n\nOEM name and version ID: mkfs.fat\n"
                              "Volume name            : MYLABEL\n")
        if shutil.which("minfo"):
            info = subprocess.run(["minfo", "-i", self.img, "::"], capture_output=True, text=True).stdout
            self.assertIn('banner:"mkfs.fat"', info)
            self.assertIn('disk label="MYLABEL    "', info)
            patch(self.img, 3, b"MSDOS5.0")
            serial = re.search(r"serial number: (\w{8})", info).group(1)
            self.assertEqual(field(volspy("A:", A=self.img)[1], "Serial number"), serial[:4] + "-" + serial[4:])

    def test_oem_names_decide_the_serial_line(self):
        cases = [(b"MSDOS5.0", True), (b"MSWIN4.1", True), (b"IBM  3.3", False), (b"MTOOL399", False),
                 (b"ABCDE9.Z", True), (b"ABCDE3.Z", False), (b"NODOTATA", False)]
        for oem, serial in cases:
            patch(self.img, 3, oem)
            rc, out = volspy("a:", A=self.img)
            self.assertEqual(field(out, "OEM name and version ID"), oem.decode(), oem)
            self.assertEqual(field(out, "Serial number"), "1A2B-3C4D" if serial else None, oem)
            if serial:
                self.assertTrue(out.endswith("Serial number          : 1A2B-3C4D\n\n"))

    def test_serial_bytes_print_as_two_hex_digits(self):
        patch(self.img, 3, b"MSDOS5.0")
        patch(self.img, 0x27, bytes([0x0A, 0x00, 0xFF, 0x1A]))
        self.assertEqual(field(volspy("A:", A=self.img)[1], "Serial number"), "1AFF-000A")

    def test_oem_name_stops_at_a_zero_byte(self):
        patch(self.img, 3, b"AB\0CDEFG")
        self.assertEqual(field(volspy("A:", A=self.img)[1], "OEM name and version ID"), "AB")

    def test_fat32_serial_is_the_one_blkid_gives(self):
        img = os.path.join(self.dir, "f32.img")
        subprocess.run(["mkfs.fat", "-C", "-F", "32", "-i", "DEADBEEF", "-n", "BIG", img, "70000"],
                       check=True, capture_output=True)
        patch(img, 3, b"MSWIN4.1")
        rc, out = volspy("A:", A=img)
        uuid = subprocess.run(["blkid", "-p", "-s", "UUID", "-o", "value", img],
                              capture_output=True, text=True).stdout.strip()
        self.assertEqual(field(out, "Serial number"), uuid)
        self.assertEqual(field(out, "Volume name"), "BIG")

    def test_truncated_and_tiny_images(self):
        tiny = os.path.join(self.dir, "tiny.img")
        with open(tiny, "wb") as f:
            f.write(b"\xeb\x3c\x90MSDOS5")  # ends inside the OEM name
        rc, out = volspy("A:", A=tiny)
        self.assertEqual(field(out, "OEM name and version ID"), "MSDOS5")
        self.assertIsNone(field(out, "Serial number"))
        empty = os.path.join(self.dir, "empty.img")
        open(empty, "wb").close()
        self.assertEqual(volspy("A:", A=empty)[1], "\n\nDrive A\n-------\n\nOEM name and version ID: \n")
        big = os.path.join(self.dir, "big.img")
        with open(self.img, "rb") as f:
            data = bytearray(f.read(8192))
        data[0x0B:0x0D] = (4096).to_bytes(2, "little")
        data[3:11] = b"MSDOS5.0"
        with open(big, "wb") as f:
            f.write(data)
        rc, out = volspy("A:", A=big)
        self.assertEqual(rc, 0)
        self.assertEqual(field(out, "Serial number"), "1A2B-3C4D")


class VolspyCommandLine(unittest.TestCase):
    def test_help_anywhere_and_the_hint(self):
        for args in (["/?"], ["A:", "/?"], ["-?"], ["x", "/?x"]):
            rc, out = volspy(*args)
            self.assertEqual(rc, 0)
            self.assertIn("USAGE: VOLSPY [drive]:\n", out, args)
            self.assertTrue(out.endswith("VOLSPY C:   -Check info on the C:- hard disc drive\n\n"))
        self.assertEqual(volspy(), (0, "\nType VOLSPY /? for help.\n\n"))
        self.assertNotIn("USAGE", volspy("/h")[1])

    def test_names_that_are_no_drive_select_c(self):
        with tempfile.TemporaryDirectory() as d:
            for arg in ("D", "XYZ", "C:\\", "CC:"):
                out = volspy(arg, C=d, D=d)[1]
                self.assertEqual(out, "\n\nDrive C\n-------\n\nOEM name and version ID: \n", arg)
            # A file drive: no sectors, a label only when one is given.
            env_out = subprocess.run([VOLSPY, "d:"], capture_output=True, env={
                **os.environ, "HOSTPC_VIDEO": "none", "HOSTPC_DRIVE_D": d, "HOSTPC_LABEL_D": "WORK"}).stdout
            self.assertEqual(env_out.decode(), "\n\nDrive D\n-------\n\nOEM name and version ID: \n"
                                               "Volume name            : WORK\n")
            self.assertEqual(volspy("Q:")[1], "\n\nDrive Q\n-------\n\nOEM name and version ID: \n")


@unittest.skipUnless(CORPUS and os.path.isdir(os.path.join(CORPUS, "fat")),
                     f"needs FAT images in {os.path.join(CORPUS or '$SUITE_CORPUS', 'fat')}"
                     " (configure with -DSUITE_CORPUS_DIR=<folder with fat/>)")
class VolspyOnCorpus(unittest.TestCase):
    def image(self, name):
        path = os.path.join(CORPUS, "fat", name)
        if not name.endswith(".xz"):
            return path
        out = os.path.join(self.tmp.name, "x.img")
        with open(out, "wb") as f:
            subprocess.run(["xz", "-dc", path], stdout=f, check=True)
        return out

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_against_the_peers(self):
        for name in sorted(os.listdir(os.path.join(CORPUS, "fat"))):
            if not name.endswith((".img", ".xz")):
                continue
            img = self.image(name)
            out = volspy("B:", B=img)[1]
            with open(img, "rb") as f:
                oem = f.read(11)[3:].split(b"\0")[0].decode()
            self.assertEqual(field(out, "OEM name and version ID"), oem, name)
            described = subprocess.run(["file", "-b", img], capture_output=True, text=True).stdout
            self.assertIn('OEM-ID "%s"' % oem.rstrip(), described)
            blkid = subprocess.run(["blkid", "-p", "-o", "export", img], capture_output=True, text=True).stdout
            tags = dict(line.split("=", 1) for line in blkid.split("\n") if "=" in line)
            label = tags.get("LABEL")
            if label:
                raw = label.replace("\\ ", " ").ljust(11)
                want = raw[:8].rstrip() + ("." + raw[8:].rstrip() if raw[8:].strip() else "")
                self.assertEqual(field(out, "Volume name"), want, name)
            serial = field(out, "Serial number")
            if oem[5:6].isdigit() and oem[5] >= "4" and oem[6:7] == ".":
                self.assertEqual(serial, tags["UUID"], name)
            else:
                self.assertIsNone(serial)


if __name__ == "__main__":
    unittest.main()
