#!/usr/bin/env bash
# Builds the optimised programs and makes a .deb of them in build/package/.
#   sudo dpkg -i build/package/zeltamar_*.deb   (or: sudo apt install ./build/package/zeltamar_*.deb)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTAMAR_PGO=ON -DZELTAMAR_TESTS=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zeltamar_*.deb
