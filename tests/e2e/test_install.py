"""The installed suite: `cmake --install` into a scratch prefix and the
Debian package unpacked into a scratch root, each program run from there."""

import fcntl
import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from installed import BUILD, LIBDIR, PROGRAMS, SOURCE, ScratchPrefix, built, run_installed
from test_consumer import ConsumerBuilds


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
                self.assertTrue(os.path.exists(f"{p}/share/man/man1/{name}.1.gz"))
                # No installed name answers for a command the host already has
                # (the suite's own package, installed on this host, is no other command).
                found = shutil.which(name, path="/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin")
                self.assertTrue(found is None or owner_package(found) == "tessera-suite", found)
        self.assertRegex(LIBDIR, r"^lib/[a-z0-9_]+-linux-gnu[a-z0-9_]*$")  # multiarch
        for rel in ["libexec/tessera/hostcmd", "libexec/tessera/pkzip",
                    "libexec/tessera/hostpc-sdl.so", f"{LIBDIR}/libtessera.a",
                    "include/tessera/TESSERA.h", "include/tessera/dos/far.h",
                    "include/tessera/overlay/conio.h", "include/tessera/overlay/tessera_dos.h",
                    f"{LIBDIR}/pkgconfig/tessera.pc", f"{LIBDIR}/pkgconfig/tessera-dos.pc", f"{LIBDIR}/cmake/TESSERA/TESSERAConfig.cmake",
                    "share/man/man3/tessera.3.gz", "share/man/man7/hostpc.7.gz",
                    "share/man/man5/hostpc.conf.5.gz",
                    "share/tessera/TESTCARD.PCX", "share/tessera/SPRITES.PCX"]:
            with self.subTest(rel):
                self.assertTrue(os.path.exists(os.path.join(p, rel)))
        # Every DOS runtime header that TESSERA.h can reach is there.
        source = os.path.join(os.environ.get("SUITE_SOURCE", ""), "platform/include/dos")
        for h in glob.glob(os.path.join(source, "*.h")):
            self.assertTrue(os.path.exists(f"{p}/include/tessera/dos/{os.path.basename(h)}"), h)

    def test_the_places_the_docs_name_are_installed(self):
        """Every installed place a page names (<prefix>/..., share/doc/...)
        is where the install puts it; <multiarch> is the library folder's."""
        multiarch = LIBDIR.split("/", 1)[1]
        pages = ["README.md", "docs/programming.md", "docs/guide.md", "docs/install.md",
                 "docs/man/tessera.3"]
        named = set()
        for page in pages:
            with open(os.path.join(SOURCE, page)) as f:
                text = f.read().replace("\\-", "-")
            named.update(re.findall(r"<prefix>/([A-Za-z0-9_.<>*/-]+)", text))
            named.update(re.findall(r"\b(share/doc/[A-Za-z0-9_.<>*/-]+)", text))
        self.assertIn("lib/<multiarch>/pkgconfig/tessera.pc", named)
        for rel in sorted(named):
            with self.subTest(rel):
                where = os.path.join(self.prefix, rel.replace("<multiarch>", multiarch))
                self.assertTrue(glob.glob(where), where)

    def test_the_installed_guide_shows_its_pictures(self):
        from PIL import Image
        docs = os.path.join(self.prefix, "share", "doc", "tessera-suite")
        links = r"!\[[^\]]*\]\(([^)]+)\)"
        with open(os.path.join(docs, "guide.md")) as f:
            pictures = re.findall(links, f.read())
        with open(os.path.join(os.environ["SUITE_SOURCE"], "docs", "guide.md")) as f:
            self.assertEqual(len(pictures), len(re.findall(links, f.read())))
        self.assertGreater(len(pictures), 0)
        for rel in pictures:
            with self.subTest(rel):
                with Image.open(os.path.join(docs, rel)) as im:
                    self.assertEqual(im.format, "PNG")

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
        # A pkzip of one's own in a directory of the drive comes first; one
        # outside every drive only when HOSTPC_HOST_PROGRAMS lets host
        # programs in, and otherwise the suite's own updates the archive.
        # (where the user's pkzip is, the setting, whether it is the one run)
        cases = [("drive", None, True), ("outside", "1", True), ("outside", None, False)]
        for where, setting, users in cases:
            with self.subTest(where=where, setting=setting):
                top = self.work()
                make_archive_tree(top)
                user_bin = os.path.join(top, "BIN") if where == "drive" else self.work()
                os.makedirs(user_bin, exist_ok=True)
                marker = os.path.join(self.tmp, "users-marker")
                if os.path.exists(marker):
                    os.unlink(marker)
                write_script(os.path.join(user_bin, "pkzip"), f'echo "$*" > "{marker}"\n')
                env = {"PATH": f"{user_bin}:/usr/bin:/bin"}
                if setting:
                    env["HOSTPC_HOST_PROGRAMS"] = setting
                r = run_installed(self.prefix, "tessera-update", ["*.ZIP", "C:\\NEW.TXT"], cwd=top,
                                  env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(os.path.exists(marker), users)
                if users:
                    with open(marker) as f:
                        self.assertEqual(f.read().strip(), "-u OLD.ZIP C:\\NEW.TXT")
                else:
                    with zipfile.ZipFile(os.path.join(top, "SUB", "OLD.ZIP")) as z:
                        self.assertEqual(sorted(z.namelist()), ["A.TXT", "NEW.TXT"])


    def check_mode13(self, program):
        from PIL import Image
        shot = program + ".png"
        r = run_installed(self.prefix, program, [], cwd=self.tmp,
                          env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"dac 63 0 0", r.stdout)
        with Image.open(shot) as im:
            self.assertEqual(im.convert("RGB").getpixel((7, 7)), (255, 0, 0))

    @unittest.skipUnless(shutil.which("pkg-config"), "needs pkg-config")
    def test_a_dos_source_builds_with_the_overlay_pkg_config(self):
        source = os.path.join(os.environ.get("SUITE_SOURCE", ""), "tests", "dos", "MODE13.CPP")
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(self.prefix, LIBDIR, "pkgconfig"))
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "tessera-dos"], env=env,
                               capture_output=True, text=True, check=True).stdout.split()
        # The installed overlay's headers, not the source tree's.
        self.assertTrue(any(f.startswith("-I" + self.prefix) and f.endswith("/overlay")
                            for f in flags), flags)
        out = os.path.join(self.tmp, "MODE13")
        r = subprocess.run(["c++", "-o", out, source, *flags], capture_output=True, text=True,
                           timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_mode13(out)

    def test_a_dos_source_builds_with_the_overlay_cmake_target(self):
        source = os.path.join(os.environ.get("SUITE_SOURCE", ""), "tests", "dos", "MODE13.CPP")
        project = os.path.join(self.tmp, "dosproject")
        os.makedirs(project)
        shutil.copy(source, project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.25)\nproject(dos LANGUAGES CXX)\n"
                    "find_package(TESSERA 1 REQUIRED)\nadd_executable(mode13 MODE13.CPP)\n"
                    "target_link_libraries(mode13 PRIVATE TESSERA::tessera-dos)\n")
        build = os.path.join(project, "build")
        for cmd in (["cmake", "-S", project, "-B", build, "-DCMAKE_PREFIX_PATH=" + self.prefix],
                    ["cmake", "--build", build]):
            r = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.check_mode13(os.path.join(build, "mode13"))

