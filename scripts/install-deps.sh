#!/usr/bin/env bash
# Installs the Debian binary packages that building and testing the suite
# need, if missing, with the machine's own apt sources.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libx11-dev libpng-dev zlib1g-dev libzip-dev libssl-dev libdeflate-dev liburing-dev nlohmann-json3-dev console-setup-linux
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  python3 python3-pil python3-numpy xvfb xauth x11-apps imagemagick libsdl2-image-dev feh
  tmux mtools dosfstools zip unzip util-linux bsdutils file python3-xlib x11-utils xdotool python3-pyte
  groff-base man-db dpkg-dev lintian attr
  libchafa-dev libsixel-bin xterm kitty-terminfo libncurses-dev ncurses-bin
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
