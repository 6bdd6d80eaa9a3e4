#!/usr/bin/env bash
# The layers' include lines against the order of ARCHITECTURE.md: a file may
# include its own layer and the layers under it, never one above or one
# beside it that it may not use. The compute layers besides call nothing of
# the screen, the dialogs or the event loop.
# Usage: layers_test.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The layer of a path (a file of the program, or an include target).
layer_of() {
    case "$1" in
        core/exact.h | core/trig.h | core/trig.cpp) echo base ;;
        core/*) echo model ;;
        host/*) echo host ;;
        terrain/*) echo terrain ;;
        formats/*) echo formats ;;
        image/*) echo image ;;
        render/*) echo render ;;
        script/*) echo script ;;
        ui/*) echo ui ;;
        app/*) echo app ;;
        *) echo outside ;;
    esac
}

# What each layer may include besides itself.
may_use() {
    case "$1" in
        base) echo "" ;;
        host) echo "" ;;
        model) echo "base host" ;;
        terrain) echo "model base host" ;;
        formats) echo "terrain model base host" ;;
        image) echo "terrain model base host" ;;
        render) echo "image terrain model base host" ;;
        script) echo "render image terrain model base host" ;;
        ui) echo "model base host" ;;
        app) echo "script render image formats terrain ui model base host" ;;
    esac
}

failures=0
files=$(ls core/*.{h,cpp} host/*.{h,cpp} terrain/*.{h,cpp} formats/*.{h,cpp} image/*.{h,cpp} \
           render/*.{h,cpp} script/*.{h,cpp} ui/*.{h,cpp} app/*.{h,cpp} 2>/dev/null)
for f in $files; do
    from="$(layer_of "$f")"
    allowed=" $from $(may_use "$from") "
    while IFS= read -r target; do
        to="$(layer_of "$target")"
        [ "$to" = outside ] && continue
        if [[ "$allowed" != *" $to "* ]]; then
            echo "$f ($from) includes $target ($to)"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f")
done

# Compute code never draws, asks or waits.
for f in terrain/* formats/* image/* render/* script/*; do
    if grep -nE '\b(draw_panel|draw_map|message_box|number_box|file_requester|poll_event)[[:space:]]*\(' "$f" |
        grep -vE '^[0-9]+:[[:space:]]*//' >/dev/null; then
        grep -nE '\b(draw_panel|draw_map|message_box|number_box|file_requester|poll_event)[[:space:]]*\(' "$f" |
            sed "s|^|$f:|"
        failures=$((failures + 1))
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "FAIL: $failures include lines or calls against the layers (ARCHITECTURE.md)"
    exit 1
fi
echo "layers: every include goes downward"
