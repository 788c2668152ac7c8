"""DOS sources as they were written (tests/dos/), built with the overlay
command `c++ -o PROG PROG.CPP $(pkg-config --cflags --libs tessera-dos)`
against the build tree, and run headless: each gives what DOS gives, and
the compiler names the lines that depend on DOS integer widths."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from installed import BUILD, SOURCE
from suite import run

DOS_SOURCES = os.path.join(SOURCE, "tests", "dos")
# The build tree's tessera.pc and tessera-dos.pc (NAME-uninstalled.pc).
UNINSTALLED = os.path.join(BUILD, "packaging", "uninstalled")


def overlay_flags(env=None):
    env = dict(env or os.environ)
    env.setdefault("PKG_CONFIG_PATH", UNINSTALLED)
    r = subprocess.run(["pkg-config", "--cflags", "--libs", "tessera-dos"], env=env,
                       capture_output=True, text=True, check=True)
    return r.stdout.split()


def compile_dos(source, out, flags):
    return subprocess.run(["c++", "-o", out, source, *flags], capture_output=True, text=True,
                          timeout=300)


def width_lines(path):
    """The lines that make a far pointer to int, unsigned or long from MK_FP."""
    pattern = re.compile(r"\b(int|unsigned|long)\s+far\s*\*.*MK_FP")
    with open(path) as f:
        return {n for n, line in enumerate(f, 1) if pattern.search(line)}


def warnings_of(stderr, name):
    """(line, text) of each warning the compiler gave for the program's own lines."""
    found = set()
    for m in re.finditer(rf"^(?:.*/)?{re.escape(name)}:(\d+):\d+: (?:warning|note): (.*)$", stderr, re.M):
        found.add((int(m.group(1)), m.group(2)))
    return found


@unittest.skipUnless(shutil.which("pkg-config") and shutil.which("c++"), "needs pkg-config and c++")
class DosPrograms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        cls.flags = overlay_flags()
        cls.built = {}
        for source in sorted(os.listdir(DOS_SOURCES)):
            if not source.endswith(".CPP"):
                continue
            name = source[:-4]
            out = os.path.join(cls.tmp, name + ".EXE")
            cls.built[name] = (compile_dos(os.path.join(DOS_SOURCES, source), out, cls.flags), out)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def program(self, name):
        r, out = self.built[name]
        self.assertEqual(r.returncode, 0, r.stderr)
        return out

    def test_every_program_builds_as_written_and_only_width_lines_are_named(self):
        self.assertEqual(len(self.built), 6)
        for name, (r, _) in self.built.items():
            with self.subTest(name):
                self.assertEqual(r.returncode, 0, r.stderr)
                source = os.path.join(DOS_SOURCES, name + ".CPP")
                # Every warning is one of a width line, and every width line has one.
                warned = {line for line, text in warnings_of(r.stderr, os.path.basename(source))
                          if "in expansion of macro 'MK_FP'" in text.replace("\u2018", "'").replace("\u2019", "'")}
                self.assertEqual(warned, width_lines(source), r.stderr)
                self.assertEqual(r.stderr.count("warning:"), len(width_lines(source)), r.stderr)
        self.assertTrue(width_lines(os.path.join(DOS_SOURCES, "WINDOWS.CPP")))

    def test_windows_and_cells(self):
        r = run([self.program("WINDOWS")], cwd=self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [
            "cursor 1 3",                    # the 30 characters filled the window and scrolled it
            "line  the windo attr 1E",       # the first row scrolled away
            "line w          attr 1E",       # clreol from column 3 of row 2
            "line            attr 1E",
            "cell 1E20",                     # the low half of a 32-bit read is the first cell
            "step 4",                        # a width line: 2 on DOS
        ])

    def test_mode_13h_through_the_bios_a_far_pointer_and_the_dac(self):
        from PIL import Image
        shot = os.path.join(self.tmp, "mode13.png")
        r = run([self.program("MODE13")], cwd=self.tmp,
                env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(),
                         ["dac 63 0 0", "pixel 1 2", "segment A000 offset 0140"])
        with Image.open(shot) as im:
            rgb = im.convert("RGB")
            self.assertEqual(rgb.getpixel((7, 7)), (255, 0, 0))
            self.assertEqual(rgb.getpixel((8, 7)), (0, 0, 255))

    def test_bios_keys_and_ticks(self):
        r = run([self.program("KEYTICK")], cwd=self.tmp, env={"HOSTPC_KEYS": "a Alt+X F1"})
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stdout.decode().splitlines()
        self.assertEqual(lines[:5], ["waiting 1E61", "key 1E61", "key 2D00", "key 3B00", "ticks 18"])
        self.assertIn(lines[5], ["delay 18", "delay 19"])  # 1000 ms is 18.2 ticks
        self.assertEqual(lines[6], "shift 00")

    def test_files_find_and_attributes(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        r = run([self.program("FILES")], cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), [
            "C:\\DATA\\REPORT.TXT", "found REPORT.TXT 10", "found NOTES.DOC 6", "read total 42",
            "attrib 01 write -1 read 0", "remove -1", "remove 0", "exists -1",
            "C:|\\DATA\\|notes|.DOC"])
        with open(os.path.join(work, "DATA", "NOTES.DOC"), "rb") as f:
            self.assertEqual(f.read(), b"abcdef")
        self.assertFalse(os.path.exists(os.path.join(work, "DATA", "REPORT.TXT")))

    def test_child_environment_and_breaks(self):
        work = tempfile.mkdtemp(dir=self.tmp)
        shutil.copy(self.program("PROCSIG"), os.path.join(work, "PROCSIG.EXE"))
        r = run([os.path.join(work, "PROCSIG.EXE")], cwd=work,
                env={"HOSTPC_KEYS": "Ctrl+C Ctrl+C Ctrl+C"})
        self.assertEqual(r.stdout.decode().splitlines(), [
            "child sees hello", "child gave 7", "breaks 2", "break 3: ending"])
        self.assertEqual(r.returncode, 1, r.stderr)  # the handler gave 0: ended as a break ends

    def test_tessera_in_the_global_namespace(self):
        from PIL import Image
        shot = os.path.join(self.tmp, "tessdemo.png")
        r = run([self.program("TESSDEMO")], cwd=self.tmp,
                env={"HOSTPC_KEYS": "Esc", "HOSTPC_SCREENSHOT": shot})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines(), ["pixel 1 15", "abs 5 -32768"])
        with Image.open(shot) as im:
            rgb = im.convert("RGB")
            self.assertEqual(rgb.getpixel((5, 100)), (255, 0, 0))
            self.assertEqual(rgb.getpixel((200, 50)), (255, 255, 255))


