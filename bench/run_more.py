#!/usr/bin/env python3
"""The interpreter's MORE reading 1 MB of text lines (CR LF, 10 to 120
characters) from a pipe, as whole processes taking turns with a peer; all
write to /dev/null.

MORE takes each line up to its line feed and no further, so that a program
sharing standard input reads on after it: a look at the bytes waiting, the
copy read back and the read itself for each line. The peer doing the same
work is bash's `read` loop, which reads a pipe a byte at a time for the
same reason. more(1), which reads the pipe ahead in blocks and leaves
nothing for another reader, is the yardstick of a read that need not stop.

    bench/run_more.py [build/bin] [--pairs N]
"""

import os
import random

import peers

BASH_LOOP = 'cat "$1" | bash -c \'while IFS= read -r l; do printf "%s\\n" "$l"; done\''


def lines_file(path, size=1 << 20):
    rng = random.Random(1)
    out = bytearray()
    while len(out) < size:
        n = rng.randint(10, 120)
        out += bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz0123456789 ") for _ in range(n)) + b"\r\n"
    with open(path, "wb") as f:
        f.write(out[:size])


def timed(bin_dir, n, peer_name, peer_script, goal, wall_limit):
    hostcmd = os.path.join(bin_dir, "hostcmd")
    root = peers.scratch("bench-more-")
    try:
        text = os.path.join(root, "LINES.TXT")
        lines_file(text)
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=root)
        ours, peer = peers.pairs(n, lambda: peers.run(["sh", "-c", 'cat "$1" | "$2" /c MORE', "sh", text, hostcmd],
                                                      root, env),
                                 lambda: peers.run(["sh", "-c", peer_script, "sh", text], root, env))
        return peers.Result("MORE of 1 MB of lines from a pipe", "cat | hostcmd /c MORE", ours, peer_name, peer,
                            goal, wall_limit)
    finally:
        peers.remove(root)


def measure(bin_dir, n=9):
    return timed(bin_dir, n, "cat | bash read loop", BASH_LOOP, "<= 0.5x wall", 0.5)


def measure_read_ahead(bin_dir, n=9):
    return timed(bin_dir, n, "cat | more (reads ahead)", 'cat "$1" | more', "yardstick", None)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
    measure_read_ahead(peers.bin_dir()).report()
