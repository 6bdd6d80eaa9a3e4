#!/usr/bin/env bash
# The real program in a real window: Xvfb, the real pointer (xdotool),
# screenshots (ImageMagick), the pointer's image (xprobe).
# Usage: window_test.sh ZELTAMAR_BINARY [XPROBE_BINARY]
set -euo pipefail
export LC_ALL=C.UTF-8  # the window title is UTF-8
binary="$(realpath "$1")"
. "$(dirname "$0")/x_session.sh"
xprobe="${2:+$(realpath "$2")}"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "window test needs $tool"; exit 77; }
done

work="$(mktemp -d)"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    [ -n "${KEEP_SHOTS:-}" ] && cp "$work"/shot.png "$KEEP_SHOTS" 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT

x_start

fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }

cd "$work"
"$binary" >"$work/out.txt" 2>&1 &
app=$!

x_find_window

# Window geometry: the panel fills it at a whole factor, centred.
x_panel_geometry

shot() { import -window root "$work/shot.png"; }
# The colour at panel pixel (x, y) as "r,g,b".
pixel() {
    convert "$work/shot.png" -format "%[fx:int(255*p{$((ox + $1 * scale + scale / 2)),$((oy + $2 * scale + scale / 2))}.r)],%[fx:int(255*p{$((ox + $1 * scale + scale / 2)),$((oy + $2 * scale + scale / 2))}.g)],%[fx:int(255*p{$((ox + $1 * scale + scale / 2)),$((oy + $2 * scale + scale / 2))}.b)]" info:
}
expect_pixel() {  # x y r,g,b what
    local got; got="$(pixel "$1" "$2")"
    [ "$got" = "$3" ] || fail "$4: pixel ($1, $2) is $got, not $3"
}
click() {  # panel x y
    xdotool mousemove $((ox + $1 * scale + scale / 2)) $((oy + $2 * scale + scale / 2))
    sleep 0.2
    xdotool mousedown 1; sleep 0.15; xdotool mouseup 1
    sleep 0.4
}

# Panel colours through the 6-bit DAC: 11 = 18 -> 73, 12 = 24 -> 97, 13 = 32 -> 130, 0 black.
shot
expect_pixel 10 150 "73,73,73" "screen background"
expect_pixel 500 150 "97,97,97" "control block face"
expect_pixel 384 300 "130,130,130" "left edge highlight"
expect_pixel 400 158 "0,0,0" "groove under the upper block"

# The pointer over the panel is the arrow's outline and face; the rest of
# its square shows the screen (read back through XFixes; '.' transparent).
if [ -n "$xprobe" ]; then
    xdotool mousemove $((ox + 100 * scale)) $((oy + 150 * scale)); sleep 0.3
    arrow="$(printf '%s\n' '##..............' '#o#.............' '#oo#............' '#ooo#...........' \
        '#oooo#..........' '#ooooo#.........' '#oooooo#........' '#ooooooo#.......' '#oooooooo#......' \
        '#ooooooooo#.....' '#ooooo#.........' '#o#.#oo#........' '##..#oo#........' '.....#oo#.......' \
        '.....#oo#.......' '......#oo#......')"
    pointer="$("$xprobe" cursor "$scale")"
    [ "$(head -1 <<<"$pointer")" = "$((16 * scale))x$((16 * scale)) hot 0,0" ] ||
        fail "pointer size: $(head -1 <<<"$pointer")"
    [ "$(tail -n +2 <<<"$pointer")" = "$arrow" ] || fail "pointer pixels:"$'\n'"$pointer"
else
    echo "pointer not checked: no xprobe"
fi

# Idle: under 2 % of one core, measured from outside.
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz="$(getconf CLK_TCK)"
t0="$(ticks)"; sleep 5; t1="$(ticks)"
used=$(( (t1 - t0) * 10000 / (5 * hz) ))  # hundredths of a percent
echo "idle CPU: $((used / 100)).$((used % 100)) %"
[ "$used" -lt 200 ] || fail "idle CPU $((used / 100)).$((used % 100)) % of a core"

# The Frac page button: the page changes (its "FrDim" label appears; the
# Main page's "Render" button goes away).
click 540 368
shot
expect_pixel 400 470 "97,97,97" "Main page gone after Frac"
[ "$(pixel 393 432)" = "0,0,0" ] || fail "landscape number field not drawn"

