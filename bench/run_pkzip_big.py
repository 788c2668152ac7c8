#!/usr/bin/env python3
"""pkzip -u against Info-ZIP's zip -u on a 200 MB archive, as whole
processes taking turns: two like archives under /tmp of 20 stored entries
of 10 MB each; before every pair the file to update gets a newer time, so
that each run replaces its entry (the whole archive is rewritten by both).
Warm cache.

    bench/run_pkzip_big.py [build/bin]
"""

import os
import shutil
import zipfile

import peers

MB = 1024 * 1024


def measure(bin_dir, n=5):
    pkzip = os.path.join(bin_dir, "pkzip")
    ours_dir, peer_dir = peers.scratch("bench-big-u-"), peers.scratch("bench-big-z-")
    try:
        archive = os.path.join(ours_dir, "BIG.ZIP")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            for i in range(20):
                z.writestr("PART%02d.DAT" % i, os.urandom(10 * MB))
        shutil.copyfile(archive, os.path.join(peer_dir, "BIG.ZIP"))
        data = os.urandom(100_000)
        newer = peers.file_to_update((ours_dir, peer_dir), "NEW.EXE", data)
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=ours_dir)
        ours, peer = peers.pairs(n, lambda: peers.run([pkzip, "-u", "BIG.ZIP", "NEW.EXE"], ours_dir, env),
                                 lambda: peers.run(["zip", "-q", "-u", "BIG.ZIP", "NEW.EXE"], peer_dir),
                                 before_pair=newer)
        if peers.archived(archive, "NEW.EXE") != data or os.path.getsize(archive) < 200 * MB:
            raise SystemExit("BIG.ZIP does not hold the file and its old entries")
        return peers.Result("one file into a 200 MB archive", "pkzip -u BIG.ZIP NEW.EXE", ours,
                            "zip -u BIG.ZIP NEW.EXE", peer, "<= 1x wall", 1.0)
    finally:
        peers.remove(ours_dir)
        peers.remove(peer_dir)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
