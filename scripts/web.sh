#!/usr/bin/env bash
# Builds Zeltamar for a browser page into build/web/ and serves it on
# 127.0.0.1 (the port given, else a free one). Installs what is missing.
#   scripts/web.sh [PORT]      then open the address it prints
#   scripts/web.sh --build     build only
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
need=()
for p in emscripten node-acorn python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${need[*]}" >&2
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
fi
# Emscripten's optimiser needs acorn, which Debian keeps here.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
build="$root/build/web"
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zeltamar
[ "${1:-}" = "--build" ] && exit 0
port="${1:-0}"
exec /usr/bin/python3 - "$build" "$port" <<'PY'
import functools, http.server, sys
directory, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=directory))
print(f"Zeltamar: http://127.0.0.1:{server.server_address[1]}/", flush=True)
server.serve_forever()
PY
