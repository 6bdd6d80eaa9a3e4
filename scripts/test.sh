#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test: the unit and integration
# tests, the window tests under Xvfb, and each fuzz target for a fixed time.
# The unit, integration and window tests run once more against the optimised
# (Release) build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"

# Unit, integration and window tests, sanitized.
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELTAMAR_SANITIZE=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The same tests against the optimised, profile-guided build a user runs (the
# window, the pointer, the timings, the reference pictures and the batch runs
# included; the directory scripts/run.sh builds in), with the Python module and its
# pytest tests (ctest's python_module), which the sanitized build leaves out:
# a sanitized runtime would have to be preloaded into the interpreter. The
# module is for Debian's own python3, whatever comes first on PATH.
release="$root/build/release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELTAMAR_PGO=ON -DZELTAMAR_TESTS=ON \
    -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$release"
[ -n "$(ls "$release"/python/zeltamar*.so 2>/dev/null)" ] || { echo "the Python module was not built" >&2; exit 1; }
ctest --test-dir "$release" --output-on-failure -j "$jobs"

# The browser page: built with Emscripten, driven in Chromium, compared with
# the native program.
"$root/scripts/web.sh" --build >/dev/null
(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
set +e
node "$root/tests/web/web_test.mjs" "$root/build/web" "$release/zeltamar"; web=$?
set -e
[ "$web" -eq 0 ] || [ "$web" -eq 77 ] || exit 1

# Fuzz targets (libFuzzer needs clang), a fixed time each; a target's
# tests/fuzz/NAME.options ([libfuzzer] lines of "flag = value") adds its flags.
fuzz="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DZELTAMAR_FUZZ=ON -DZELTAMAR_SANITIZE=ON -DZELTAMAR_TESTS=OFF -DZELTAMAR_PROBE=OFF >/dev/null
cmake --build "$fuzz"
for target in "$fuzz"/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="$root/tests/fuzz/corpus_${name#fuzz_}"
    flags=()
    if [ -f "$root/tests/fuzz/$name.options" ]; then
        mapfile -t flags < <(sed -n 's/^[[:space:]]*\([a-z_]*\)[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*$/-\1=\2/p' \
            "$root/tests/fuzz/$name.options")
    fi
    work="$(mktemp -d)"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name for ${FUZZ_SECONDS:-20} s ${flags[*]}" >&2
    "$target" -max_total_time="${FUZZ_SECONDS:-20}" -print_final_stats=1 "${flags[@]}" "$work" 2>"$work.log" ||
        { tail -50 "$work.log"; exit 1; }
    rm -rf "$work" "$work.log"
done
echo "all tests passed" >&2
