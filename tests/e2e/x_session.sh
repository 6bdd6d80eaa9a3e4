# Sourced by the window tests: a private X server, the program's window and
# where its panel lies on the screen. The caller defines `fail`.

# Starts Xvfb on a free display it picks itself (-displayfd: a random pick
# can meet another test's server or a stale lock) and waits until it says it
# takes connections; sets xvfb and DISPLAY. Optional argument: the screen size.
x_start() {
    local said
    said="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 "${1:-1600x1200}x24" -nolisten tcp 3>"$said" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 300); do
        grep -qx '[0-9][0-9]*' "$said" && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    local number
    number="$(grep -x '[0-9][0-9]*' "$said" || true)"
    rm -f "$said"
    [ -n "$number" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
    export DISPLAY=":$number"
}

# Waits for the program's window, found by its class (the title names the
# landscape); sets window.
x_find_window() {
    window=""
    for _ in $(seq 100); do
        window="$(xdotool search --classname '^zeltamar$' 2>/dev/null | head -1 || true)"
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window"
    sleep 1
}

# The panel fills the window at a whole factor, centred: sets scale, ox, oy.
x_panel_geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    scale=$(( WIDTH / 640 < HEIGHT / 480 ? WIDTH / 640 : HEIGHT / 480 ))
    [ "$scale" -ge 1 ] || fail "window too small: ${WIDTH}x${HEIGHT}"
    ox=$(( X + (WIDTH - 640 * scale) / 2 ))
    oy=$(( Y + (HEIGHT - 480 * scale) / 2 ))
}
