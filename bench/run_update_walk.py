#!/usr/bin/env python3
"""UPDATE's walk of a drive without a match against find(1), as whole
processes taking turns: a tree of 20,000 directories under /tmp (20, 20
below each, 49 below each of those: 20 + 400 + 19,580), no archive in it.
Warm cache.

    bench/run_update_walk.py [build/bin]
"""

import os

import peers


def make_tree(root):
    made = 0
    for a in range(20):
        for b in range(20):
            os.makedirs(os.path.join(root, "D%02d" % a, "E%02d" % b))
            for c in range(49):
                if made == 19580:
                    break
                os.mkdir(os.path.join(root, "D%02d" % a, "E%02d" % b, "F%02d" % c))
                made += 1
    with open(os.path.join(root, "NEW.EXE"), "wb") as f:
        f.write(b"new")


def measure(bin_dir, n=7):
    update = os.path.join(bin_dir, "update")
    root = peers.scratch("bench-walk-")
    try:
        make_tree(root)
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=root)
        ours, peer = peers.pairs(n, lambda: peers.run([update, "*.ZIP", "NEW.EXE"], root, env, ok=(0, 12)),
                                 lambda: peers.run(["find", root, "-type", "d", "-name", "*.ZIP"], root))
        return peers.Result("UPDATE's walk of 20,000 directories", "update *.ZIP NEW.EXE", ours,
                            "find DIR -type d -name '*.ZIP'", peer, "<= 1.5x wall and cpu", 1.5, 1.5)
    finally:
        peers.remove(root)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
