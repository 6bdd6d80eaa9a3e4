#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a
# packager expect: the files in their places, a valid desktop entry, manual
# pages that render without warnings, completion that parses, and a .deb whose
# dependencies name the window and PNG libraries and whose program runs.
#   install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/zeltamar bin/kestrix share/man/man1/zeltamar.1 share/man/man1/kestrix.1 \
         share/applications/zeltamar.desktop share/mime/packages/zeltamar.xml \
         share/icons/hicolor/16x16/apps/zeltamar.png share/icons/hicolor/256x256/apps/zeltamar.png \
         share/bash-completion/completions/zeltamar; do
    [ -e "$prefix/$f" ] || fail "missing $f"
done
[ -x "$prefix/bin/zeltamar" ] || fail "zeltamar not executable"
# a program that carries libpng inside it comes with its terms
# (ldd's list taken whole first: grep -q leaving early would end ldd by
# SIGPIPE, which pipefail counts as the pipeline failing)
libraries="$(ldd "$prefix/bin/zeltamar")"
if ! grep -q libpng <<<"$libraries"; then
    [ -s "$prefix/share/doc/zeltamar/carried/libpng-dev.copyright" ] || fail "the carried libraries' terms are missing"
fi

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/zeltamar.desktop" || fail "desktop entry refused"
else
    echo "install test: desktop-file-validate missing, entry not validated" >&2
fi
for page in zeltamar kestrix; do
    out="$(LC_ALL=C.UTF-8 groff -ww -man -Tutf8 -z "$prefix/share/man/man1/$page.1" 2>&1)" ||
        fail "groff failed on $page.1"
    [ -z "$out" ] || fail "groff warns on $page.1: $out"
    rendered="$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1)"
    grep -q "$(echo "$page" | tr a-z A-Z)" <<<"$rendered" || fail "man -l does not render $page.1"
done
bash -n "$prefix/share/bash-completion/completions/zeltamar" || fail "completion does not parse"

# the completion offers the steps --help lists
if [ -f /usr/share/bash-completion/bash_completion ]; then
    steps="$(bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/share/bash-completion/completions/zeltamar"
        COMP_WORDS=("$1/bin/zeltamar" --batch --ge); COMP_CWORD=2; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _zeltamar; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix")"
    echo "$steps" | grep -qx -- --generate || fail "completion does not offer --generate: $steps"
    names="$(bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/share/bash-completion/completions/zeltamar"
        COMP_WORDS=("$1/bin/zeltamar" --batch --set pol); COMP_CWORD=3; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _zeltamar; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix")"
    echo "$names" | grep -qx -- poly_step= || fail "completion does not offer poly_step=: $names"
    values="$(bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1/share/bash-completion/completions/zeltamar"
        COMP_WORDS=("$1/bin/zeltamar" --batch --set texture=); COMP_CWORD=3; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _zeltamar; printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix")"
    echo "$values" | grep -qx -- texture=H || fail "completion does not offer texture=H: $values"
fi

# the package
if command -v cpack >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null) ||
        fail "cpack failed"
    deb="$(ls "$work"/pkg/zeltamar_*.deb)"
    depends="$(dpkg-deb -f "$deb" Depends)"
    echo "$depends" | grep -q libsdl2 || fail "Depends lacks SDL2: $depends"
    echo "$depends" | grep -q libpng || fail "Depends lacks libpng: $depends"
    contents="$(dpkg-deb -c "$deb")"
    grep -q './usr/bin/zeltamar$' <<<"$contents" || fail "package lacks usr/bin/zeltamar"
    root="$work/root"
    dpkg-deb -x "$deb" "$root"
    (cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/zeltamar" --batch --generate 7 --render x.png) ||
        fail "the packaged zeltamar does not run"
    [ -s "$work/x.png" ] || fail "the packaged zeltamar wrote no picture"
else
    echo "install test: cpack or dpkg-shlibdeps missing, no package made" >&2
fi
echo "install test passed"
