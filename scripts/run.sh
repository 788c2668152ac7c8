#!/usr/bin/env bash
# Installs what is missing, builds the suite and shows the sample picture
# with VUEPIC. Without a display, VUEPIC runs headless and leaves a
# screenshot of what it showed.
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
shot="$PWD/vuepic-screenshot.png"
echo "No display here: VUEPIC runs without a window and leaves a screenshot."
HOSTPC_VIDEO=none HOSTPC_KEYS=Esc HOSTPC_SCREENSHOT="$shot" ../bin/vuepic TESTCARD.PCX
echo "Screenshot of what VUEPIC showed: $shot"