def make_packages(out):
    """Both Debian packages of the build, made in out: {package name: file}."""
    r = subprocess.run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake")],
                       capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
    debs = {}
    for deb in glob.glob(os.path.join(out, "*.deb")):
        name = subprocess.run(["dpkg-deb", "-f", deb, "Package"], capture_output=True, text=True,
                              check=True).stdout.strip()
        debs[name] = deb
    assert sorted(debs) == ["libtessera-dev", "tessera-suite"], debs
    return debs


def apt_get(*args):
    """apt-get as root, waiting for another run of apt or dpkg to end."""
    return subprocess.run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", *args],
                          capture_output=True, text=True, timeout=900,
                          env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


@unittest.skipUnless(shutil.which("cpack") and shutil.which("dpkg-deb"), "needs cpack and dpkg-deb")
class DebianPackages(InstalledPrograms, unittest.TestCase):
    """The two packages, unpacked into a scratch root, and looked at."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        cls.debs = make_packages(os.path.join(cls.tmp, "out"))
        root = os.path.join(cls.tmp, "root")
        for deb in cls.debs.values():
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        cls.prefix = os.path.join(root, "usr")

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def field(self, package, name):
        return subprocess.run(["dpkg-deb", "-f", self.debs[package], name], capture_output=True,
                              text=True, check=True).stdout.strip()

    def contents(self, package):
        listing = subprocess.run(["dpkg-deb", "-c", self.debs[package]], capture_output=True, text=True,
                                 check=True).stdout
        return [line.split()[5] for line in listing.splitlines()]

    def test_control_fields(self):
        depends = self.field("tessera-suite", "Depends")
        # From dpkg-shlibdeps: every shared library a packaged binary loads.
        for exe in glob.glob(os.path.join(self.prefix, "bin", "*")) + \
                glob.glob(os.path.join(self.prefix, "libexec", "tessera", "*")):
            dynamic = subprocess.run(["readelf", "-d", exe], capture_output=True, text=True).stdout
            for needed, package in [("libSDL2-2.0.so", "libsdl2-2.0-0"), ("libzip.so", "libzip"),
                                    ("libpng16.so", "libpng16-16"), ("libz.so", "zlib1g"),
                                    ("libdeflate.so", "libdeflate0")]:
                if needed in dynamic:
                    self.assertIn(package, depends, exe)
        self.assertIn("libsdl2-2.0-0", depends)  # the window plug-in
        self.assertIn("libtinfo6", depends)  # loaded by the terminal, named by no binary
        self.assertIn("tessera-suite (= ", self.field("libtessera-dev", "Depends"))
        self.assertIn("liburing-dev", self.field("libtessera-dev", "Depends"))  # pkg-config's Requires
        self.assertEqual(self.field("libtessera-dev", "Section"), "libdevel")
        for package in self.debs:
            with self.subTest(package):
                self.assertNotRegex(self.field(package, "Maintainer"), r"localhost|example\.com")
                self.assertEqual(self.field(package, "Homepage"), "")  # none rather than a made-up one

    def test_files(self):
        runtime, dev = self.contents("tessera-suite"), self.contents("libtessera-dev")
        for path in ["./usr/bin/vuepic", "./usr/libexec/tessera/hostcmd", "./usr/libexec/tessera/hostpc-sdl.so",
                     "./usr/share/man/man7/hostpc.7.gz", "./usr/share/doc/tessera-suite/copyright",
                     "./usr/share/doc/tessera-suite/changelog.gz"]:
            self.assertIn(path, runtime)
        for path in [f"./usr/{LIBDIR}/libtessera.a", f"./usr/{LIBDIR}/pkgconfig/tessera.pc",
                     "./usr/include/tessera/TESSERA.h", "./usr/share/man/man3/tessera.3.gz",
                     "./usr/share/doc/libtessera-dev/copyright"]:
            self.assertIn(path, dev)
        self.assertFalse(set(runtime) & set(dev) - {p for p in runtime if p.endswith("/")})
        # Stripped, each of them.
        for exe in glob.glob(os.path.join(self.prefix, "bin", "*")) + \
                glob.glob(os.path.join(self.prefix, "libexec", "tessera", "*")):
            self.assertNotIn("not stripped", subprocess.run(["file", "-L", exe], capture_output=True,
                                                            text=True).stdout, exe)

    @unittest.skipUnless(shutil.which("lintian"), "needs lintian (scripts/install-deps.sh installs it)")
    def test_lintian_finds_no_error_or_warning(self):
        r = subprocess.run(["lintian", "--fail-on", "error,warning", *self.debs.values()],
                           capture_output=True, text=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


@unittest.skipUnless(shutil.which("cpack") and shutil.which("apt-get") and os.geteuid() == 0,
                     "needs cpack, apt-get and root to install the packages")
class InstalledPackages(InstalledPrograms, ConsumerBuilds, unittest.TestCase):
    """Both packages installed into the system, each program run by its
    name from PATH, and a program of one's own built against the library
    as pkg-config and CMake find it there; the packages are removed after."""

    prefix = None  # the programs by name, the library where the system looks

    @classmethod
    def setUpClass(cls):
        # The packages go into the one system: a second run of the suite on
        # this machine waits here until the first has removed them again.
        lock_dir = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
        cls._lock = open(os.path.join(lock_dir, "tessera-suite-package-test"), "w")
        fcntl.flock(cls._lock, fcntl.LOCK_EX)
        installed = subprocess.run(["dpkg-query", "-W", "-f", "${Status}", "tessera-suite"],
                                   capture_output=True, text=True).stdout
        if "install ok installed" in installed:
            cls._lock.close()
            raise unittest.SkipTest("tessera-suite is installed on this machine already")
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        os.chmod(cls.tmp, 0o755)  # apt's download user reads the packages from here
        debs = make_packages(os.path.join(cls.tmp, "out"))
        r = apt_get("install", "--no-install-recommends", *debs.values())
        if r.returncode != 0:
            cls._tmp.cleanup()
            cls._lock.close()
            raise AssertionError("the packages do not install:\n" + r.stdout + r.stderr)

    @classmethod
    def tearDownClass(cls):
        r = apt_get("purge", "tessera-suite", "libtessera-dev")
        cls._tmp.cleanup()
        cls._lock.close()
        if r.returncode != 0:
            raise AssertionError("the packages do not remove:\n" + r.stdout + r.stderr)

    def test_vuepic_shows_the_installed_sample(self):
        from PIL import Image
        shot = os.path.join(self.tmp, "vuepic.png")
        r = run_installed(None, "vuepic", ["TESTCARD.PCX"], cwd="/usr/share/tessera",
                          env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual(r.returncode, 0, r.stderr)
        with Image.open(shot) as im:
            self.assertEqual(im.size, (320, 200))

    def test_each_program_is_on_path(self):
        for name in PROGRAMS.values():
            self.assertEqual(shutil.which(name, path="/usr/bin:/bin"), "/usr/bin/" + name)


if __name__ == "__main__":
    unittest.main()
