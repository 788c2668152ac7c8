#!/usr/bin/env python3
"""UPDATE bringing one file up to date in each of 1,000 small archives
against find(1) running Info-ZIP's zip -u in each archive's directory, as
whole processes taking turns. Two like trees under /tmp (10 x 10
directories of 10 archives, each holding one small entry); before every
pair the file gets a newer time in both, so that every run replaces the
entry in every archive. Warm cache.

    bench/run_update_archives.py [build/bin]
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


def measure(bin_dir, n=5):
    update = os.path.join(bin_dir, "update")
    ours_root, peer_root = peers.scratch("bench-arch-u-"), peers.scratch("bench-arch-z-")
    try:
        data = os.urandom(4000)
        make_tree(ours_root)
        make_tree(peer_root)
        newer = peers.file_to_update((ours_root, peer_root), "new.exe", data)
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=ours_root)
        peer_file = os.path.join(peer_root, "new.exe")
        ours, peer = peers.pairs(
            n, lambda: peers.run([update, "*.ZIP", "C:\\NEW.EXE"], ours_root, env),
            lambda: peers.run(["find", peer_root, "-iname", "*.zip", "-execdir", "zip", "-q", "-u", "{}",
                               peer_file, ";"], peer_root), before_pair=newer)
        for a, b, c in ((0, 0, 0), (9, 9, 9), (4, 7, 2)):
            if peers.archived(os.path.join(ours_root, "A%d" % a, "B%d" % b, "ARC%d.ZIP" % c), "NEW.EXE") != data:
                raise SystemExit("ARC%d.ZIP in A%d\\B%d does not hold the file" % (c, a, b))
        return peers.Result("UPDATE of one file in 1,000 archives", "update *.ZIP C:\\NEW.EXE", ours,
                            "find -iname '*.zip' -execdir zip -u", peer, "<= 2.0x wall", 2.0,
                            unit="s", scale=1.0)
    finally:
        peers.remove(ours_root)
        peers.remove(peer_root)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
