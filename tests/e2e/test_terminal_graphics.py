"""Mode 13h in the terminal: what the terminal front end writes for each
kind of picture, decoded and compared with the picture's colours; the
probe of the terminal; resizing; restoration; symbols in tmux; sixels in a
real xterm."""

import array
import base64
import fcntl
import io
import os
import pty
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from PIL import Image

from suite import SHARE, TempDirTest, dac_to_8bit, expected_rgb, program

VUEPIC = program("vuepic")
FRAMES = program("frames_test_program")
KITTY_QUERY = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
DA1_QUERY = b"\x1b[c"


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("HOSTPC_") and k not in ("TMUX", "STY", "TERM_PROGRAM", "LC_TERMINAL",
                                                       "KITTY_WINDOW_ID", "DISPLAY", "WAYLAND_DISPLAY")}
    env.update(TERM="xterm-256color", COLORTERM="truecolor", HOSTPC_AUDIO="none")
    env.update(extra)
    return env


class Terminal:
    """A program in a pseudo-terminal of rows x cols cells of cell pixels,
    as a terminal emulator runs it; answers, when given, are what the
    terminal sends back to its probe."""

    def __init__(self, args, env, cwd, rows=30, cols=100, cell=(10, 20), answers=None):
        self.master, self.slave = pty.openpty()
        self.resize(rows, cols, cell)
        self.modes = termios.tcgetattr(self.slave)
        self.answers = answers
        self.data = b""
        self.proc = subprocess.Popen(args, env=env, cwd=cwd, stdin=self.slave, stdout=self.slave,
                                     stderr=subprocess.PIPE, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        self.query_at = None

    def resize(self, rows, cols, cell=(10, 20)):
        self.rows, self.cols, self.cell = rows, cols, cell
        fcntl.ioctl(self.master, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, cols * cell[0], rows * cell[1]))

    def pump(self, timeout=0.1):
        r, _, _ = select.select([self.master], [], [], timeout)
        if not r:
            return False
        try:
            chunk = os.read(self.master, 1 << 16)
        except OSError:
            return False
        self.data += chunk
        if self.query_at is None and DA1_QUERY in self.data:
            self.query_at = time.monotonic()
            if self.answers:
                os.write(self.master, self.answers)
        return True

    def until(self, test, timeout=20, what="output"):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            value = test(self.data)
            if value:
                return value
            self.pump()
        raise AssertionError("%s never came; the last bytes: %r" % (what, self.data[-300:]))

    def type(self, keys):
        os.write(self.master, keys)

    def finish(self, timeout=20):
        end = time.monotonic() + timeout
        while self.proc.poll() is None and time.monotonic() < end:
            self.pump()
        status = self.proc.wait(timeout=5)
        while self.pump(0.05):
            pass
        err = self.proc.stderr.read().decode()
        modes = termios.tcgetattr(self.slave)
        os.close(self.master)
        os.close(self.slave)
        return status, err, modes


def kitty_frames(data):
    """Each kitty picture sent whole: its keys (first chunk) and its payload."""
    frames, more = [], False
    for keys, payload in re.findall(rb"\x1b_G([^;\x1b]*);([^\x1b]*)\x1b\\", data):
        if keys.startswith(b"i=31"):
            continue
        if b"a=T" in keys:
            frames.append([dict(kv.split(b"=") for kv in keys.split(b",")), b""])
        frames[-1][1] += payload
        more = b"m=1" in keys
    if more:
        frames.pop()
    return [(k, base64.b64decode(p)) for k, p in frames]


def iterm_frames(data):
    return [(dict(kv.split(b"=") for kv in keys.split(b";")), base64.b64decode(payload))
            for keys, payload in re.findall(rb"\x1b\]1337;File=([^:]*):([A-Za-z0-9+/=]*)\x07", data)]


def sixel_frames(data):
    return re.findall(rb"\x1bP[0-9;]*q.*?\x1b\\", data, re.S)


