#!/usr/bin/env bash
# Installs what is missing, builds Zeltamar and starts it. Arguments are
# passed on (a landscape file, or --batch STEP...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTAMAR_PGO=ON -DZELTAMAR_TESTS=OFF >/dev/null
cmake --build "$build" --target zeltamar kestrix
exec "$build/zeltamar" "$@"
