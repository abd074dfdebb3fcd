#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it together with the bundled
# lyrics service (on the demo lyrics, or on the folder in SORVANE_LYRICS_DIR, and on LRCLIB
# unless SORVANE_LYRICS_UPSTREAM=off), which also is the song search engine (on the demo
# songs, or on the folder in SORVANE_MUSIC_DIR).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
sorvane_install_packages "${SORVANE_BUILD_PACKAGES[@]}" "${SORVANE_RUN_PACKAGES[@]}"
sorvane_build --target sorvane sorvane-lyricsd sorvane-demo-songs

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "Built. No graphical display here (DISPLAY and WAYLAND_DISPLAY are unset):" >&2
    echo "run ./run.sh from a desktop session to start the program." >&2
    exit 1
fi

build/bin/sorvane-demo-songs build/demo-songs >/dev/null
lyrics_dir="${SORVANE_LYRICS_DIR:-tools/lyricsd/demo/lyrics}"
music_dir="${SORVANE_MUSIC_DIR:-build/demo-songs}"
lyricsd_host=127.0.0.1
lyricsd_port=8760
listen="$lyricsd_host:$lyricsd_port"

port_open() { (exec 3<>"/dev/tcp/$lyricsd_host/$lyricsd_port") 2>/dev/null; }

if port_open; then
    echo "A lyrics service already answers on $listen; using it."
else
    # Songs the lyrics folder lacks are asked of LRCLIB (their names leave this machine);
    # SORVANE_LYRICS_UPSTREAM=off keeps everything local.
    upstream=(--upstream https://lrclib.net)
    if [ "${SORVANE_LYRICS_UPSTREAM:-on}" = "off" ]; then
        upstream=()
    fi
    build/bin/sorvane-lyricsd --library "$lyrics_dir" --music "$music_dir" --listen "$listen" "${upstream[@]}" &
    lyricsd_pid=$!
    trap 'kill "$lyricsd_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 50); do
        port_open && break
        sleep 0.1
    done
fi
echo "Demo songs to try lyrics matching with: $(pwd)/build/demo-songs"
build/bin/sorvane "$@"