@unittest.skipUnless(shutil.which("pkg-config") and shutil.which("c++"), "needs pkg-config and c++")
class OverlayBuilds(unittest.TestCase):
    """Small sources compiled with the overlay's flags."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name
        self.flags = overlay_flags()

    def tearDown(self):
        self._tmp.cleanup()

    def build(self, text, name="PROG.CPP"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        out = os.path.join(self.tmp, "PROG")
        return compile_dos(path, out, self.flags), out

    def test_the_forms_of_main(self):
        cases = [
            ("void main(void) { puts(\"v\"); return; }", [], b"v\n", 0),
            ("void main(int argc, char *argv[]) { if (argc > 1) { puts(argv[1]); return; } }",
             ["arg"], b"arg\n", 0),
            ("main(int argc, char *argv[]) { printf(\"%d\\n\", argc); return 3; }", ["x"], b"2\n", 3),
            ("main() { puts(\"bare\"); }", [], b"bare\n", 0),
            ("int main(int argc, char **argv, char **envp) { return envp[0] ? 5 : 6; }", [], b"", 5),
            ("int main() { return 4; }", [], b"", 4),
        ]
        for body, args, out, status in cases:
            with self.subTest(body):
                r, prog = self.build("#include <stdio.h>\n" + body + "\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")
                p = run([prog, *args], cwd=self.tmp)
                self.assertEqual((p.stdout, p.returncode), (out, status), p.stderr)

    def test_absent_names_are_errors_that_name_them(self):
        for call in ["setvect(8, 0)", "farrealloc(0, 10)", "harderr(0)",
                     "realloc(malloc(10), 20)", "gets(pointer)"]:
            with self.subTest(call):
                r, _ = self.build("#include <dos.h>\n#include <stdlib.h>\n#include <stdio.h>\n"
                                  "void main() { char *pointer = 0; " + call + "; }\n")
                self.assertNotEqual(r.returncode, 0)
                self.assertIn(call.split("(")[0], r.stderr)
                if not call.startswith("gets"):
                    self.assertIn("is not in the DOS overlay", r.stderr)

    def test_errors_stay_errors_and_authentic_warnings_do_not_fail(self):
        r, _ = self.build("#include <stdio.h>\nvoid show(char *s) { puts(s); }\n"
                          "void main() { show(\"literal\"); }\n")
        self.assertEqual(r.returncode, 0, r.stderr)  # a literal as char *: a warning at most
        r, _ = self.build("#include <stdio.h>\nvoid main() { const char *c = \"x\"; char *p = c; }\n")
        self.assertNotEqual(r.returncode, 0)  # the overlay lets no real error through
        self.assertNotIn("-Werror", self.flags)
        self.assertNotIn("-pedantic-errors", self.flags)
        self.assertNotIn("-fpermissive", self.flags)

    def test_far_pointers_of_any_width_and_their_warnings(self):
        r, prog = self.build(
            "#include <dos.h>\n#include <stdio.h>\n"
            "struct pair { unsigned char a, b; };\n"
            "void main() {\n"
            "  unsigned short far *w = MK_FP(0xB800, 0);\n"
            "  unsigned long far *l = MK_FP(0x40, 0x6C);\n"
            "  struct pair far *p = MK_FP(0xB800, 2);\n"
            "  w[0] = 0x1741; w[1] = 0x1842;\n"
            "  printf(\"%c %02X %d %d\\n\", p->a, p->b, (int)(w + 3 - w), w < w + 1);\n"
            "  printf(\"%04X:%04X\\n\", FP_SEG(w + 1), FP_OFF(w + 1));\n"
            "}\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        warned = {line for line, _ in warnings_of(r.stderr, "PROG.CPP")}
        self.assertIn(6, warned)      # unsigned long: 8 bytes here
        self.assertNotIn(5, warned)   # unsigned short keeps the DOS width
        self.assertNotIn(7, warned)
        p = run([prog], cwd=self.tmp)
        self.assertEqual(p.stdout, b"B 18 3 1\nB800:0002\n")

    def test_a_format_of_the_wrong_width_is_named(self):
        # ftell gives a DOS long (32 bits); %ld reads a host long (64).
        r, _ = self.build("#include <stdio.h>\nvoid main() {\n  FILE *f = fopen(\"X\", \"r\");\n"
                          "  printf(\"%ld\\n\", ftell(f));\n  printf(\"%d\\n\", (int)ftell(f));\n}\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({line for line, text in warnings_of(r.stderr, "PROG.CPP")
                          if "-Wformat" in text}, {4})

    def test_names_that_expand_to_other_names(self):
        # farfree is free, getchar and putc are getc and fputc, stdin is the
        # DOS one: each must reach its call once, not be taken up again.
        r, prog = self.build(
            "#include <stdio.h>\n#include <stdlib.h>\n#include <alloc.h>\n#include <mem.h>\n"
            "#include <time.h>\n#include <dos.h>\n#include <string.h>\n#include \"TESSERA.H\"\n"
            "int main() {\n"
            "  unsigned char far *buf = (unsigned char far *)farmalloc(64000L);\n"
            "  struct time t; struct date d; time_t now = time(NULL);\n"
            "  struct tm *tm = localtime(&now); char *copy = strdup(\"dup\");\n"
            "  int c = getchar();\n"
            "  _fmemset(VideoBuffer, 3, 64000u); _fmemcpy(buf, VideoBuffer, 64000u);\n"
            "  gettime(&t); getdate(&d);\n"
            "  printf(\"%d %d %s %c\\n\", buf[63999], tm->tm_year + 1900 == d.da_year, copy, c);\n"
            "  farfree(buf); free(copy); putc('!', stdout);\n"
            "  _AH = 0x00; _AL = 0x13; geninterrupt(0x10);\n"
            "  _AH = 0x0F; geninterrupt(0x10); printf(\" mode %02X\\n\", _AL);\n"
            "  clock_t start = clock(); delay(2000);\n"
            "  printf(\"%d\\n\", (int)((clock() - start) / CLK_TCK + 0.5));\n"
            "  return 0;\n}\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        p = run([prog], cwd=self.tmp, input=b"x\n")
        self.assertEqual(p.stdout, b"3 1 dup x\n! mode 13\n2\n", p.stderr)

    def test_tessera_pc_is_left_as_it_was(self):
        env = dict(os.environ, PKG_CONFIG_PATH=UNINSTALLED)
        flags = subprocess.run(["pkg-config", "--cflags", "tessera"], env=env,
                               capture_output=True, text=True, check=True).stdout
        self.assertNotIn(os.path.join(SOURCE, "overlay"), flags.split())
        self.assertNotIn("-include", flags.split())


if __name__ == "__main__":
    unittest.main()
