#!/usr/bin/env python3
"""UPDATE's walk of a drive without a match against find(1), as whole
processes taking turns: a tree of 20,000 directories under /tmp (20, 20
below each, 49 below each of those: 20 + 400 + 19,580), no archive in it.
Warm cache.

    bench/run_update_walk.py [build/bin] [--before OTHER/bin]

With --before, the UPDATE of another build (an earlier one) takes its
turns in the same run, so that a change is measured against what it
changes, on the same machine at the same time.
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


GOAL = ("<= 1.3x wall and cpu", 1.3, 1.3)


def measure(bin_dir, n=7, before_dir=None):
    root = peers.scratch("bench-walk-")
    try:
        make_tree(root)
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=root)

        def walk(directory):
            return lambda: peers.run([os.path.join(directory, "update"), "*.ZIP", "NEW.EXE"], root, env,
                                     ok=(0, 12))

        peer = lambda: peers.run(["find", root, "-type", "d", "-name", "*.ZIP"], root)
        if before_dir is None:
            ours, theirs = peers.pairs(n, walk(bin_dir), peer)
            return peers.Result("UPDATE's walk of 20,000 directories", "update *.ZIP NEW.EXE", ours,
                                "find DIR -type d -name '*.ZIP'", theirs, *GOAL)
        # Three in turns (the order rotated each round), after one untimed round.
        runs = {"ours": [], "before": [], "peer": []}
        takers = [("ours", walk(bin_dir)), ("before", walk(before_dir)), ("peer", peer)]
        for r in range(n + 1):
            for name, take in takers[r % 3:] + takers[:r % 3]:
                got = take()
                if r > 0:
                    runs[name].append(got)
        return [peers.Result("UPDATE's walk of 20,000 directories", "update *.ZIP NEW.EXE", runs["ours"],
                             "find DIR -type d -name '*.ZIP'", runs["peer"], *GOAL),
                peers.Result("The same, the build before", "update *.ZIP NEW.EXE (before)", runs["before"],
                             "find DIR -type d -name '*.ZIP'", runs["peer"], *GOAL)]
    finally:
        peers.remove(root)


if __name__ == "__main__":
    peers.main_with_before(measure)
