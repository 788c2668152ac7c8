#!/usr/bin/env python3
"""UPDATE bringing one file up to date in each of 1,000 small archives
against find(1) running Info-ZIP's zip -u in each archive's directory, in
one run. Two like trees under /tmp (10 x 10 directories of 10 archives,
each holding one small entry); before every round the file gets a newer
time in both, so that every round replaces the entry in every archive.
Warm cache, best of 3.

    bench/run_update_archives.py [build/bin]
"""

import os
import subprocess
import time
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
    with open(os.path.join(root, "new.exe"), "wb") as f:
        f.write(os.urandom(4000))


def main():
    update = os.path.join(peers.bin_dir(), "update")
    ours_root, peer_root = peers.scratch("bench-arch-u-"), peers.scratch("bench-arch-z-")
    try:
        make_tree(ours_root)
        make_tree(peer_root)
        with open(os.path.join(ours_root, "new.exe"), "rb") as f:
            data = f.read()
        with open(os.path.join(peer_root, "new.exe"), "wb") as f:
            f.write(data)
        base = time.time() - 3600

        def newer(r):
            for root in (ours_root, peer_root):
                os.utime(os.path.join(root, "new.exe"), (base + 10 * r, base + 10 * r))

        env = peers.suite_env()
        peer_file = os.path.join(peer_root, "new.exe")
        ours, peer = peers.best_of(
            3, lambda: peers.run([update, "*.ZIP", "C:\\NEW.EXE"], ours_root, env),
            lambda: peers.run(["find", peer_root, "-iname", "*.zip", "-execdir", "zip", "-q", "-u", "{}", peer_file,
                               ";"], peer_root), before_round=newer)
        # Every archive holds the file's bytes.
        for a, b, c in ((0, 0, 0), (9, 9, 9), (4, 7, 2)):
            got = subprocess.run(["unzip", "-p", os.path.join(ours_root, "A%d" % a, "B%d" % b, "ARC%d.ZIP" % c),
                                  "NEW.EXE"], capture_output=True, check=True).stdout
            if got != data:
                raise SystemExit("ARC%d.ZIP in A%d\\B%d does not hold the file" % (c, a, b))
        peers.report("Updating one file in each of 1,000 small archives", "update *.ZIP C:\\NEW.EXE", ours,
                     "find DIR -iname '*.zip' -execdir zip -u {} FILE \\;", peer, 1.5)
    finally:
        peers.remove(ours_root)
        peers.remove(peer_root)


if __name__ == "__main__":
    main()