def decode_sixel(dcs, directory):
    src, dst = os.path.join(directory, "frame.six"), os.path.join(directory, "frame.png")
    with open(src, "wb") as f:
        f.write(dcs)
    subprocess.run(["sixel2png", "-i", src, "-o", dst], check=True, capture_output=True)
    return Image.open(dst).convert("RGB")


def cursor_before(data, marker):
    """The cell (row, col, from 0) the last cursor position before marker names."""
    at = data.rfind(marker)
    moves = re.findall(rb"\x1b\[(\d+);(\d+)H", data[:at])
    row, col = moves[-1]
    return int(row) - 1, int(col) - 1


def scaled(picture, width, height):
    """The picture at width x height, each pixel the one of the 320 x 200
    that covers its top-left corner."""
    src = picture.load()
    out = Image.new("RGB", (width, height))
    dst = out.load()
    for y in range(height):
        sy = y * 200 // height
        for x in range(width):
            dst[x, y] = src[x * 320 // width, sy]
    return out


def make_noise(path):
    """All 256 colours at random places, each palette entry a distinct DAC colour."""
    rnd = random.Random(16)
    palette = []
    for i in range(256):
        palette += [(i * 4) % 256, (i * 36) % 256, 252 - (i * 4) % 256]
    im = Image.new("P", (320, 200))
    im.putpalette(palette)
    im.putdata([rnd.randrange(256) for _ in range(320 * 200)])
    im.save(path)
    return expected_rgb(Image.open(path))


# Every signal whose default ends a process, sent from outside.
ENDING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF,
                  signal.SIGXCPU, signal.SIGXFSZ, signal.SIGRTMIN + 2)


def restored(test, status, modes, before, data):
    test.assertEqual(modes, before, "the terminal's modes are put back")
    test.assertTrue(data.endswith(b"\x1b[?25h"), data[-60:])


