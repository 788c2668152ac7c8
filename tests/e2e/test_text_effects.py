"""TESSERA's text output and effects in a real terminal: a test program runs
them on a pseudo-terminal of 80 x 25 and records the text screen after each
step; the bytes the terminal received, played through pyte's terminal
emulator, must show the same screen: each cell's code-page-437 character as
its Unicode glyph, its attribute as SGR colours (and blink), and the cursor
where the BIOS has it, with its shape."""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

try:
    import pyte
except ImportError:  # the system Python has it (python3-pyte)
    pyte = None

BIN = os.path.abspath(os.environ.get("SUITE_BIN", "../../build/bin"))
PROGRAM = os.path.join(BIN, "effects_test_program")

# Code page 437 as a PC's character generator draws it: the glyphs of the
# control codes, then the codec's characters; 00h shows as a blank.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPH = [LOW[b] if b < 0x20 else "⌂" if b == 0x7F else bytes([b]).decode("cp437") for b in range(256)]

# The text colours of the VGA's default palette.
COLOUR = ["000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
          "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff"]


class Terminal(pyte.Screen if pyte else object):
    """pyte's screen, which also keeps SGR 5 (blink) for every cell drawn."""

    def __init__(self):
        super().__init__(80, 25)
        self.blinking = False
        self.blink = {}

    def select_graphic_rendition(self, *attrs, **kw):
        for a in attrs or (0,):
            if a == 0 or a == 25:
                self.blinking = False
            elif a == 5:
                self.blinking = True
        super().select_graphic_rendition(*attrs, **kw)

    def draw(self, data):
        for ch in data:
            self.blink[(self.cursor.y, self.cursor.x)] = self.blinking
            super().draw(ch)


class Run:
    """The test program on a pseudo-terminal, with everything it sent."""

    def __init__(self, directory, args=()):
        self.dir = directory
        self.out = b""
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "COLORTERM": "truecolor",
               "HOSTPC_AUDIO": "none", "HOSTPC_VIDEO": "terminal"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.execve(PROGRAM, [PROGRAM, *args], env)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def read(self, timeout):
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return False
        self.out += chunk
        return bool(chunk)

    def until(self, done, what, timeout=20):
        end = time.time() + timeout
        while not done():
            if time.time() > end:
                raise AssertionError("%s never came; the terminal got %r" % (what, self.out[-300:]))
            self.read(0.05)

    def quiet(self, seconds=0.3):
        while self.read(seconds):
            pass

    def checkpoint(self, n):
        """The recorded screen n, once the program waits for a key after it."""
        path = os.path.join(self.dir, "SCREEN%d.DAT" % n)
        self.until(lambda: os.path.exists(path) and os.path.getsize(path) == 4004, path)
        self.quiet()
        with open(path, "rb") as f:
            return f.read()

    def key(self, k=b"x"):
        os.write(self.fd, k)

    def end(self):
        status = None
        end = time.time() + 20
        while time.time() < end:
            self.read(0.05)
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            _, status = os.waitpid(self.pid, 0)
        self.quiet(0.1)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


def play(stream):
    term = Terminal()
    pyte.ByteStream(term).feed(stream)
    return term


def frames(stream):
    """The terminal after each frame the front end sent: a frame that draws
    cells starts by hiding the cursor, and a cleared screen starts anew."""
    term = Terminal()
    feeder = pyte.ByteStream(term)
    for part in re.split(rb"(?=\x1b\[\?25l|\x1b\[0m\x1b\[H\x1b\[2J)", stream):
        feeder.feed(part)
        yield term


def cell_history(stream, row, col):
    """The characters a cell showed, one entry per change."""
    seen = []
    for term in frames(stream):
        ch = term.buffer[row][col].data
        if not seen or seen[-1] != ch:
            seen.append(ch)
    return "".join(seen)


def last_shape(stream):
    shapes = re.findall(rb"\x1b\[(\d) q", stream)
    return int(shapes[-1]) if shapes else None


