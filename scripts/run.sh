#!/usr/bin/env bash
# Installs what is missing, builds the suite and shows the sample picture
# with VUEPIC: in a window when there is a display, else in this terminal
# (over SSH, on a console). Only when standard output is no terminal
# either does VUEPIC run headless and leave a screenshot of what it showed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
cd build/share
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "VUEPIC shows TESTCARD.PCX in a window; press a key in it to end."
  exec ../bin/vuepic TESTCARD.PCX
fi
if [ -t 1 ]; then
  echo "No display here: VUEPIC shows TESTCARD.PCX in this terminal; press a key to end."
  exec ../bin/vuepic TESTCARD.PCX
fi
shot="$PWD/vuepic-screenshot.png"
echo "No display and no terminal here: VUEPIC runs without showing and leaves a screenshot."
HOSTPC_VIDEO=none HOSTPC_KEYS=Esc HOSTPC_SCREENSHOT="$shot" ../bin/vuepic TESTCARD.PCX
echo "Screenshot of what VUEPIC showed: $shot"