class Pictures(TempDirTest):
    """The picture of each protocol, decoded from what is written."""

    def setUp(self):
        super().setUp()
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        self.testcard = expected_rgb(Image.open(self.path("TESTCARD.PCX")))

    def show(self, mode, decode, picture="TESTCARD.PCX", expected=None, **kw):
        expected = expected or self.testcard
        t = Terminal([VUEPIC, picture], clean_env(HOSTPC_TERMINAL_GRAPHICS=mode,
                                                  HOSTPC_VIDEO="terminal"), self.dir, **kw)
        # The first frame shows the picture as the program has drawn it.
        last = t.until(lambda d: (lambda f: f and decode(f[-1]) == expected and f[-1])(
            self.frames[mode](d)), what="the picture")
        t.type(b"x")
        status, err, modes = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(err, "")
        restored(self, status, modes, t.modes, t.data)
        return t, last

    frames = {"kitty": kitty_frames, "iterm": iterm_frames, "sixel": sixel_frames}

    def check_placement(self, t, cols, rows, width=None, height=None):
        cw, ch = t.cell
        width = width or cols * cw
        height = height or rows * ch
        self.assertAlmostEqual(width / height, 4 / 3, delta=max(cw / height, ch * 4 / 3 / height))
        # It fills the window's width or its height (the last row kept free
        # where the picture moves the cursor below it), and is centred.
        free_rows = t.rows - (0 if self.mode == "kitty" else 1)
        self.assertTrue(t.cols * cw - width < cw * 2 or free_rows * ch - height < ch * 2,
                        (width, height))
        self.assertLessEqual(rows, free_rows)

    def test_kitty_sends_the_frame_as_an_exact_png_over_a_4_to_3_area(self):
        self.mode = "kitty"
        t, (keys, png) = self.show("kitty", lambda f: Image.open(io.BytesIO(f[1])).convert("RGB"))
        self.assertEqual(Image.open(io.BytesIO(png)).size, (320, 200))
        cols, rows = int(keys[b"c"]), int(keys[b"r"])
        self.check_placement(t, cols, rows)
        row, col = cursor_before(t.data, b"\x1b_Ga=T")
        self.assertLessEqual(abs((t.cols - cols) - 2 * col), 1)
        self.assertLessEqual(abs((t.rows - rows) - 2 * row), 1)
        # The picture goes from the screen and the scrollback at the end.
        self.assertIn(b"\x1b_Ga=d,d=I,i=1", t.data[t.data.rfind(b"a=T"):])

    def test_iterm_sends_the_frame_as_an_exact_inline_png(self):
        self.mode = "iterm"
        t, (keys, png) = self.show("iterm", lambda f: Image.open(io.BytesIO(f[1])).convert("RGB"))
        self.assertEqual(int(keys[b"size"]), len(png))
        self.assertEqual(keys[b"preserveAspectRatio"], b"0")
        self.check_placement(t, int(keys[b"width"]), int(keys[b"height"]))

    def test_sixels_give_every_colour_at_the_scale_of_the_window(self):
        self.mode = "sixel"
        # Every one of the 256 colours; a window whose 4:3 area is not a
        # whole multiple of the picture.
        want = make_noise(self.path("NOISE.PCX"))
        t = None
        for rows, cols, cell in ((30, 100, (10, 20)), (24, 80, (9, 17))):
            decoded = {}

            def decode(dcs):
                if dcs not in decoded:
                    decoded[dcs] = decode_sixel(dcs, self.dir)
                return decoded[dcs]

            t = Terminal([VUEPIC, "NOISE.PCX"], clean_env(HOSTPC_TERMINAL_GRAPHICS="sixel",
                                                           HOSTPC_VIDEO="terminal"),
                         self.dir, rows=rows, cols=cols, cell=cell)
            # Sixel colours are given in percent: each comes back within
            # 255/100 of its 8-bit value, and distinct colours stay distinct.
            image = t.until(lambda d: (lambda f: f and decode(f[-1]))(sixel_frames(d)),
                            what="the picture")
            w, h = image.size
            self.assertEqual(h % 6, 0)
            self.check_placement(t, -(-w // cell[0]), -(-h // cell[1]), w, h)
            expected = scaled(want, w, h)
            a, b = image.load(), expected.load()
            worst = max(max(abs(p - q) for p, q in zip(a[x, y], b[x, y]))
                        for y in range(h) for x in range(w))
            self.assertLessEqual(worst, 3)
            pairs = {(a[x, y], b[x, y]) for y in range(0, h, 3) for x in range(0, w, 3)}
            self.assertEqual(len({p for p, _ in pairs}), len({q for _, q in pairs}))
            t.type(b"x")
            status, err, modes = t.finish()
            self.assertEqual((status, err), (0, ""))
            restored(self, status, modes, t.modes, t.data)


class Probe(TempDirTest):
    """The terminal is asked what it shows; one that never answers costs at
    most the probe's timeout."""

    def run_with(self, answers, env=None):
        # HOSTPC_VIDEO=auto with no display: the terminal shows the picture.
        t = Terminal([FRAMES, "still"], clean_env(**(env or {})), self.dir, answers=answers)
        t.until(lambda d: DA1_QUERY in d, what="the probe")
        # The first thing after the probe: the screen cleared for the picture.
        t.until(lambda d: b"\x1b[2J" in d[d.find(DA1_QUERY):], what="the picture's start")
        waited = time.monotonic() - t.query_at
        t.until(lambda d: re.search(rb"\x1b_Ga=T|\x1bP[0-9;]*q|\x1b\[[0-9;]*m\xe2", d), what="a frame")
        data = t.data
        t.type(b"\x1b")
        status, err, modes = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(modes, t.modes)
        return data, waited

    def test_what_the_terminal_answers_chooses_the_picture(self):
        kitty_ok = b"\x1b_Gi=31;OK\x1b\\"
        cases = [
            (kitty_ok + b"\x1b[?62;22c", rb"\x1b_Ga=T"),
            (b"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\\x1b[?63;1;2;4;6;9;15;22c", rb"\x1bP[0-9;]*q"),
            (b"\x1b[?1;2c", rb"\x1b\[0;38;2;"),
            (b"\x1b[6;18;9t\x1b[?64;4c", rb"\x1bP[0-9;]*q"),
        ]
        for answers, wanted in cases:
            with self.subTest(answers=answers):
                data, waited = self.run_with(answers)
                self.assertRegex(data, wanted)
                # The answers never reach the program as keys: it still waits for one.
                self.assertLess(waited, 1.0)

    def test_a_terminal_that_keeps_24_bit_colour_gets_it_whatever_term_says(self):
        # TERM=xterm and no COLORTERM: 16 colours, unless the terminal
        # answers that it kept the 24-bit colour it was asked back.
        env = {"TERM": "xterm", "COLORTERM": ""}
        cases = [
            (b"\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?1;2c", rb"\x1b\[0;38;2;"),
            (b"\x1bP1$r0;48;2;1;2;3m\x1b\\\x1b[?1;2c", rb"\x1b\[0;38;2;"),
            (b"\x1bP1$r0;48;5;16m\x1b\\\x1b[?1;2c", rb"\x1b\[0;(3|9)[0-7];(4|10)[0-7]m"),
            (b"\x1bP0$r\x1b\\\x1b[?1;2c", rb"\x1b\[0;(3|9)[0-7];(4|10)[0-7]m"),
        ]
        for answers, wanted in cases:
            with self.subTest(answers=answers):
                data, waited = self.run_with(answers, env)
                self.assertRegex(data[data.find(DA1_QUERY):], wanted)
                self.assertLess(waited, 1.0)

    def test_text_after_the_picture_takes_the_24_bit_colour_answered(self):
        answers = b"\x1bP1$r0;48:2::1:2:3m\x1b\\\x1b[?1;2c"
        t = Terminal([FRAMES, "still"], clean_env(TERM="xterm", COLORTERM=""), self.dir, answers=answers)
        t.until(lambda d: DA1_QUERY in d, what="the probe")
        t.until(lambda d: re.search(rb"\x1b\[[0-9;]*m\xe2", d[d.find(DA1_QUERY):]), what="a frame")
        mark = len(t.data)
        t.type(b"x")
        status, err, modes = t.finish()
        self.assertEqual((status, err), (0, ""))
        # Back in text mode, the screen is drawn in 24-bit colour.
        self.assertRegex(t.data[mark:], rb"\x1b\[0;38;2;\d+;\d+;\d+;48;2;")
        self.assertNotRegex(t.data[mark:], rb"38;5;")

    def test_a_size_beyond_any_screen_is_no_answer(self):
        # Cells of 4000 x 4000 and 2000 x 2000 pixels, a pty of 65535 x 65535
        # cells: the picture is placed as in a terminal that told nothing of
        # them (the VGA's 8 x 16 cells; 80 x 25 of them for the pty).
        cases = [((30, 100), b"\x1b[6;4000;4000t\x1b[?64;4c", (30, 100)),
                 ((25, 80), b"\x1b[6;2000;2000t\x1b[?64;4c", (25, 80)),
                 ((65535, 65535), b"\x1b[?64;4c", (25, 80))]
        for (rows, cols), answers, (shown_rows, shown_cols) in cases:
            with self.subTest(rows=rows, answers=answers):
                t = Terminal([FRAMES, "still"], clean_env(HOSTPC_VIDEO="terminal"), self.dir,
                             rows=rows, cols=cols, cell=(0, 0), answers=answers)
                frame = t.until(lambda d: (lambda f: f and f[0])(sixel_frames(d)), what="a frame")
                width, height = map(int, re.match(rb'\x1bP[0-9;]*q"1;1;(\d+);(\d+)', frame).groups())
                win_w, win_h = shown_cols * 8, (shown_rows - 1) * 16
                self.assertTrue(width <= win_w and height <= win_h, (width, height))
                self.assertTrue(win_w - width < 8 or win_h - height < 12, (width, height))
                t.type(b"x")
                status, err, modes = t.finish()
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(modes, t.modes)

    def test_a_terminal_that_never_answers_costs_only_the_timeout(self):
        data, waited = self.run_with(None)
        # 50 ms of probing, with room for a loaded machine.
        self.assertLess(waited, 0.5)
        self.assertRegex(data, rb"\x1b\[0;38;2;")  # symbols in truecolour

    def test_nothing_shown_is_said_once_after_the_terminal_is_restored(self):
        for env in ({"HOSTPC_TERMINAL_GRAPHICS": "none"}, {"TERM": "dumb"}):
            with self.subTest(env=env):
                t = Terminal([FRAMES, "still"], clean_env(HOSTPC_VIDEO="terminal", **env), self.dir)
                t.until(lambda d: b"\x1b[2J" in d, what="the cleared screen")
                t.type(b"x")
                status, err, modes = t.finish()
                self.assertEqual(status, 0)
                self.assertEqual(modes, t.modes)
                self.assertEqual(err.count("mode 13h"), 1, err)
                self.assertTrue(err.startswith("hostpc: ") and err.endswith("\n"), err)


class Frames(TempDirTest):
    def test_a_resize_during_a_fade_places_the_picture_anew_and_the_fade_goes_on(self):
        t = Terminal([FRAMES, "fade"], clean_env(HOSTPC_VIDEO="terminal",
                                                 HOSTPC_TERMINAL_GRAPHICS="kitty"), self.dir)
        t.until(lambda d: len(kitty_frames(d)) >= 4, what="the fade's first frames")
        t.resize(40, 90, (8, 16))
        mark = len(t.data)
        after = lambda d: kitty_frames(d[mark:])
        t.until(lambda d: any(k[b"c"] == b"90" for k, _ in after(d)), what="a frame for the new window")
        # The fade ends black: entries 1 to 254 at (0, 0, 0).
        def black(d):
            f = after(d)
            if not f:
                return False
            colours = Image.open(io.BytesIO(f[-1][1])).convert("RGB").getcolors(70000)
            return all(c == (0, 0, 0) or c in self.ends for _, c in colours)
        pal = [(i & 63, (i * 3) & 63, 63 - (i & 63)) for i in (0, 255)]
        self.ends = {tuple(dac_to_8bit(v) for v in p) for p in pal}
        t.until(black, what="the faded picture")
        self.assertIn(b"\x1b[2J", t.data[mark:])
        frames = after(t.data)
        self.assertGreater(len(frames), 5, "the fade is seen as a fade")
        t.type(b"x")
        status, err, modes = t.finish()
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(modes, t.modes)

    def test_frames_come_only_when_the_screen_changes_and_at_most_70_a_second(self):
        t = Terminal([FRAMES, "palette", "140"], clean_env(HOSTPC_VIDEO="terminal",
                                                          HOSTPC_TERMINAL_GRAPHICS="kitty"), self.dir)
        start = time.monotonic()
        status, err, modes = t.finish()
        elapsed = time.monotonic() - start
        self.assertEqual(status, 0)
        n = len(kitty_frames(t.data))
        self.assertLessEqual(n, 70 * elapsed + 2)
        self.assertGreater(n, 20)
        # A still picture waiting for a key is sent once, not every frame.
        t = Terminal([FRAMES, "still"], clean_env(HOSTPC_VIDEO="terminal",
                                                  HOSTPC_TERMINAL_GRAPHICS="kitty"), self.dir)
        t.until(lambda d: len(kitty_frames(d)) >= 1, what="the picture")
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            t.pump()
        self.assertEqual(len(kitty_frames(t.data)), 1)
        t.type(b"x")
        t.finish()

    def test_a_terminal_that_stops_reading_costs_frames_not_time(self):
        # Sixels of a moving picture: frames larger than the terminal's buffer.
        # The picture moves until a key comes, so the first frames come
        # however slowly this build makes them.
        t = Terminal([FRAMES, "keyed", "140"], clean_env(HOSTPC_VIDEO="terminal",
                                                         HOSTPC_TERMINAL_GRAPHICS="sixel"), self.dir)
        t.until(lambda d: len(sixel_frames(d)) >= 2, timeout=300, what="the first frames")
        # Then the terminal takes nothing more, and the program makes its
        # last 140 frames all the same: it never waits for the terminal.
        t.type(b"x")
        end, given_up = os.path.join(self.dir, "FRAMES.END"), time.monotonic() + 300
        while not os.path.exists(end) and t.proc.poll() is None and time.monotonic() < given_up:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(end), "the program ended before its frames")
        taken = len(t.data)
        status, err, modes = t.finish(timeout=300)
        self.assertEqual((status, err), (0, ""))
        # All that was left for the terminal then: what its buffer held, and
        # the rest of the one frame being sent when it stopped reading.
        frame = max(len(f) for f in sixel_frames(t.data))
        self.assertLess(len(t.data) - taken, frame + (1 << 16) + 4096)
        self.assertLess(len(sixel_frames(t.data)), 40)
        self.assertEqual(modes, t.modes)

    def test_a_late_answer_to_the_registers_reset_is_taken_in_before_the_end(self):
        # The terminal answers the reset of the colour registers late: with
        # the device attributes asked after it, or once the program has gone.
        # No byte of it may be left for the shell to read.
        reset = b"\x1b[?1;2S"
        for keys in (b"x", b"q"):  # "still" ends in text mode; a signal ends it in mode 13h
            with self.subTest(keys=keys):
                t = Terminal([FRAMES, "still"], clean_env(HOSTPC_VIDEO="terminal",
                                                          HOSTPC_TERMINAL_GRAPHICS="sixel"),
                             self.dir, answers=b"\x1b[?64;4c")
                t.until(lambda d: sixel_frames(d), what="the picture")
                mark = len(t.data)
                if keys == b"x":
                    t.type(keys)
                else:
                    t.proc.send_signal(signal.SIGTERM)
                asked = lambda d: reset in d[mark:] and DA1_QUERY in d[d.find(reset, mark):]
                while t.proc.poll() is None and not asked(t.data):
                    t.pump()
                os.write(t.master, b"\x1b[?1;0;16S\x1b[?64;4c")
                while t.proc.poll() is None:
                    t.pump()
                # What the shell would read next.
                modes = termios.tcgetattr(t.slave)
                raw = list(modes)
                raw[3] &= ~(termios.ICANON | termios.ECHO)
                raw[6] = list(raw[6])
                raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
                termios.tcsetattr(t.slave, termios.TCSANOW, raw)
                left = os.read(t.slave, 1024)
                termios.tcsetattr(t.slave, termios.TCSANOW, modes)
                status, err, modes = t.finish()
                self.assertEqual(left, b"")
                self.assertEqual(modes, t.modes)

    def test_every_signal_restores_the_terminal(self):
        for mode in ("kitty", "symbols"):
            for sig in ENDING_SIGNALS:
                with self.subTest(mode=mode, signal=sig):
                    t = Terminal([FRAMES, "still"], clean_env(HOSTPC_VIDEO="terminal",
                                                              HOSTPC_TERMINAL_GRAPHICS=mode),
                                 self.dir)
                    shown = {"kitty": lambda d: len(kitty_frames(d)) >= 1,
                             "symbols": lambda d: d.count(b"\x1b[2J") >= 2 and d.endswith(b"\x1b[0m")}
                    t.until(shown[mode], what="the picture")
                    t.proc.send_signal(sig)
                    status, err, modes = t.finish()
                    self.assertEqual(status, -sig, "it ends as the signal would have")
                    self.assertEqual(modes, t.modes)
                    tail = t.data[-80:]
                    self.assertTrue(tail.endswith(b"\x1b[0m\x1b[H\x1b[2J\x1b[?25h"), tail)
                    self.assertIn(b"\x1b\\", tail)  # a picture cut off is ended
                    if mode == "kitty":
                        self.assertIn(b"\x1b_Ga=d,d=I,i=1", tail)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class SymbolsInTmux(TempDirTest):
    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.sock, *args], check=True, capture_output=True,
                              text=True).stdout

    def setUp(self):
        super().setUp()
        self.sock = self.path("tmux.sock")
        # Four flat quarters: red, green, blue, white.
        im = Image.new("P", (320, 200))
        im.putpalette([252, 0, 0, 0, 252, 0, 0, 0, 252, 252, 252, 252] + [0] * 756)
        im.putdata([(x >= 160) + 2 * (y >= 100) for y in range(200) for x in range(320)])
        im.save(self.path("QUARTERS.PCX"))
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "100", "-y", "30", "env", "-i",
                  "PATH=/usr/bin:/bin", "TERM=tmux-256color", "COLORTERM=truecolor",
                  "HOME=" + self.dir, "bash", "--norc", "--noprofile")
        self.tmux("set-option", "-g", "status", "off")

    def tearDown(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)
        super().tearDown()

    def cells(self):
        rows = []
        for line in self.tmux("capture-pane", "-p", "-e", "-N", "-t", "0").split("\n"):
            row, fg, bg = [], None, None
            for sgr, text in re.findall(r"(?:\x1b\[([0-9;]*)m)?([^\x1b]*)", line):
                params = sgr.split(";") if sgr else []
                i = 0
                while i < len(params):
                    if params[i] in ("38", "48") and params[i + 1] == "2":
                        colour = tuple(int(v) for v in params[i + 2:i + 5])
                        fg, bg = (colour, bg) if params[i] == "38" else (fg, colour)
                        i += 5
                    else:
                        if params[i] in ("0", ""):
                            fg = bg = None
                        i += 1
                row += [(ch, fg, bg) for ch in text]
            rows.append(row)
        return rows

    def test_flat_areas_show_their_colours_and_the_shell_comes_back(self):
        self.tmux("send-keys", "-t", "0", "cd %s && %s QUARTERS.PCX; echo @@done" % (self.dir, VUEPIC),
                  "Enter")
        c = dac_to_8bit(63)
        want = {(0, 0): (c, 0, 0), (0, 1): (0, c, 0), (1, 0): (0, 0, c), (1, 1): (c, c, c)}

        def shown():
            rows = self.cells()
            # The picture: 80 x 30 cells of a 100 x 30 pane at 1:2 cells, centred.
            got = {}
            for (qy, qx), colour in want.items():
                r, col = 7 + 15 * qy, 30 + 40 * qx
                if r >= len(rows) or col >= len(rows[r]):
                    return False
                ch, fg, bg = rows[r][col]
                got[(qy, qx)] = fg if ch == "\u2588" else bg
            self.got = got
            return got == want
        self.got = None
        end = time.monotonic() + 20
        while not shown():
            self.assertLess(time.monotonic(), end, self.got)
            time.sleep(0.05)
        self.tmux("send-keys", "-t", "0", "x")
        end = time.monotonic() + 20
        while "@@done" not in self.tmux("capture-pane", "-p", "-t", "0"):
            self.assertLess(time.monotonic(), end)
            time.sleep(0.05)
        # The picture is gone: the text screen (blank) and the shell's line.
        lines = [l for l in self.tmux("capture-pane", "-p", "-t", "0").split("\n") if l.strip()]
        self.assertTrue(all("\u2588" not in l and "\u2580" not in l for l in lines), lines)


