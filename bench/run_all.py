#!/usr/bin/env python3
"""Every benchmark in one run, and the table of their medians: ours, the
peer, the ratio, for wall and processor time.

    bench/run_all.py [build/bin]
"""

import sys

import peers
import run_demo
import run_dir
import run_more
import run_pcx
import run_pkzip_big
import run_present
import run_sixel
import run_symbols
import run_update_archives
import run_update_walk
import run_window


def main():
    bin_dir = peers.bin_dir()
    results = []
    for measure in (run_window.measure, run_present.measure, run_demo.measure, run_dir.measure,
                    run_update_walk.measure, run_update_archives.measure, run_pkzip_big.measure,
                    run_pkzip_big.measure_synced, run_sixel.measure, run_symbols.measure, run_more.measure,
                    run_more.measure_read_ahead):
        results.append(measure(bin_dir).report())
    for r in run_pcx.measure(bin_dir):
        results.append(r.report())
    print()
    print("| benchmark | ours wall | peer wall | ratio | ours CPU | peer CPU | ratio | goal | |")
    print("|---|---|---|---|---|---|---|---|---|")
    for r in results:
        print("| " + " | ".join(r.row()) + " |")
    sys.exit(0 if all(r.met() for r in results) else 1)


if __name__ == "__main__":
    main()
