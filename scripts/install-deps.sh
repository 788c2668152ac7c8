#!/usr/bin/env bash
# Installs what building and testing the suite needs on Debian, if missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libpng-dev zlib1g-dev libzip-dev libbz2-dev nlohmann-json3-dev console-setup-linux
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev lld
  python3 python3-pil python3-numpy xvfb xauth x11-apps imagemagick libsdl2-image-dev feh
  tmux mtools dosfstools zip unzip util-linux bsdutils file python3-xlib x11-utils xdotool python3-pyte
  groff-base man-db dpkg-dev
  libchafa-dev libsixel-bin xterm kitty-terminfo
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Two libraries are built from Debian's source packages, by CMake: the
# archiver's libzip, linked into the helpers statically and without
# encryption (see cmake/StaticHelpers.cmake), and SDL2, linked into the
# window plug-in with the system libraries it needs loaded on demand (see
# cmake/SdlPlugin.cmake). apt checks the files against the signed Sources
# index. A private source list keeps the system's apt configuration as it is.
deps="$(cd "$(dirname "$0")/.." && pwd)/.deps"
wanted=()
for src in libzip libsdl2; do
  ls "$deps"/${src}_*.orig.tar.* >/dev/null 2>&1 || wanted+=("$src")
done
if [ ${#wanted[@]} -gt 0 ]; then
  mkdir -p "$deps/apt/lists/partial"
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  echo "deb-src http://deb.debian.org/debian $codename main" > "$deps/apt/sources.list"
  apt_private=(-o "Dir::Etc::SourceList=$deps/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
               -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache" -qq)
  updated=false
  apt-get "${apt_private[@]}" update >/dev/null 2>&1 && updated=true
  for src in "${wanted[@]}"; do
    if $updated && (cd "$deps" && apt-get "${apt_private[@]}" source --download-only "$src" >/dev/null 2>&1); then
      echo "Fetched $src's source: $(ls "$deps"/${src}_*.orig.tar.*)"
    else
      echo "$src's source could not be fetched: the build links the shared $src" >&2
    fi
  done
  rm -rf "$deps/apt"
fi
