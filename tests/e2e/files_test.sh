#!/usr/bin/env bash
# The programs' files as a user meets them: full disks, runs stopped by
# signals, and runs that share a temporary directory.
# Usage: files_test.sh full-disk|signals|shared-temp|windows ZELTAMAR_BINARY [KESTRIX_BINARY]
# Exit 77: the part cannot run here (full-disk needs to mount a small tmpfs,
# windows needs Xvfb).
set -euo pipefail
part="$1"
zeltamar="$(realpath "$2")"
kestrix="${3:+$(realpath "$3")}"
tests_dir="$(cd "$(dirname "$0")" && pwd)"

# A private mount namespace, so that no mount outlives the test.
if [ "$part" = full-disk ] && [ -z "${ZELTAMAR_TEST_NAMESPACE:-}" ] &&
    unshare --mount --propagation private true 2>/dev/null; then
    ZELTAMAR_TEST_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi

work="$(mktemp -d)"
mounts=()
cleanup() {
    local m
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export TMPDIR="$work" LC_ALL=C
unset ZTEMPDIR
shopt -s dotglob nullglob

fail() { echo "FAIL: $*"; exit 1; }

# A script of `n` frames flying east from (3000, 1500).
script() {  # file n [step]
    printf 'Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n' >"$1"
    local i
    for ((i = 0; i < $2; i++)); do
        printf ' %5d,  1500,  1500,    0,   10,   -5,\n' $((3000 + (i % 50) * ${3:-20})) >>"$1"
    done
}

# The names in a directory, one line.
names() { (cd "$1" && ls -A | tr '\n' ' '); }
# Whether the directory holds exactly the names given.
holds() {  # dir name...
    local dir="$1"
    shift
    [ "$(names "$dir")" = "$( (($#)) && printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}
# Whether the signal was ignored by whoever started the test (a child
# cannot then be given it).
ignored() {  # signal number
    local mask
    mask="$(awk '/^SigIgn:/ {print $2}' /proc/self/status)"
    (( (0x$mask >> ($1 - 1)) & 1 ))
}

# ---------------------------------------------------------------------------
full_disk() {
    command -v mount >/dev/null || { echo "SKIP: no mount"; exit 77; }
    # disk SIZE: a fresh tmpfs of SIZE at $work/disk.N, its path in $disk
    local n=0
    disk() {
        n=$((n + 1))
        disk="$work/disk.$n"
        mkdir "$disk"
        mount -t tmpfs -o "size=$1" tmpfs "$disk" 2>/dev/null || {
            echo "SKIP: cannot mount a tmpfs (not root, or no mount namespace)"
            exit 77
        }
        mounts+=("$disk")
    }
    fill() { dd if=/dev/zero of="$1/fill" bs=4k 2>/dev/null || true; }

    # Good files of each kind, made with room.
    script fly.SCR 3
    "$zeltamar" --batch --generate 1 --save good.DEM --save-cmap good.MAP --render good.pcx \
        --render good.png --script fly.SCR --frames good.ZAN
    [ -z "$kestrix" ] || (cd "$work" && KESTRIX_MACHINE=cga "$kestrix" >/dev/null)

    # Each save on a full disk: exit 1, the message, the old file byte for
    # byte, nothing else left.
    local cases=(
        "good.DEM|--save|Error writing file!"
        "good.MAP|--save-cmap|Error writing file!"
        "good.pcx|--render|Error writing file!"
        "good.png|--render|Error writing file!"
        "good.ZAN|--script fly.SCR --frames|Error running script!"
    )
    local c file step message code
    disk 4m
    for c in "${cases[@]}"; do
        IFS='|' read -r file step message <<<"$c"
        cp "$file" "$disk/"
        fill "$disk"
        code=0
        # shellcheck disable=SC2086
        "$zeltamar" --batch --generate 2 $step "$disk/$file" 2>err.txt || code=$?
        [ "$code" = 1 ] || fail "$file on a full disk: exit $code"
        grep -qxF "$message" err.txt || fail "$file on a full disk said: $(cat err.txt)"
        cmp -s "$file" "$disk/$file" || fail "$file on a full disk: the old file changed"
        holds "$disk" "$file" fill || fail "$file on a full disk left: $(names "$disk")"
        rm "$disk/fill" "$disk/$file"
    done
    echo "full disk: each kind keeps the old file"

    # Kestrix's report.
    if [ -z "$kestrix" ]; then
        echo "Kestrix not built: its report skipped"
    else
        cp KESTRIX.TXT "$disk/"
        fill "$disk"
        code=0
        (cd "$disk" && KESTRIX_MACHINE=vga "$kestrix" >/dev/null 2>"$work/err.txt") || code=$?
        [ "$code" = 1 ] || fail "Kestrix on a full disk: exit $code"
        grep -qF "No space left on device" err.txt || fail "Kestrix on a full disk said: $(cat err.txt)"
        cmp -s KESTRIX.TXT "$disk/KESTRIX.TXT" || fail "Kestrix on a full disk: the old report changed"
        holds "$disk" KESTRIX.TXT fill || fail "Kestrix on a full disk left: $(names "$disk")"
        rm "$disk/fill"
        echo "full disk: Kestrix keeps the old report"
    fi

    # A device node and a directory at the name are refused, never removed.
    mknod "$disk/full" c 1 7 2>/dev/null || cp -a /dev/null "$disk/full" 2>/dev/null || true
    mkdir "$disk/dir.pcx"
    for c in "full|--save|Error opening file!" "dir.pcx|--render|Error writing file!"; do
        IFS='|' read -r file step message <<<"$c"
        [ -e "$disk/$file" ] || continue
        code=0
        "$zeltamar" --batch --generate 2 "$step" "$disk/$file" 2>err.txt || code=$?
        [ "$code" = 1 ] || fail "$file: exit $code"
        grep -qxF "$message" err.txt || fail "$file said: $(cat err.txt)"
    done
    [ ! -e "$disk/full" ] || [ -c "$disk/full" ] || fail "the device node was replaced"
    [ -d "$disk/dir.pcx" ] || fail "the directory was replaced"
    echo "a device or a directory at the name is refused"

    # A ZANIM run cut by a full disk where no file stood: whole frames only.
    disk 160k  # 40 pages: two frames and a half
    script four.SCR 4
    code=0
    "$zeltamar" --batch --generate 2 --script four.SCR --frames "$disk/cut.ZAN" 2>err.txt || code=$?
    [ "$code" = 1 ] || fail "ZANIM cut: exit $code"
    grep -qxF "Error running script! 2 frames kept." err.txt || fail "ZANIM cut said: $(cat err.txt)"
    [ "$(stat -c %s "$disk/cut.ZAN")" = $((1024 + 2 * 64000)) ] || fail "ZANIM cut: $(stat -c %s "$disk/cut.ZAN") bytes"
    holds "$disk" cut.ZAN || fail "ZANIM cut left: $(names "$disk")"
    echo "a ZANIM cut by a full disk holds two whole frames"
}

# ---------------------------------------------------------------------------
signals() {
    # One frame alone, as every frame of the long run is the same picture.
    printf 'Zelta Script File\n CamX,  CamY,  CamZ, Bank, Hdng, Ptch,\n 3000,  1500,  1500,    0,   10,   -5,\n' >one.SCR
    script long.SCR 2000 0
    "$zeltamar" --batch --generate 4 --script one.SCR --frames REF
    set -m  # background runs take signals as a terminal's jobs do
    local c sig code pid
    for c in TERM:143 INT:130 HUP:129; do
        sig="${c%:*}"
        if ignored $(( ${c#*:} - 128 )); then
            echo "SIG$sig: skipped, ignored by whoever started the test"
            continue
        fi
        mkdir "run.$sig" "temp.$sig"
        (cd "run.$sig" && exec env ZTEMPDIR="$work/temp.$sig" "$zeltamar" --batch --generate 4 \
            --script ../long.SCR --frames PIC 2>../err.$sig) &
        pid=$!
        for _ in $(seq 300); do [ -e "run.$sig/PIC00005.PCX" ] && break; sleep 0.05; done
        [ -e "run.$sig/PIC00005.PCX" ] || fail "SIG$sig: no frames"
        kill -s "$sig" "$pid"
        code=0
        wait "$pid" || code=$?
        [ "$code" = "${c#*:}" ] || fail "SIG$sig: exit $code"
        grep -qxF "zeltamar: stopped by SIG$sig" "err.$sig" || fail "SIG$sig said: $(cat "err.$sig")"
        [ -z "$(names "temp.$sig")" ] || fail "SIG$sig left temporary files: $(names "temp.$sig")"
        local frames=0 f
        for f in run.$sig/*; do
            case "$f" in run.$sig/PIC[0-9][0-9][0-9][0-9][0-9].PCX) ;; *) fail "SIG$sig left $f" ;; esac
            cmp -s "$f" REF00000.PCX || fail "SIG$sig: $f is not whole"
            frames=$((frames + 1))
        done
        [ "$frames" -lt 2000 ] || fail "SIG$sig came after the run"
        echo "SIG$sig: exit $code after $frames whole frames"
    done

    # A ZANIM run stopped: the old animation stays as it was.
    head -c 70000 /dev/urandom >old.ZAN
    cp old.ZAN anim.ZAN
    "$zeltamar" --batch --generate 4 --script long.SCR --frames anim.ZAN 2>err.zan &
    pid=$!
    # stopped while the new animation is being written (a run is short)
    for _ in $(seq 500); do ls -A | grep -qF 'anim.ZAN.' && break; sleep 0.005; done
    kill -TERM "$pid"
    code=0
    wait "$pid" || code=$?
    [ "$code" = 143 ] || fail "ZANIM stopped: exit $code"
    cmp -s old.ZAN anim.ZAN || fail "ZANIM stopped: the old animation changed"
    [ -z "$(ls -A | grep -F 'anim.ZAN.' || true)" ] || fail "ZANIM stopped: a new file is left"
    echo "a stopped ZANIM run keeps the old animation"
}

# ---------------------------------------------------------------------------
shared_temp() {
    script fly.SCR 16 40
    # Alone, each with a directory of its own.
    local n
    for n in 5 6; do
        mkdir "alone.$n"
        (cd "alone.$n" && "$zeltamar" --batch --generate "$n" --script ../fly.SCR --frames PIC)
    done
    # Side by side: one ZTEMPDIR; then both in one directory without one,
    # as two windows started there keep their files.
    mkdir shared
    local way pids
    for way in ztempdir cwd; do
        pids=()
        for n in 5 6; do
            mkdir "$way.$n"
            if [ "$way" = ztempdir ]; then
                (cd "$way.$n" && ZTEMPDIR="$work/shared" "$zeltamar" --batch --generate "$n" \
                    --script ../fly.SCR --frames PIC) &
            else
                (cd shared && ZTEMPDIR= "$zeltamar" --batch --generate "$n" \
                    --script ../fly.SCR --frames "../$way.$n/PIC") &
            fi
            pids+=($!)
        done
        for n in "${pids[@]}"; do wait "$n" || fail "$way: a run failed"; done
        for n in 5 6; do
            diff -r "alone.$n" "$way.$n" >/dev/null || fail "$way: landscape $n gave other frames"
        done
        [ -z "$(names shared)" ] || fail "$way: left $(names shared)"
        echo "$way: two runs side by side give the frames each gives alone"
    done
}

# ---------------------------------------------------------------------------
windows() {
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    local a b code
    . "$tests_dir/x_session.sh"
    x_start 1280x1024
    trap 'kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null; cleanup' EXIT  # after windows returns: xvfb is global
    set -m
    mkdir here
    # Two windows in one directory: the second keeps its files apart.
    (cd here && exec "$zeltamar" >../a.out 2>&1) &
    a=$!
    for _ in $(seq 100); do [ -e here/TOPO.TMP ] && break; sleep 0.05; done
    (cd here && exec "$zeltamar" >../b.out 2>&1) &
    b=$!
    local private=""
    for _ in $(seq 100); do
        private="$(ls -d here/zeltamar.* 2>/dev/null || true)"
        [ -n "$private" ] && [ -e "$private/TOPO.TMP" ] && break
        sleep 0.05
    done
    [ -e "$private/TOPO.TMP" ] || fail "the second window has no directory of its own: $(names here)"
    holds here BRITE.TMP COLOR.TMP MOUNT.TMP TOPO.TMP ZELTA.LCK "${private#here/}" ||
        fail "two windows in one directory: $(names here)"
    # Ctrl-C is ignored; SIGHUP ends the first as SIGTERM ends the second.
    kill -INT "$a"
    sleep 0.3
    kill -0 "$a" 2>/dev/null || fail "SIGINT ended the window"
    kill -HUP "$a"
    code=0
    wait "$a" || code=$?
    [ "$code" = 0 ] || fail "SIGHUP: the window exited with $code: $(cat a.out)"
    holds here "${private#here/}" || fail "SIGHUP left: $(names here)"
    kill -TERM "$b"
    code=0
    wait "$b" || code=$?
    [ "$code" = 0 ] || fail "SIGTERM: the window exited with $code: $(cat b.out)"
    holds here || fail "SIGTERM left: $(names here)"
    echo "two windows in one directory, ended by SIGHUP and SIGTERM, leave nothing"
}

case "$part" in
    full-disk) full_disk ;;
    signals) signals ;;
    shared-temp) shared_temp ;;
    windows) windows ;;
    *) echo "unknown part $part"; exit 2 ;;
esac
