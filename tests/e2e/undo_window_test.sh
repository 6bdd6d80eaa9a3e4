#!/usr/bin/env bash
# Undo and redo in a real window: Smooth changes the map, Ctrl-Z gives the
# map back pixel for pixel, Ctrl-Y (and Ctrl-Shift-Z) the smoothed one; the
# title marks unsaved changes with "*" until Save DEM.
# Usage: undo_window_test.sh ZELTAMAR_BINARY
set -euo pipefail
export LC_ALL=C.UTF-8  # the window title is UTF-8
binary="$(realpath "$1")"
. "$(dirname "$0")/x_session.sh"
for tool in Xvfb xdotool import convert compare; do
    command -v "$tool" >/dev/null || { echo "undo window test needs $tool"; exit 77; }
done

work="$(mktemp -d)"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }

cd "$work"
"$binary" --batch --generate 7 --save "$work/SEVEN.DEM" >/dev/null 2>&1 || fail "no landscape to start with"

x_start

"$binary" "$work/SEVEN.DEM" >"$work/out.txt" 2>&1 &
app=$!
x_find_window

x_panel_geometry

move() { xdotool mousemove $((ox + $1 * scale + scale / 2)) $((oy + $2 * scale + scale / 2)); sleep 0.2; }
click() {  # panel x y
    move "$1" "$2"
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
    sleep 0.5
}
# The map (257 x 257 from panel pixel (64, 160)) as a file of its own; the
# pointer waits over the control block meanwhile.
map_shot() {  # name
    move 600 150; sleep 0.5
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "$((257 * scale))x$((257 * scale))+$((ox + 64 * scale))+$((oy + 160 * scale))" +repage "$work/$1.png"
}
differing() {  # a b: the count of pixels that differ
    compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true
}
title() { xdotool getwindowname "$window"; }
key() { move 600 150; xdotool key "$1"; sleep 1; }

case "$(title)" in
    "Zeltamar — "*) ;;
    *) fail "title '$(title)' does not name the landscape" ;;
esac
[[ "$(title)" != *"*" ]] || fail "a landscape just loaded is marked changed: '$(title)'"

map_shot original
click 524 236  # Smooth
sleep 1
map_shot smoothed
[ "$(differing original smoothed)" != 0 ] || fail "Smooth did not change the map"
[[ "$(title)" == *"*" ]] || fail "no '*' after Smooth: '$(title)'"

key ctrl+z
map_shot undone
[ "$(differing original undone)" = 0 ] || fail "Ctrl-Z: the map differs in $(differing original undone) pixels"
[[ "$(title)" != *"*" ]] || fail "'*' after undoing the only change: '$(title)'"

key ctrl+y
map_shot redone
[ "$(differing smoothed redone)" = 0 ] || fail "Ctrl-Y: the map differs in $(differing smoothed redone) pixels"
key ctrl+z
key ctrl+shift+z
map_shot redone2
[ "$(differing smoothed redone2)" = 0 ] || fail "Ctrl-Shift-Z: the map differs in $(differing smoothed redone2) pixels"
[[ "$(title)" == *"*" ]] || fail "no '*' after redoing Smooth: '$(title)'"

# Save DEM: the Save menu's first item, a name typed into the requester, OK.
move 132 9
xdotool mousedown 1; sleep 0.3
move 136 38; sleep 0.2
xdotool mouseup 1; sleep 1
click 108 106
xdotool type --delay 60 "SAVED"; xdotool key Return; sleep 0.3
click 20 55
sleep 1
[ -f "$work/SAVED.DEM" ] || fail "Save DEM wrote nothing: $(ls "$work")"
[[ "$(title)" != *"*" ]] || fail "'*' after Save DEM: '$(title)'"

xdotool key alt+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || fail "exit code $?"
app=""
echo "undo window test passed"
