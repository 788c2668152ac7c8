#!/usr/bin/env python3
"""The demo as symbols (libchafa, 24-bit colour) in a 100 x 30
pseudo-terminal of 10 x 20 cells whose reader takes everything at once:
frames a second and the share of a core over the run, against the same
demo showing nothing (HOSTPC_TERMINAL_GRAPHICS=none: the program's own
work), as whole processes taking turns.

    bench/run_symbols.py [build/bin]
"""

import os
import re

import peers
import run_sixel

SECONDS = 5
# A frame of symbols ends with a reset of its colours (other resets come
# before a clear or the cursor's return).
FRAME_END = re.compile(rb"\x1b\[0m(?!\x1b\[\?25l|\x1b\[2J|\x1b\[H|\x1b\[\d+;\d+H\x1b\[\?25h)")


class SymbolsResult(peers.Result):
    def __init__(self, ours, peer, rates):
        super().__init__("the demo as symbols on a pty, %d s" % SECONDS, "demo (symbols, 24-bit)", ours,
                         "demo showing nothing", peer, ">= 30 frames/s at <= 10% of a core", None, unit="s",
                         scale=1.0)
        self.rates = rates

    def rate(self):
        return sorted(self.rates)[len(self.rates) // 2]

    def met(self):
        return self.rate() >= 30 and self.core_share(self.ours) <= 0.10

    def report(self):
        print("  frames a second: median %.1f (%s)" % (self.rate(), ", ".join("%.1f" % r for r in self.rates)))
        print("  share of a core: symbols %.2f %%, nothing shown %.2f %%" % (
            100 * self.core_share(self.ours), 100 * self.core_share(self.peer)))
        return super().report()

    def row(self):
        r = super().row()
        r[0] += " (%.0f frames/s, %.1f%% of a core)" % (self.rate(), 100 * self.core_share(self.ours))
        return r


def measure(bin_dir, n=5):
    env = dict(peers.suite_env(), TERM="xterm", COLORTERM="truecolor", HOSTPC_VIDEO="terminal",
               HOSTPC_KEYS="%dms Esc" % (SECONDS * 1000))
    for k in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX"):
        env.pop(k, None)
    share = os.path.join(bin_dir, "..", "share")
    demo = [os.path.join(bin_dir, "demo")]
    rates = []

    def ours():
        times, out = run_sixel.in_pty(demo, dict(env, HOSTPC_TERMINAL_GRAPHICS="symbols"), share)
        rates.append(len(FRAME_END.findall(out)) / times[0])
        return times

    def peer():
        return run_sixel.in_pty(demo, dict(env, HOSTPC_TERMINAL_GRAPHICS="none"), share)[0]

    got_ours, got_peer = peers.pairs(n, ours, peer)
    return SymbolsResult(got_ours, got_peer, rates[1:])


if __name__ == "__main__":
    measure(peers.bin_dir()).report()
