#!/usr/bin/env python3
"""UPDATE bringing one file up to date in each of 1,000 small archives
against find(1) running Info-ZIP's zip -u in each archive's directory, as
whole processes taking turns. Two like trees under /tmp (10 x 10
directories of 10 archives, each holding one small entry); before every
pair the file gets a newer time in both, so that every run replaces the
entry in every archive. Warm cache.

    bench/run_update_archives.py [build/bin] [--before OTHER/bin]

With --before, the UPDATE of another build (an earlier one) takes its
turns in the same run, over a third like tree, so that a change is
measured against what it changes, on the same machine at the same time.
"""

import os
import zipfile

import peers


def make_tree(root):
    for a in range(10):
        for b in range(10):
            d = os.path.join(root, "A%d" % a, "B%d" % b)
            os.makedirs(d)
            for c in range(10):
                with zipfile.ZipFile(os.path.join(d, "ARC%d.ZIP" % c), "w", zipfile.ZIP_DEFLATED) as z:
                    z.writestr("SEED.TXT", "seed " * 50)


GOAL = ("<= 2.0x wall", 2.0)


def measure(bin_dir, n=5, before_dir=None):
    names = ["ours", "peer"] + (["before"] if before_dir else [])
    roots = {name: peers.scratch("bench-arch-%s-" % name) for name in names}
    try:
        data = os.urandom(4000)
        for root in roots.values():
            make_tree(root)
        newer = peers.file_to_update(list(roots.values()), "new.exe", data)

        def update(directory, root):
            env = dict(peers.suite_env(), HOSTPC_DRIVE_C=root)
            return lambda: peers.run([os.path.join(directory, "update"), "*.ZIP", "C:\\NEW.EXE"], root, env)

        peer_root = roots["peer"]
        peer = lambda: peers.run(["find", peer_root, "-iname", "*.zip", "-execdir", "zip", "-q", "-u", "{}",
                                  os.path.join(peer_root, "new.exe"), ";"], peer_root)
        if before_dir is None:
            ours, theirs = peers.pairs(n, update(bin_dir, roots["ours"]), peer, before_pair=newer)
            runs = {"ours": ours, "peer": theirs}
        else:
            # Three in turns (the order rotated each round), after one untimed round.
            runs = {name: [] for name in names}
            takers = [("ours", update(bin_dir, roots["ours"])), ("before", update(before_dir, roots["before"])),
                      ("peer", peer)]
            for r in range(n + 1):
                newer(r)
                for name, take in takers[r % 3:] + takers[:r % 3]:
                    got = take()
                    if r > 0:
                        runs[name].append(got)
        for name in [k for k in names if k != "peer"]:
            for a, b, c in ((0, 0, 0), (9, 9, 9), (4, 7, 2)):
                archive = os.path.join(roots[name], "A%d" % a, "B%d" % b, "ARC%d.ZIP" % c)
                if peers.archived(archive, "NEW.EXE") != data:
                    raise SystemExit("ARC%d.ZIP in A%d\\B%d does not hold the file" % (c, a, b))
        results = [peers.Result("UPDATE of one file in 1,000 archives", "update *.ZIP C:\\NEW.EXE", runs["ours"],
                                "find -iname '*.zip' -execdir zip -u", runs["peer"], *GOAL, unit="s", scale=1.0)]
        if before_dir:
            results.append(peers.Result("The same, the build before", "update *.ZIP C:\\NEW.EXE (before)",
                                        runs["before"], "find -iname '*.zip' -execdir zip -u", runs["peer"], *GOAL,
                                        unit="s", scale=1.0))
        return results[0] if len(results) == 1 else results
    finally:
        for root in roots.values():
            peers.remove(root)


if __name__ == "__main__":
    peers.main_with_before(measure)
