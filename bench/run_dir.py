#!/usr/bin/env python3
"""The interpreter's DIR of a directory of 10,000 files against ls -l
there, as whole processes taking turns. Both read each entry's status and
its extended attributes (DIR the DOS attributes in user.DOSATTRIB, ls the
access control list and security label); both write their listing to
/dev/null. Warm cache.

    bench/run_dir.py [build/bin] [--pairs N]
"""

import os

import peers


def measure(bin_dir, n=9):
    hostcmd = os.path.join(bin_dir, "hostcmd")
    root = peers.scratch("bench-dir-")
    try:
        for i in range(10000):
            with open(os.path.join(root, "file%d.dat" % i), "w") as f:
                f.write("x")
        env = dict(peers.suite_env(), HOSTPC_DRIVE_C=root)
        ours, peer = peers.pairs(n, lambda: peers.run([hostcmd, "/c", "DIR"], root, env),
                                 lambda: peers.run(["ls", "-l"], root))
        return peers.Result("DIR of 10,000 entries", "hostcmd /c DIR", ours, "ls -l", peer,
                            "<= 1.5x wall and cpu", 1.5, 1.5)
    finally:
        peers.remove(root)


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