def xterm_available():
    return shutil.which("xterm") and shutil.which("Xvfb") and shutil.which("import")


@unittest.skipUnless(xterm_available(), "xterm, Xvfb or ImageMagick is missing")
class SixelsInXterm(TempDirTest):
    def test_xterm_as_a_vt340_shows_the_picture_in_its_colours(self):
        from xvfb import Xvfb
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        want = expected_rgb(Image.open(self.path("TESTCARD.PCX")))
        with Xvfb("1024x768x24") as x:
            # The terminal, not a window on the same display, shows the picture.
            env = clean_env(HOSTPC_VIDEO="terminal", **x.env())
            env.pop("COLORTERM")
            env["TERM"] = "xterm"

            def shown(image):
                found = self.picture_region(image, want)
                return (found if found and found[1] > 0.95 else None), "the picture never showed: %r" % (found,)

            box = self.in_xterm(x, ["-ti", "vt340"], env, shown)[0]
            self.assertAlmostEqual((box[2] - box[0]) / (box[3] - box[1]), 4 / 3, delta=0.02)

    def test_plain_xterm_gets_symbols_in_24_bit_colour(self):
        # TERM=xterm names 8 colours, but xterm keeps a 24-bit colour when
        # asked back: the symbols come in the picture's own colours.
        from xvfb import Xvfb
        shutil.copy(os.path.join(SHARE, "TESTCARD.PCX"), self.path("TESTCARD.PCX"))
        want = expected_rgb(Image.open(self.path("TESTCARD.PCX")))
        with Xvfb("1024x768x24") as x:
            env = clean_env(HOSTPC_VIDEO="terminal", HOSTPC_TERMINAL_GRAPHICS="symbols", **x.env())
            env.pop("COLORTERM")
            env["TERM"] = "xterm"

            def shown(image):
                found = self.picture_region(image, want)
                error = found and self.mean_error(image.crop(found[0]), want)
                return error is not None and error <= 10, "mean colour error %r" % (error,)

            self.in_xterm(x, [], env, shown)

    def in_xterm(self, x, options, env, shown):
        """VUEPIC showing TESTCARD.PCX in an xterm of 100 x 36 cells on the X
        server x, with screenshots taken until shown(image) gives a result
        (result, what to say if it never comes): that result."""
        xterm = subprocess.Popen(
            ["xterm", *options, "-geometry", "100x36+0+0", "-fa", "Mono", "-fs", "10", "-e", VUEPIC,
             "TESTCARD.PCX"], cwd=self.dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            shot = self.path("xterm.png")
            end = time.monotonic() + 30
            while True:
                x.screenshot(shot)
                result, why = shown(Image.open(shot).convert("RGB"))
                if result:
                    return result
                self.assertLess(time.monotonic(), end, why)
                time.sleep(0.1)
        finally:
            xterm.terminate()
            xterm.wait(timeout=10)

    @staticmethod
    def mean_error(region, want, cell=(8, 17)):
        """The mean difference, of 255, of each colour component of each
        cell (8 x 17 pixels: xterm's Mono at 10 points) from the picture's
        there: the colours, not the symbols' shapes."""
        expected = scaled(want, *region.size)
        a, b = region.load(), expected.load()
        w, h = region.size
        cw, ch = cell
        total = n = 0
        for cy in range(0, h - ch + 1, ch):
            for cx in range(0, w - cw + 1, cw):
                sa, sb = [0, 0, 0], [0, 0, 0]
                for y in range(cy, cy + ch):
                    for x in range(cx, cx + cw):
                        for k in range(3):
                            sa[k] += a[x, y][k]
                            sb[k] += b[x, y][k]
                total += sum(abs(p - q) for p, q in zip(sa, sb)) / (cw * ch)
                n += 3
        return total / n

    @staticmethod
    def picture_region(image, want):
        """The picture's region in the terminal's window (its bounding box
        of anything but the white background and the black outside), and
        the share of its pixels that have the picture's colour there, to
        sixel's precision."""
        from PIL import ImageChops
        white = Image.new("RGB", image.size, (255, 255, 255))
        not_white = ImageChops.difference(image, white).convert("L").point(lambda v: 255 if v else 0)
        not_black = image.convert("L").point(lambda v: 255 if v else 0)
        box = ImageChops.multiply(not_white, not_black).getbbox()
        if not box or (box[2] - box[0]) * (box[3] - box[1]) < 10000:
            return None
        region = image.crop(box)
        expected = scaled(want, *region.size)
        a, b = region.load(), expected.load()
        w, h = region.size
        close = sum(1 for y in range(1, h, 3) for x in range(1, w, 3)
                    if max(abs(p - q) for p, q in zip(a[x, y], b[x, y])) <= 3)
        return box, close / (len(range(1, h, 3)) * len(range(1, w, 3)))


if __name__ == "__main__":
    unittest.main()
