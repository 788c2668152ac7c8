#!/usr/bin/env python3
"""Pictures of mode 13h in the terminal for the documentation, made from
what the terminal front end writes: the program runs in a pseudo-terminal
of 100 x 30 cells of 10 x 20 pixels, and its last frame is drawn as a
terminal would draw it.

    terminal_pictures.py KIND OUT.png PROGRAM [ARGS...]

KIND is kitty, sixel, symbols (24-bit), symbols-256 or symbols-16. The
program runs in the current directory, and is sent a key once it waits
for one (its screenshot is written then) and the frame it showed has
reached the terminal.
"""

import base64
import fcntl
import io
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

from PIL import Image

ROWS, COLS, CW, CH = 30, 100, 10, 20

# The xterm colours of the 16 ANSI colours, for symbols in 16 colours.
ANSI16 = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
          (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
          (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def xterm256(n):
    if n < 16:
        return ANSI16[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return steps[n // 36], steps[n // 6 % 6], steps[n % 6]
    v = 8 + 10 * (n - 232)
    return v, v, v


def capture(kind, args):
    graphics, _, colours = kind.partition("-")
    env = {k: v for k, v in os.environ.items() if not k.startswith("HOSTPC_") and k not in ("DISPLAY", "COLORTERM")}
    env.update(HOSTPC_VIDEO="terminal", HOSTPC_AUDIO="none", HOSTPC_TERMINAL_GRAPHICS=graphics,
               TERM={"256": "xterm-256color", "16": "xterm"}.get(colours, "xterm-256color"))
    if graphics == "symbols" and not colours:
        env["COLORTERM"] = "truecolor"
    shot_dir = tempfile.TemporaryDirectory()
    shot = os.path.join(shot_dir.name, "waiting.png")
    env["HOSTPC_SCREENSHOT"] = shot
    master, slave = pty.openpty()
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, COLS * CW, ROWS * CH))
    proc = subprocess.Popen(args, env=env, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                            start_new_session=True, preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    out = b""
    start = time.monotonic()
    keyed = False
    while proc.poll() is None:
        if select.select([master], [], [], 0.1)[0]:
            out += os.read(master, 1 << 20)
        elif not keyed and os.path.exists(shot):
            # The program waits for a key and the terminal has read all it wrote.
            os.write(master, b"x")
            keyed = True
        if time.monotonic() - start > 120:
            proc.kill()
            raise SystemExit("the program did not end")
    # What the program wrote just before it ended is still to be read.
    os.close(slave)
    while True:
        try:
            chunk = os.read(master, 1 << 20)
        except OSError:  # EIO: nothing is left and no one holds the other end
            break
        if not chunk:
            break
        out += chunk
    os.close(master)
    shot_dir.cleanup()
    # What the program showed up to the key: everything before it left mode 13h.
    return out[:out.rfind(b"\x1b[0m\x1b[H\x1b[2J")]


def cursor_before(data, at):
    moves = re.findall(rb"\x1b\[(\d+);(\d+)H", data[:at])
    row, col = moves[-1]
    return int(row) - 1, int(col) - 1


def kitty(data, canvas):
    frames = re.findall(rb"\x1b_Ga=T([^;]*);(.*?)(?=\x1b_Ga=T|$)", data, re.S)
    keys, body = frames[-1]
    payload = b"".join(re.findall(rb";([A-Za-z0-9+/=]*)\x1b\\", b";" + body))
    cols, rows = int(re.search(rb"c=(\d+)", keys).group(1)), int(re.search(rb"r=(\d+)", keys).group(1))
    row, col = cursor_before(data, data.rfind(b"\x1b_Ga=T"))
    im = Image.open(io.BytesIO(base64.b64decode(payload))).convert("RGB")
    canvas.paste(im.resize((cols * CW, rows * CH), Image.NEAREST), (col * CW, row * CH))


def sixel(data, canvas):
    at = data.rfind(b"\x1bP")
    row, col = cursor_before(data, at)
    dcs = data[at:data.index(b"\x1b\\", at)].decode()
    m = re.match(r'\x1bP[0-9;]*q"1;1;(\d+);(\d+)', dcs)
    width, height = int(m.group(1)), int(m.group(2))
    im = Image.new("RGB", (width, height))
    px = im.load()
    regs, colour, x, band = {}, 0, 0, 0
    for tok in re.finditer(r"#(\d+)(?:;2;(\d+);(\d+);(\d+))?|!(\d+)(.)|([?-~])|(\$)|(-)", dcs[m.end():]):
        if tok.group(1):
            colour = int(tok.group(1))
            if tok.group(2):
                regs[colour] = tuple((int(tok.group(i)) * 255 + 50) // 100 for i in (2, 3, 4))
            continue
        if tok.group(8):
            x = 0
            continue
        if tok.group(9):
            x, band = 0, band + 6
            continue
        n, ch = (int(tok.group(5)), tok.group(6)) if tok.group(5) else (1, tok.group(7))
        bits = ord(ch) - 63
        for _ in range(n):
            for b in range(6):
                if bits & (1 << b) and band + b < height:
                    px[x, band + b] = regs[colour]
            x += 1
    canvas.paste(im, (col * CW, row * CH))


def block_mask(ch):
    """The block element's painted part of a cell as (x0, y0, x1, y1) boxes in eighths."""
    c = ord(ch)
    if c == 0x2588:
        return [(0, 0, 8, 8)]
    if c == 0x2580:
        return [(0, 0, 8, 4)]
    if 0x2581 <= c <= 0x2587:
        return [(0, 8 - (c - 0x2580), 8, 8)]
    if 0x2589 <= c <= 0x258F:
        return [(0, 0, 8 - (c - 0x2588), 8)]
    if c == 0x2590:
        return [(4, 0, 8, 8)]
    if c == 0x2594:
        return [(0, 0, 8, 1)]
    if c == 0x2595:
        return [(7, 0, 8, 8)]
    quads = {0x2596: "l", 0x2597: "r", 0x2598: "L", 0x2599: "Llr", 0x259A: "Lr", 0x259B: "LRl",
             0x259C: "LRr", 0x259D: "R", 0x259E: "Rl", 0x259F: "Rlr"}
    boxes = {"L": (0, 0, 4, 4), "R": (4, 0, 8, 4), "l": (0, 4, 4, 8), "r": (4, 4, 8, 8)}
    return [boxes[q] for q in quads.get(c, "")]


def symbols(data, canvas):
    px = canvas.load()
    row = col = 0
    fg = bg = (0, 0, 0)
    text = data.decode("utf-8", "replace")
    for m in re.finditer(r"\x1b\[(\d+);(\d+)H|\x1b\[([0-9;]*)m|\x1b\[[0-9;?]*[A-Za-z]|([^\x1b])", text):
        if m.group(1):
            row, col = int(m.group(1)) - 1, int(m.group(2)) - 1
        elif m.group(3) is not None:
            p = [int(v) for v in m.group(3).split(";") if v]
            i = 0
            while i < len(p):
                v = p[i]
                if v in (38, 48):
                    c = tuple(p[i + 2:i + 5]) if p[i + 1] == 2 else xterm256(p[i + 2])
                    i += 5 if p[i + 1] == 2 else 3
                    if v == 38:
                        fg = c
                    else:
                        bg = c
                    continue
                if 30 <= v <= 37 or 90 <= v <= 97:
                    fg = ANSI16[v % 10 + (8 if v >= 90 else 0)]
                elif 40 <= v <= 47 or 100 <= v <= 107:
                    bg = ANSI16[v % 10 + (8 if v >= 100 else 0)]
                i += 1
        elif m.group(4):
            if 0 <= row < ROWS and 0 <= col < COLS:
                for y in range(CH):
                    for x in range(CW):
                        px[col * CW + x, row * CH + y] = bg
                for x0, y0, x1, y1 in block_mask(m.group(4)):
                    for y in range(y0 * CH // 8, y1 * CH // 8):
                        for x in range(x0 * CW // 8, x1 * CW // 8):
                            px[col * CW + x, row * CH + y] = fg
            col += 1


def main():
    kind, out, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    data = capture(kind, args)
    canvas = Image.new("RGB", (COLS * CW, ROWS * CH))
    if kind == "kitty":
        kitty(data, canvas)
    elif kind == "sixel":
        sixel(data, canvas)
    else:
        symbols(data, canvas)
    canvas.save(out)


if __name__ == "__main__":
    main()