# A menu item with the real pointer: drag in the GrMode menu to "ZANIM 320x200".
xdotool mousemove $((ox + 200 * scale)) $((oy + 10 * scale)); sleep 0.2
xdotool mousedown 1; sleep 0.3
xdotool mousemove $((ox + 220 * scale)) $((oy + 30 * scale + 16 * scale + 8 * scale)); sleep 0.3
xdotool mouseup 1; sleep 0.4

# Type into a field: the haze field (584, 200) is cleared with Space, takes
# 12 and Enter: its two right-hand cells show text, the four others are blank.
click 620 208
xdotool key space; sleep 0.1
xdotool type --delay 80 "12"; xdotool key Return; sleep 0.5
shot
lit() {  # panel x y w h: the share of the area that is not black
    convert "$work/shot.png" -crop "$(( $3 * scale ))x$(( $4 * scale ))+$(( ox + $1 * scale ))+$(( oy + $2 * scale ))" \
        -colorspace Gray -threshold 1% -format "%[fx:mean > 0 ? 1 : 0]" info:
}
[ "$(lit 616 200 16 16)" = 1 ] || fail "typed value not shown"
[ "$(lit 584 200 32 16)" = 0 ] || fail "old value not cleared"

# Render with the real "Render" button (Main page): the picture replaces the
# panel until Esc.
wait_for_picture() {  # until the panel background is gone from the screen
    for _ in $(seq 100); do
        shot
        [ "$(pixel 10 150)" != "73,73,73" ] && return 0
        sleep 0.2
    done
    fail "no picture on the screen"
}
sky_red() {  # the red of the picture's top middle
    convert "$work/shot.png" -crop "$(( 100 * scale ))x$(( 20 * scale ))+$(( ox + 270 * scale ))+$(( oy + 10 * scale ))" \
        -format "%[fx:int(255*mean.r)]" info:
}
click 410 366
click 440 462
wait_for_picture
sleep 1; shot
red_before="$(sky_red)"
xdotool key Escape; sleep 1; shot
expect_pixel 10 150 "73,73,73" "panel back after the picture"

# The colour editor with the real pointer: drag the Sky's red slider up by
# 100 (knob of red 64 at y = 110 + 259 - 64), accept, render again: the sky
# is redder.
click 600 270
sleep 0.5
xdotool mousemove $((ox + 24 * scale)) $((oy + 311 * scale)); sleep 0.2
xdotool mousedown 1; sleep 0.2
for step in 1 2 3 4 5; do xdotool mousemove $((ox + 24 * scale)) $((oy + (311 - 20 * step) * scale)); sleep 0.1; done
xdotool mouseup 1; sleep 0.3
click 20 52
click 440 462
wait_for_picture
sleep 1; shot
red_after="$(sky_red)"
echo "sky red before $red_before, after $red_after"
[ "$red_after" -gt "$((red_before + 40))" ] || fail "the sky did not take the new colour"
xdotool key Escape; sleep 1

# Alt-Q ends the program with 0 and no temporary file left.
xdotool key alt+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then fail "still running after Alt-Q"; fi
wait "$app"; code=$?
app=""
[ "$code" -eq 0 ] || fail "exit code $code"
left="$(ls "$work" | grep -c '\.TMP$' || true)"
[ "$left" -eq 0 ] || fail "temporary files left: $(ls "$work")"

# SIGTERM ends it like Quit as well.
"$binary" >"$work/out.txt" 2>&1 &
app=$!
for _ in $(seq 100); do [ -f "$work/MOUNT.TMP" ] && break; sleep 0.1; done
sleep 0.5
kill -TERM "$app"; wait "$app" || true; app=""
left="$(ls "$work" | grep -c '\.TMP$' || true)"
[ "$left" -eq 0 ] || fail "temporary files left after SIGTERM"
# No display at all: the mode message and exit code 20, nothing left behind.
set +e
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" 2>/dev/null)"; code=$?
set -e
[ "$code" -eq 20 ] || fail "without a display: exit code $code"
[ "$out" = "VGA mode 0x12 not found!" ] || fail "without a display: '$out'"
left="$(ls "$work" | grep -c '\.TMP$' || true)"
[ "$left" -eq 0 ] || fail "temporary files left without a display"
echo "window test passed"
