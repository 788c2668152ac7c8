"""The installed suite: `cmake --install` into a scratch prefix and the
Debian package unpacked into a scratch root, each program run from there."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from installed import BUILD, PROGRAMS, ScratchPrefix, built, run_installed


def write_script(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def owner_package(path):
    """The Debian package that installed path, or None."""
    if not shutil.which("dpkg-query"):
        return None
    r = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    return r.stdout.split(":")[0] if r.returncode == 0 else None


def make_archive_tree(top):
    """top/NEW.TXT and top/SUB/OLD.ZIP holding A.TXT."""
    os.makedirs(os.path.join(top, "SUB"))
    with open(os.path.join(top, "NEW.TXT"), "w") as f:
        f.write("new\n")
    with zipfile.ZipFile(os.path.join(top, "SUB", "OLD.ZIP"), "w") as z:
        z.writestr("A.TXT", "a\n")


class InstalledPrograms:
    """Checks shared by a prefix install and the unpacked package: each
    program runs from a directory of its own, with a plain PATH."""

    prefix = ""

    def work(self):
        d = tempfile.mkdtemp(dir=self.tmp)
        return d

    def test_help_screens(self):
        cases = [("vuepic", b"USAGE: VUEPIC"), ("update", b"USAGE: UPDATE"),
                 ("numhex", b"USAGE: NUMHEX"), ("volspy", b"USAGE: VOLSPY")]
        for target, usage in cases:
            if not built(target):
                continue
            with self.subTest(target):
                r = run_installed(self.prefix, PROGRAMS[target], ["/?"], cwd=self.work())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(usage, r.stdout)

    def test_vuepic_shows_the_installed_sample(self):
        from PIL import Image
        shot = os.path.join(self.tmp, "vuepic.png")
        share = os.path.join(self.prefix, "share", "tessera")
        r = run_installed(self.prefix, "vuepic", ["TESTCARD.PCX"], cwd=share,
                          env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual(r.returncode, 0, r.stderr)
        with Image.open(shot) as im:
            self.assertEqual(im.size, (320, 200))
            self.assertGreater(len(im.getcolors(65536)), 16)

    @unittest.skipUnless(built("numhex"), "numhex is not built yet")
    def test_numhex(self):
        r = run_installed(self.prefix, "numhex", ["255"], cwd=self.work())
        self.assertIn(b"The value is : ff", r.stdout)

    @unittest.skipUnless(built("karet"), "karet is not built yet")
    def test_karet_sets_a_lasting_cursor_shape(self):
        state = os.path.join(self.tmp, "karet-state.json")
        r = run_installed(self.prefix, "karet", [], cwd=self.work(),
                          env={"HOSTPC_STATE": state}, input=b"6\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(state) as f:
            self.assertEqual(json.load(f)["cursor_shape"], {"start": 0, "end": 7})

    @unittest.skipUnless(built("volspy") and shutil.which("mkfs.fat"),
                         "needs volspy and mkfs.fat")
    def test_volspy_on_an_image(self):
        image = os.path.join(self.tmp, "floppy.img")
        subprocess.run(["mkfs.fat", "-C", "-n", "SHIPPED", "-i", "1234ABCD", image, "1440"],
                       check=True, capture_output=True)
        with open(image, "r+b") as f:  # an OEM name whose version shows the serial number
            f.seek(3)
            f.write(b"MSDOS5.0")
        r = run_installed(self.prefix, "volspy", ["A:"], cwd=self.work(),
                          env={"HOSTPC_DRIVE_A": image})
        self.assertIn(b"SHIPPED", r.stdout)
        self.assertIn(b"1234-ABCD", r.stdout)

    def test_update_runs_the_installed_helpers(self):
        top = self.work()
        make_archive_tree(top)
        r = run_installed(self.prefix, "tessera-update", ["*.ZIP", "C:\\NEW.TXT"], cwd=top)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"1 file found.", r.stdout)
        with zipfile.ZipFile(os.path.join(top, "SUB", "OLD.ZIP")) as z:
            self.assertEqual(sorted(z.namelist()), ["A.TXT", "NEW.TXT"])


class PrefixInstall(ScratchPrefix, InstalledPrograms, unittest.TestCase):
    def test_layout(self):
        p = self.prefix
        names = [PROGRAMS[t] for t in PROGRAMS if built(t)]
        self.assertEqual(sorted(os.listdir(os.path.join(p, "bin"))), sorted(names))
        for name in names:
            with self.subTest(name):
                self.assertTrue(os.path.exists(f"{p}/share/man/man1/{name}.1"))
                # No installed name answers for a command the host already has
                # (the suite's own package, installed on this host, is no other command).
                found = shutil.which(name, path="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
                self.assertTrue(found is None or owner_package(found) == "tessera-suite", found)
        for rel in ["libexec/tessera/hostcmd", "libexec/tessera/pkzip",
                    "libexec/tessera/hostpc-sdl.so", "lib/libtessera.a",
                    "include/tessera/TESSERA.h", "include/tessera/dos/far.h",
                    "lib/pkgconfig/tessera.pc", "lib/cmake/TESSERA/TESSERAConfig.cmake",
                    "share/man/man3/tessera.3", "share/man/man7/hostpc.7",
                    "share/tessera/TESTCARD.PCX", "share/tessera/SPRITES.PCX"]:
            with self.subTest(rel):
                self.assertTrue(os.path.exists(os.path.join(p, rel)))
        # Every DOS runtime header that TESSERA.h can reach is there.
        source = os.path.join(os.environ.get("SUITE_SOURCE", ""), "platform/include/dos")
        for h in glob.glob(os.path.join(source, "*.h")):
            self.assertTrue(os.path.exists(f"{p}/include/tessera/dos/{os.path.basename(h)}"), h)

    def test_moved_prefix_uses_its_own_helpers(self):
        # The whole prefix moved elsewhere, its pkzip replaced by one that
        # says where it ran: UPDATE reaches it through the moved hostcmd.
        moved = os.path.join(self.tmp, "moved")
        shutil.copytree(self.prefix, moved, symlinks=True)
        marker = os.path.join(self.tmp, "marker")
        write_script(f"{moved}/libexec/tessera/pkzip", f'echo "$0 $*" > "{marker}"\n')
        top = self.work()
        make_archive_tree(top)
        r = run_installed(moved, "tessera-update", ["*.ZIP", "C:\\NEW.TXT"], cwd=top)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(marker) as f:
            self.assertEqual(f.read().strip(),
                             f"{moved}/libexec/tessera/pkzip -u OLD.ZIP C:\\NEW.TXT")

    def test_a_users_own_pkzip_comes_first(self):
        user_bin = self.work()
        marker = os.path.join(self.tmp, "users-marker")
        write_script(os.path.join(user_bin, "pkzip"), f'echo "$*" > "{marker}"\n')
        top = self.work()
        make_archive_tree(top)
        r = run_installed(self.prefix, "tessera-update", ["*.ZIP", "C:\\NEW.TXT"], cwd=top,
                          env={"PATH": f"{user_bin}:/usr/bin:/bin"})
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(marker) as f:
            self.assertEqual(f.read().strip(), "-u OLD.ZIP C:\\NEW.TXT")


@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb"), "needs cpack and dpkg-deb")
class DebianPackage(InstalledPrograms, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        out = os.path.join(cls.tmp, "out")
        r = subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config",
                            os.path.join(BUILD, "CPackConfig.cmake")],
                           capture_output=True, text=True, timeout=600)
        if r.returncode != 0:
            raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
        debs = glob.glob(os.path.join(out, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, root], check=True)
        cls.prefix = os.path.join(root, "usr")

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def field(self, name):
        return subprocess.run(["dpkg-deb", "-f", self.deb, name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "tessera-suite")
        depends = self.field("Depends")
        # The plug-in links libSDL2, or has SDL2 built in and loads libX11
        # and its extension libraries itself when it opens a window.
        plugin = os.path.join(self.prefix, "libexec", "tessera", "hostpc-sdl.so")
        plugin_needs = subprocess.run(["readelf", "-d", plugin], capture_output=True, text=True).stdout
        for lib in ["libsdl2"] if "libSDL2" in plugin_needs else ["libx11-6", "libxext6", "libxrandr2"]:
            self.assertIn(lib, depends)
        # Every shared library a packaged program loads comes from a dependency.
        for exe in glob.glob(os.path.join(self.prefix, "bin", "*")) + \
                glob.glob(os.path.join(self.prefix, "libexec", "tessera", "*")):
            dynamic = subprocess.run(["readelf", "-d", exe], capture_output=True, text=True).stdout
            for needed, package in [("libzip.so", "libzip"), ("libpng16.so", "libpng16-16"),
                                    ("libz.so", "zlib1g"), ("libstdc++.so", "libstdc++6")]:
                if needed in dynamic:
                    self.assertIn(package, depends, exe)

    def test_files_under_usr(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True,
                                 check=True).stdout
        for path in ["./usr/bin/vuepic", "./usr/libexec/tessera/hostcmd",
                     "./usr/share/man/man7/hostpc.7", "./usr/lib/libtessera.a"]:
            self.assertIn(path, listing)


if __name__ == "__main__":
    unittest.main()
