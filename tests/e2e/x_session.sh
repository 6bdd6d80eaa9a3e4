# Sourced by the window tests: a private X server, the program's window and
# where its panel lies on the screen. The caller defines `fail`.

# Starts Xvfb on a display of its own and waits until it answers; sets xvfb.
x_start() {
    local display=":$((100 + RANDOM % 800))"
    Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY="$display"
    for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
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
