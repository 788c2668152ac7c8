"""The manuals: each renders without a warning, and together they cover
every installed program, every routine of TESSERA.h and every HOSTPC_
setting the platform reads."""

import glob
import os
import re
import shutil
import subprocess
import unittest

from installed import PROGRAMS, built

SOURCE = os.environ.get("SUITE_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))
MAN = os.path.join(SOURCE, "docs", "man")


def page(name):
    with open(os.path.join(MAN, name)) as f:
        return f.read()


def plain(roff):
    """The words of a page, with roff's escapes for '-' and '\\' undone."""
    return roff.replace("\\-", "-").replace("\\e", "\\")


@unittest.skipUnless(shutil.which("groff"), "needs groff")
class Rendering(unittest.TestCase):
    def test_every_page_renders_without_warnings(self):
        pages = sorted(glob.glob(os.path.join(MAN, "*.[1357]")))
        self.assertGreaterEqual(len(pages), 8)
        for p in pages:
            with self.subTest(os.path.basename(p)):
                r = subprocess.run(["groff", "-ww", "-z", "-t", "-man", p],
                                   capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stderr), (0, ""))

    @unittest.skipUnless(shutil.which("man"), "needs man")
    def test_man_shows_the_pages(self):
        for name, heading in [("vuepic.1", "VUEPIC(1)"), ("tessera.3", "TESSERA(3)"),
                              ("hostpc.7", "HOSTPC(7)"), ("hostpc.conf.5", "HOSTPC.CONF(5)")]:
            with self.subTest(name):
                r = subprocess.run(["man", "-l", os.path.join(MAN, name)], capture_output=True,
                                   text=True, env=dict(os.environ, MANWIDTH="80", MANPAGER="cat"))
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertIn(heading, r.stdout)


class Coverage(unittest.TestCase):
    def test_a_page_for_each_program(self):
        for target, name in PROGRAMS.items():
            with self.subTest(name):
                self.assertTrue(os.path.exists(os.path.join(MAN, name + ".1")))

    def test_tessera_page_names_every_routine_and_global(self):
        with open(os.path.join(SOURCE, "tessera", "TESSERA.h")) as f:
            header = re.sub(r"//.*", "", f.read())
        names = set(re.findall(r"\b(\w+)\s*\(", header))  # routines
        names |= set(re.findall(r"\bextern\b[^;]*?\b(\w+)\s*(?:\[[^\]]*\])?\s*;", header))
        names |= set(re.findall(r"\bstruct\s+(\w+)", header))
        names -= {"far_ptr"}
        text = plain(page("tessera.3"))
        missing = sorted(n for n in names if not re.search(r"\b%s\b" % re.escape(n), text))
        self.assertEqual(missing, [])

    def test_hostpc_page_names_every_setting(self):
        read = set()
        for src in glob.glob(os.path.join(SOURCE, "platform", "**", "*.cpp"), recursive=True):
            with open(src) as f:
                code = f.read()
            read |= set(re.findall(r'"(HOSTPC_[A-Z_]*[A-Z])_?"', code))
        self.assertIn("HOSTPC_VIDEO", read)
        text = plain(page("hostpc.7"))
        missing = sorted(v for v in read if v not in text)
        self.assertEqual(missing, [])


if __name__ == "__main__":
    unittest.main()
