#!/usr/bin/env bash
# The CPU the program's window costs, read from /proc: idle on the panel for
# a few seconds, then with the pointer moved over the map about 200 times a
# second. Prints the share of one core for each. Usage:
#   bench/window_cpu.sh ZELTAMAR_BINARY [SECONDS]
# Needs Xvfb and xdotool.
set -euo pipefail
binary="$(realpath "$1")"
seconds="${2:-5}"
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 77; }; done
work="$(mktemp -d)"
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null || true
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/../tests/e2e/x_session.sh"
x_start
cd "$work"
"$binary" >"$work/out.txt" 2>&1 &
app=$!
window=""
for _ in $(seq 100); do
    window="$(xdotool search --class '^zeltamar$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "no window" >&2; cat "$work/out.txt" >&2; exit 1; }
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$(( WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480 ))
ox=$(( X + (WIDTH - 640 * scale) / 2 ))
oy=$(( Y + (HEIGHT - 480 * scale) / 2 ))

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz="$(getconf CLK_TCK)"
share() {  # ticks before, after, seconds
    awk -v a="$1" -v b="$2" -v s="$3" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * (b - a) / hz / s }'
}

xdotool mousemove $((ox + 10 * scale)) $((oy + 10 * scale))
sleep 1
t0="$(ticks)"
sleep "$seconds"
t1="$(ticks)"
echo "idle: $(share "$t0" "$t1" "$seconds") % of one core"

# Over the map (panel x 64..320, y 160..416): a circle of moves, one xdotool
# run a lap, about 200 moves a second.
lap=()
for a in $(seq 0 5 355); do
    x=$(awk -v a="$a" 'BEGIN { printf "%d", 190 + 100 * cos(a * 3.14159 / 180) }')
    y=$(awk -v a="$a" 'BEGIN { printf "%d", 290 + 100 * sin(a * 3.14159 / 180) }')
    lap+=(mousemove $((ox + x * scale)) $((oy + y * scale)) sleep 0.004)
done
t0="$(ticks)"
start="$(date +%s.%N)"
moves=0
end=$(( $(date +%s) + seconds ))
while [ "$(date +%s)" -lt "$end" ]; do
    xdotool "${lap[@]}"
    moves=$((moves + 72))
done
t1="$(ticks)"
elapsed="$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')"
echo "pointer moving ($(awk -v m="$moves" -v e="$elapsed" 'BEGIN { printf "%d", m / e }') moves a second): $(share "$t0" "$t1" "$elapsed") % of one core"
