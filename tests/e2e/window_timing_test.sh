#!/usr/bin/env bash
# Long work in the window takes about as long as in a batch run: River,
# Smooth and Render (640 x 480, and 1024 x 768 at Poly 1) clicked in a real
# window under Xvfb each finish within 1.5 times the batch time of the same
# steps plus 0.3 s. "Finish" is the last change of the window after the
# click (xprobe: XTest click, DAMAGE events).
# Usage: window_timing_test.sh ZELTAMAR_BINARY XPROBE_BINARY
set -euo pipefail
export LC_ALL=C
binary="$(realpath "$1")"
. "$(dirname "$0")/x_session.sh"
[ -n "${2:-}" ] || { echo "timing test needs xprobe (X11 with XFixes, DAMAGE and XTEST)"; exit 77; }
xprobe="$(realpath "$2")"
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "timing test needs $tool"; exit 77; }
done

work="$(mktemp -d)"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/out.txt" ] && cat "$work/out.txt" >&2; exit 1; }
cd "$work"

# Batch figures: each run of the same steps, cumulative, three times; the
# median of each run less the median of the run before it.
"$binary" --batch --generate 1 --save LAND.DEM >/dev/null 2>&1 || fail "no landscape"
steps=(""
       "--river 128,128"
       "--smooth"
       "--mode 640x480 --render a.pcx"
       "--mode 1024x768 --set poly_step=1 --render b.pcx")
names=("" river smooth render_640x480 render_1024x768_poly1)
median_ms() {  # the median of three runs of the batch with these steps, in ms
    local times=() s e
    for _ in 1 2 3; do
        s=${EPOCHREALTIME/./}
        # shellcheck disable=SC2086
        "$binary" --batch --load LAND.DEM $1 >/dev/null 2>&1 || fail "batch run failed: $1"
        e=${EPOCHREALTIME/./}
        times+=($(( (e - s) / 1000 )))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}
declare -a batch
cumulative="" previous="$(median_ms "")"
for i in 1 2 3 4; do
    cumulative+=" ${steps[$i]}"
    now="$(median_ms "$cumulative")"
    batch[$i]=$(( now > previous ? now - previous : 0 ))
    previous=$now
done

x_start

"$binary" LAND.DEM >"$work/out.txt" 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
    window="$(xdotool search --classname '^zeltamar$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window"
"$xprobe" settle "$window" 500 20000 >/dev/null || fail "the window never settles"

x_panel_geometry
at() { echo $((ox + $1 * scale + scale / 2)) $((oy + $2 * scale + scale / 2)); }
grab() {  # panel x y w h: the pixels of that area of the window
    "$xprobe" grab "$window" $(( (WIDTH - 640 * scale) / 2 + $1 * scale )) \
        $(( (HEIGHT - 480 * scale) / 2 + $2 * scale )) $(( $3 * scale )) $(( $4 * scale ))
}

# A click at panel (x, y): the milliseconds until the window settles (with
# the condition given, see xprobe).
timed_click() {
    local x=$1 y=$2; shift 2
    # shellcheck disable=SC2046
    "$xprobe" click "$window" $(at "$x" "$y") 400 "${TIMEOUT_MS:-60000}" "$@" ||
        fail "the window never settles after the click at ($x, $y)"
}
settle() { "$xprobe" settle "$window" 300 20000 >/dev/null || fail "the window never settles"; }
grmode() {  # drag the GrMode menu to item k
    xdotool mousemove $(at 200 10); sleep 0.2
    xdotool mousedown 1; sleep 0.3
    xdotool mousemove $(at 220 $((38 + 16 * $1))); sleep 0.3
    xdotool mouseup 1
    settle
}

# The end of each: its button released (River, Smooth), the picture's
# temporary file written (Render).
grab 456 232 48 16 >river.grab
grab 520 232 48 16 >smooth.grab
declare -a shown
timed_click 480 240 >/dev/null                           # River, then a point of the map
shown[1]="$(timed_click 192 288 until-same river.grab)"
shown[2]="$(timed_click 544 240 until-same smooth.grab)" # Smooth
grmode 3                                                  # VESA 640x480
shown[3]="$(timed_click 440 464 until-file ZELTA.TMP)"   # Render
xdotool key Escape; settle
grmode 5                                                  # VESA 1024x768
timed_click 396 328 >/dev/null                           # Poly 1
shown[4]="$(timed_click 440 464 until-file ZELTA.TMP)"
xdotool key Escape; settle

status=0
for i in 1 2 3 4; do
    limit=$(( batch[i] * 3 / 2 + 300 ))
    verdict="ok"
    [ "${shown[$i]}" -le "$limit" ] || { verdict="TOO SLOW"; status=1; }
    printf '%-22s batch %5d ms  window %6d ms  limit %5d ms  %s\n' \
        "${names[$i]}" "${batch[$i]}" "${shown[$i]}" "$limit" "$verdict"
done

xdotool key alt+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
wait "$app" || fail "exit code $?"
app=""
[ "$status" -eq 0 ] || fail "the window is slower than the batch run"
echo "window timing test passed"
