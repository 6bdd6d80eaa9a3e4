#!/usr/bin/env bash
# Flying in a real window: Xvfb, the real keyboard and pointer (xdotool),
# screenshots (ImageMagick). Usage: fly_test.sh ZELTAMAR_BINARY
set -euo pipefail
binary="$(realpath "$1")"
. "$(dirname "$0")/x_session.sh"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "fly test needs $tool"; exit 77; }
done

work="$(mktemp -d)"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

x_start

fail() { echo "FAIL: $*"; [ -f "$work/out.txt" ] && cat "$work/out.txt"; exit 1; }

cd "$work"
"$binary" >"$work/out.txt" 2>&1 &
app=$!

x_find_window

x_panel_geometry

shot() { import -window root "$work/${1:-shot}.png"; }
pixel() {  # panel x y of shot.png as "r,g,b"
    local px=$((ox + $1 * scale + scale / 2)) py=$((oy + $2 * scale + scale / 2))
    convert "$work/shot.png" -format "%[fx:int(255*p{$px,$py}.r)],%[fx:int(255*p{$px,$py}.g)],%[fx:int(255*p{$px,$py}.b)]" info:
}
# A digest of a panel area of a shot: x y w h [shot name].
area() {
    convert "$work/${5:-shot}.png" -crop "$(( $3 * scale ))x$(( $4 * scale ))+$(( ox + $1 * scale ))+$(( oy + $2 * scale ))" \
        +repage rgb:- | md5sum | cut -d' ' -f1
}
picture() { area 0 0 640 480 "$1"; }
panel_shown() { [ "$(pixel 10 150)" = "73,73,73" ]; }

shot
panel_shown || fail "no panel at start"
camera_fields="$(area 488 38 72 64)"
map_before="$(area 64 160 260 260)"

# Script -> Fly (the menu's last item, the tenth): a picture within a second.
xdotool mousemove $((ox + 246 * scale)) $((oy + 10 * scale)); sleep 0.2
xdotool mousedown 1; sleep 0.3
xdotool mousemove $((ox + 260 * scale)) $((oy + (30 + 16 * 9 + 8) * scale)); sleep 0.3
xdotool mouseup 1
start=$(date +%s%N)
shown=""
while [ $(( ($(date +%s%N) - start) / 1000000 )) -lt 1000 ]; do
    shot
    if ! panel_shown; then shown=1; break; fi
    sleep 0.05
done
[ -n "$shown" ] || fail "no picture within a second of Fly"
sleep 0.5

# W held for two seconds: every shot a fifth of a second apart differs.
xdotool keydown w
sleep 0.2
for i in $(seq 0 9); do shot "w$i"; sleep 0.2; done
xdotool keyup w
for i in $(seq 1 9); do
    [ "$(picture "w$i")" != "$(picture "w$((i - 1))")" ] || fail "the picture did not change between shots $((i - 1)) and $i"
done

# Let go: it settles.
sleep 1
shot s1; sleep 0.4; shot s2
[ "$(picture s1)" = "$(picture s2)" ] || fail "the picture does not settle"

# Idle in Fly: under 1 % of one core.
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz="$(getconf CLK_TCK)"
t0="$(ticks)"; sleep 4; t1="$(ticks)"
used=$(( (t1 - t0) * 10000 / (4 * hz) ))
echo "idle CPU in Fly: $((used / 100)).$((used % 100)) %"
[ "$used" -lt 100 ] || fail "idle CPU in Fly $((used / 100)).$((used % 100)) % of a core"

# Esc: the panel, the camera fields changed, the camera marker moved.
xdotool key Escape
sleep 1
shot
panel_shown || fail "no panel after Esc"
[ "$(area 488 38 72 64)" != "$camera_fields" ] || fail "the camera fields did not change"
[ "$(area 64 160 260 260)" != "$map_before" ] || fail "the map's markers did not move"

xdotool key alt+q
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then fail "still running after Alt-Q"; fi
wait "$app" || fail "exit code $?"
app=""
echo "fly test passed"
