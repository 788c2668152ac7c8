#!/usr/bin/env python3
"""pkzip -u against Info-ZIP's zip -u on a 200 MB archive, as whole
processes taking turns: two like archives of 20 stored entries of 10 MB
each; before every pair the file to update gets a newer time, so that each
run replaces its entry (the whole archive is rewritten by both).

Two measures: warm cache (the archives under /tmp, written back whenever
the kernel likes), and archives on disk (under /var/tmp, each archive and
its directory flushed to disk with fsync before every run, so that a run
starts with nothing of the archive left to write back and pays for what it
makes the file system write: the old archive's removal, the new one's
place).

    bench/run_pkzip_big.py [build/bin]
"""

import os
import shutil
import tempfile
import zipfile

import peers

MB = 1024 * 1024


def fsync_archive(directory):
    """The archive in directory, and the directory itself, on disk."""
    for path, flags in ((os.path.join(directory, "BIG.ZIP"), os.O_RDONLY), (directory, os.O_RDONLY)):
        fd = os.open(path, flags)
        try:
            os.fsync(fd)
        finally:
            os.close(fd)


def measure(bin_dir, n=5, synced=False):
    pkzip = os.path.join(bin_dir, "pkzip")
    if synced:
        ours_dir = tempfile.mkdtemp(prefix="bench-big-u-", dir="/var/tmp")
        peer_dir = tempfile.mkdtemp(prefix="bench-big-z-", dir="/var/tmp")
    else:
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

        def ours():
            if synced:
                fsync_archive(ours_dir)
            return peers.run([pkzip, "-u", "BIG.ZIP", "NEW.EXE"], ours_dir, env)

        def peer():
            if synced:
                fsync_archive(peer_dir)
            return peers.run(["zip", "-q", "-u", "BIG.ZIP", "NEW.EXE"], peer_dir)

        got_ours, got_peer = peers.pairs(n, ours, peer, before_pair=newer)
        if peers.archived(archive, "NEW.EXE") != data or os.path.getsize(archive) < 200 * MB:
            raise SystemExit("BIG.ZIP does not hold the file and its old entries")
        if synced:
            return peers.Result("one file into a 200 MB archive on disk, fsynced before each run",
                                "pkzip -u BIG.ZIP NEW.EXE", got_ours, "zip -u BIG.ZIP NEW.EXE", got_peer,
                                "<= 0.8x wall", 0.8)
        return peers.Result("one file into a 200 MB archive", "pkzip -u BIG.ZIP NEW.EXE", got_ours,
                            "zip -u BIG.ZIP NEW.EXE", got_peer, "<= 1x wall", 1.0)
    finally:
        peers.remove(ours_dir)
        peers.remove(peer_dir)


def measure_synced(bin_dir, n=5):
    return measure(bin_dir, n, synced=True)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
    measure_synced(peers.bin_dir()).report()
