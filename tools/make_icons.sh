#!/usr/bin/env bash
# Renders the program's icon from landscape 7 and writes it in the usual sizes
# to dist/icons/. Run once after a change of the look; the files are committed.
#   tools/make_icons.sh build/release/zeltamar
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zeltamar="${1:-$root/build/release/zeltamar}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$zeltamar" --batch --set island=1 --generate 7 --set poly_step=1 --set gshade=1 \
    --mode 640x480 --render "$work/view.png"
# the square around the peaks
convert "$work/view.png" -crop 400x400+120+60 +repage "$work/square.png"
for size in 16 32 48 64 128 256; do
    mkdir -p "$root/dist/icons/${size}x${size}"
    convert "$work/square.png" -filter Lanczos -resize ${size}x${size} -strip \
        "$root/dist/icons/${size}x${size}/zeltamar.png"
done