@unittest.skipUnless(pyte, "pyte is not installed")
class TextEffectsInATerminal(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        run = Run(cls.tmp.name)
        cls.screens, cls.streams = {}, {}
        try:
            cls.screens[1] = run.checkpoint(1)
            cls.streams[1] = run.out
            # Each busy indicator runs until a key comes: the key is typed
            # once its first glyph is on the terminal, so a pass is drawn.
            start = len(run.out)
            run.key()
            for first in "-▼▒▌_":
                run.until(lambda: first.encode() in run.out[start:], "the glyph " + first)
                start = len(run.out)
                run.key()
            cls.screens[2] = run.checkpoint(2)
            cls.streams[2] = run.out
            run.key()
            cls.screens[3] = run.checkpoint(3)
            cls.streams[3] = run.out
            run.key()
            cls.screens[4] = run.checkpoint(4)
            cls.streams[4] = run.out
            run.key()
        finally:
            cls.status = run.end()
            cls.out = run.out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def same_screen(self, n):
        """The terminal shows recorded screen n cell for cell, and its cursor."""
        record = self.screens[n]
        term = play(self.streams[n])
        wrong = []
        for row in range(25):
            for col in range(80):
                code, attr = record[(row * 80 + col) * 2], record[(row * 80 + col) * 2 + 1]
                got = term.buffer[row][col]
                want = (GLYPH[code], COLOUR[attr & 15], COLOUR[(attr >> 4) & 7], bool(attr & 0x80))
                seen = (got.data, got.fg, got.bg, term.blink.get((row, col), False))
                if seen != want:
                    wrong.append("row %d col %d: %r, not %r" % (row, col, seen, want))
        self.assertEqual(wrong[:10], [], "%d cells differ" % len(wrong))
        cur_row, cur_col, start, end = record[4000:4004]
        hidden = bool(start & 0x20) or (start & 0x1F) > (end & 0x1F)
        self.assertEqual(term.cursor.hidden, hidden)
        if not hidden:
            self.assertEqual((term.cursor.y, term.cursor.x), (cur_row, cur_col))
        return term, (start, end)

    def test_the_program_ends_well(self):
        self.assertEqual(self.status, 0, self.out[-300:])
        # The cursor is shown again at the end.
        self.assertGreater(self.out.rindex(b"\x1b[?25h"), self.out.rindex(b"\x1b[?25l"))

    def test_output_routines_colours_and_glyphs(self):
        term, shape = self.same_screen(1)
        # Spot checks that do not lean on the record: yellow on blue at the
        # right edge, control codes drawn as glyphs, a blinking white cell,
        # the bars' shade and half blocks.
        self.assertEqual(term.display[0][78:], "AB")
        self.assertEqual((term.buffer[0][78].fg, term.buffer[0][78].bg), ("ffff55", "0000aa"))
        self.assertEqual(term.display[1][:11], "☺☻♥•◘◙♪←▲▼⌂")
        self.assertEqual(term.buffer[2][0].data, "█")
        self.assertTrue(term.blink[(2, 0)])
        self.assertEqual(term.display[3][9:15], "placed")
        self.assertEqual(term.display[5][4:15], "▓" * 10 + " ")
        self.assertEqual(term.display[7][:4], "Bar:")
        self.assertEqual(term.display[8][:13], "▄" * 12 + " ")
        self.assertEqual(shape, (0, 7))
        self.assertEqual(last_shape(self.streams[1]), 1)  # the solid block
        self.assertEqual((term.cursor.y, term.cursor.x), (19, 39))

    def test_busy_indicators_draw_their_glyphs_in_order(self):
        term, _ = self.same_screen(2)
        stream = self.streams[2][len(self.streams[1]):]
        # Each style draws at its own column of row 14; a pass ends with the
        # cursor back on its first cell, style 4 one cell to the left.
        passes = [("-\\|/-\\|/", 19), ("▼<▲>", 29), ("▒░ ░▓░ ░▒", 39), ("▌█ █", 49), ("_▄█▀█▄", 59)]
        for style, (glyphs, col) in enumerate(passes, 1):
            with self.subTest(style=style):
                history = cell_history(stream, 13, col)
                self.assertIn(glyphs, history)
        self.assertEqual(term.display[13][49:52], "██▐")
        self.assertEqual(term.display[13][19], "/")
        self.assertEqual(term.display[13][29], ">")
        self.assertEqual(term.display[13][59], "▄")
        self.assertEqual(last_shape(stream), 1)

    def test_typewriter_breaks_after_79_and_hides_the_cursor(self):
        term, shape = self.same_screen(3)
        # 79 characters, then the line break, then the rest.
        self.assertEqual(term.display[16],
                         "Typed ► and ◄ with no click, on and on until the row is full and the text goes  ")
        self.assertEqual(term.display[17].rstrip(), "on below")
        self.assertTrue(term.cursor.hidden)
        self.assertTrue(shape[0] & 0x20)

    def test_centred_fade_goes_through_the_greys_and_ends_empty(self):
        term, shape = self.same_screen(4)
        # The text's first cell, column (80 - 12) / 2 = 34 of row 5, in the
        # colours of the seven stages, on the window's blue.
        stream = self.streams[4][len(self.streams[3]):]
        shades = []
        for t in frames(stream):
            c = t.buffer[4][33]
            if c.data == "C" and (not shades or shades[-1] != c.fg):
                shades.append(c.fg)
                self.assertEqual(c.bg, "0000aa")
        self.assertEqual(shades, ["000000", "555555", "aaaaaa", "ffffff", "aaaaaa", "555555", "000000"])
        self.assertEqual(term.display, [" " * 80] * 25)
        self.assertEqual((term.cursor.y, term.cursor.x), (0, 0))
        self.assertEqual(shape, (6, 7))
        self.assertEqual(last_shape(stream), 3)  # the normal underline


class TextEffectsHeadless(unittest.TestCase):
    """Without a terminal, standard output is no console: the typewriter's
    text goes to the pipe and the screen does not show it, unless
    HOSTPC_STDOUT=console makes standard output the console."""

    def test_standard_output_on_the_screen_only_as_the_console(self):
        typed = b"Typed \x10 and \x11 with no click"
        for setting, on_screen in (("auto", False), ("console", True)):
            with self.subTest(setting=setting), tempfile.TemporaryDirectory() as d:
                env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_")}
                env.update(HOSTPC_VIDEO="none", HOSTPC_AUDIO="none", HOSTPC_CLOCK="virtual",
                           HOSTPC_KEYS=" ".join("x" * 12), HOSTPC_STDOUT=setting,
                           XDG_CONFIG_HOME=d)
                r = subprocess.run([PROGRAM], cwd=d, env=env, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(os.path.join(d, "SCREEN3.DAT"), "rb") as f:
                    screen = f.read()
                row = bytes(screen[(16 * 80 + c) * 2] for c in range(80))  # row 17
                self.assertEqual(row.startswith(typed), on_screen, row)
                self.assertEqual(typed in r.stdout, not on_screen, r.stdout)


if __name__ == "__main__":
    unittest.main()
