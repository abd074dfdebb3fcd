#!/usr/bin/env bash
# How fast the window comes and how much memory the program holds, as whole processes.
#  - Start: from launching to the window's first expose (the program prints it when
#    SORVANE_REPORT_EXPOSED is set), for a bare Qt window (bench/bare_window.cpp) and for
#    the program, interleaved, RUNS times each after a warm-up; medians and their ratio.
#  - Memory: the PSS of the program and of every process it started (the web engine's),
#    summed from /proc/PID/smaps_rollup, 10 s after start in the home view; with an X
#    display also 10 s after opening the lyrics view (its start page), and 10 s after a
#    search that followed (a second browser).
# The program runs from a folder of its own, against the bundled service on 127.0.0.1.
#   bench/start_bench.sh [RUNS]   (default 9; 0 measures the memory only)
# Environment:
#   SORVANE_BUILD_DIR      build folder (default build, built here)
#   SORVANE_BENCH_DISPLAY  X display (default :77; an Xvfb is started there unless one
#                          answers), or "offscreen" (no clicks: the home view only)
#   SORVANE_BENCH_FLAGS    Chromium flags added for the memory runs, to compare flags
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
build_dir="${SORVANE_BUILD_DIR:-build}"
if [ "$build_dir" = build ]; then
    sorvane_install_packages xvfb xdotool bc
    sorvane_build --target sorvane sorvane-lyricsd bare_window
fi
runs="${1:-9}"
port=18766
work="$(mktemp -d)"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A program folder of its own, laid out as built (bin/ and the web engine module in lib/);
# the settings point every host at the service started here.
mkdir -p "$work/bin/data" "$work/lib" "$work/music"
cp "$build_dir/bin/sorvane" "$work/bin/"
[ ! -f "$build_dir/lib/libsorvane_web.so" ] || cp "$build_dir/lib/libsorvane_web.so" "$work/lib/"
{
    printf '[Qavot]\r\n'
    for key in Host_Maker Host_Lrc Host_Baidu Host_Yisou Host_Tom; do
        printf '%s=127.0.0.1:%s\r\n' "$key" "$port"
    done
} > "$work/bin/data/Qavotsetup.dll"
"$build_dir/bin/sorvane-lyricsd" --library tools/lyricsd/demo/lyrics --music "$work/music" \
    --listen "127.0.0.1:$port" > "$work/lyricsd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

display="${SORVANE_BENCH_DISPLAY:-:77}"
if [ "$display" = offscreen ]; then
    export QT_QPA_PLATFORM=offscreen
    unset DISPLAY
else
    unset QT_QPA_PLATFORM
    export DISPLAY="$display"
    if ! xdotool getdisplaygeometry > /dev/null 2>&1; then
        Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
        pids+=($!)
        for _ in $(seq 1 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done
    fi
fi

# A process and all it started, the web engine's zygotes and renderers included.
tree() {
    local c
    echo "$1"
    for c in $(pgrep -P "$1"); do tree "$c"; done
}
pss_mib() {
    local sum=0 p v
    for p in $(tree "$1"); do
        v=$(awk '/^Pss:/ { print $2 }' "/proc/$p/smaps_rollup" 2> /dev/null || true)
        sum=$((sum + ${v:-0}))
    done
    echo "$sum / 1024" | bc -l
}
stop() {
    local p
    for p in $(tree "$1" | sort -rn); do kill "$p" 2> /dev/null || true; done
    wait "$1" 2> /dev/null || true
}
# Starts a program in a session of its own, reporting its first expose, as $launched.
launch() {
    local log="$1"
    shift
    SORVANE_REPORT_EXPOSED=1 setsid "$@" > /dev/null 2> "$log" &
    launched=$!
}
# Seconds from launch to the first expose; the process is gone when it returns.
time_to_window() {
    local log="$work/start.log" t0 t1=""
    t0=$(date +%s.%N)
    launch "$log" "$@"
    for _ in $(seq 1 1500); do
        t1=$(sed -n 's/^sorvane: window exposed at \([0-9.]*\)$/\1/p' "$log" | head -1)
        [ -n "$t1" ] && break
        sleep 0.02
    done
    stop "$launched"
    [ -n "$t1" ] || { echo "no window within 30 s: $*" >&2; cat "$log" >&2; exit 1; }
    echo "$t1 - $t0" | bc -l
}
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

measure_start() {
    local round bare ours
    echo "start: $runs runs each after a warm-up, display ${DISPLAY:-offscreen}"
    time_to_window "$build_dir/bin/bare_window" > /dev/null
    time_to_window "$work/bin/sorvane" > /dev/null
    : > "$work/bare.txt"
    : > "$work/ours.txt"
    for round in $(seq 1 "$runs"); do
        bare=$(time_to_window "$build_dir/bin/bare_window")
        ours=$(time_to_window "$work/bin/sorvane")
        echo "$bare" >> "$work/bare.txt"
        echo "$ours" >> "$work/ours.txt"
        printf '  run %d: bare window %.3f s, sorvane %.3f s\n' "$round" "$bare" "$ours"
    done
    bare=$(median < "$work/bare.txt")
    ours=$(median < "$work/ours.txt")
    printf 'start, median of %d: bare window %.3f s, sorvane %.3f s, ratio %.2f (goal <= 1.5)\n' \
        "$runs" "$bare" "$ours" "$(echo "$ours / $bare" | bc -l)"
}

measure_memory() {
    local pid
    # The flags to compare come on top of those the program sets itself.
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} ${SORVANE_BENCH_FLAGS:-}"
    echo "memory, Chromium flags added: ${SORVANE_BENCH_FLAGS:-none}"
    launch "$work/memory.log" "$work/bin/sorvane"
    pid=$launched
    pids+=("$pid")
    sleep 10
    printf 'memory 10 s after start, home view: %.1f MiB PSS in %d processes (goal <= 150)\n' \
        "$(pss_mib "$pid")" "$(tree "$pid" | wc -l)"
    if [ -n "${DISPLAY:-}" ]; then
        # The window is made anew when its first browser comes: it is looked up each time.
        window() { xdotool search --name '^Mp3Sorvane2005.beta2$' | tail -1; }
        # The home view's pictures, where the window draws them at 500 x 330.
        xdotool mousemove --window "$(window)" 250 111 click 1 # "LRC 歌词下载"
        sleep 10
        printf 'memory 10 s after opening the lyrics view: %.1f MiB PSS in %d processes\n' \
            "$(pss_mib "$pid")" "$(tree "$pid" | wc -l)"
        xdotool key --window "$(window)" Escape
        sleep 1
        xdotool mousemove --window "$(window)" 155 215 click 1 # "歌曲下载"
        sleep 1
        xdotool mousemove --window "$(window)" 70 45 click 1 # the search key
        xdotool type --window "$(window)" "demo"
        xdotool key --window "$(window)" Return
        sleep 10
        printf 'memory 10 s after a search that followed: %.1f MiB PSS in %d processes\n' \
            "$(pss_mib "$pid")" "$(tree "$pid" | wc -l)"
    fi
    stop "$pid"
}

if [ "$runs" -gt 0 ]; then
    measure_start
fi
measure_memory
