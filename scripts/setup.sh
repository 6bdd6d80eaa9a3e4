#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages;
# through sudo when not root. Packages already present are left alone.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libpng-dev
          libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg
          libgdal-dev libtinygltf-dev libzstd-dev
          libgtest-dev libbenchmark-dev clang libclang-rt-dev xvfb xdotool imagemagick procps
          groff man-db desktop-file-utils dpkg-dev bash-completion assimp-utils
          libx11-dev libxfixes-dev libxdamage-dev libxtst-dev
          emscripten node-acorn chromium
          python3-dev pybind11-dev python3-numpy python3-pytest python3-distributed)
# Node.js for the browser test (the machine's own, when it has one)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
