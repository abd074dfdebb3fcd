#!/usr/bin/env bash
# The bundled service over a library of 20,000 lyrics files, as the program meets it:
#   - the first answer to a 50-name request, timed from the service's start;
#   - 50-name requests from 8 concurrent clients (wrk) for 15 s: latency percentiles and
#     the service's resident memory meanwhile;
#   - how long a lyrics file added to the folder takes to be found;
#   - another client's requests while 500 idle and 10 slow clients hold connections.
#   bench/lyrics_service_bench.sh [FILES]   (default 20000)
# SORVANE_LYRICSD and SORVANE_FLOOD_BENCH name other builds of the service and the flood
# program (an older service, say); without them both are built into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
sorvane_install_packages wrk curl
if [ -z "${SORVANE_LYRICSD:-}" ] || [ -z "${SORVANE_FLOOD_BENCH:-}" ]; then
    sorvane_build --target sorvane-lyricsd service_flood_bench
fi
lyricsd="${SORVANE_LYRICSD:-build/bin/sorvane-lyricsd}"
flood="${SORVANE_FLOOD_BENCH:-build/bin/service_flood_bench}"

files="${1:-20000}"
# The first port from 18766 that nothing listens on.
port=18766
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
work="$(mktemp -d)"
pid=""
sampler=""
cleanup() {
    [ -n "$sampler" ] && kill "$sampler" 2>/dev/null || true
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A name as the program sends it: percent-encoded from its GB18030 bytes.
encode() {
    printf '%s' "$1" | iconv -f UTF-8 -t GB18030 | od -An -v -tx1 |
        tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/\([0-9a-f][0-9a-f]\)/%\1/g; s/ //g' | tr 'a-f' 'A-F'
}

# The library: 20 folders of artists' songs, each file a few dozen timed lines.
library="$work/lyrics"
lines=""
for l in $(seq 0 39); do
    lines+="$(printf '[%02d:%02d.00]第 %d 行歌词, 一句一句唱下去\n' $((l / 20)) $((l * 3 % 60)) "$l")"$'\n'
done
start=$(now_ms)
for ((i = 0; i < files; i++)); do
    folder="$library/$((i % 20))"
    [ -d "$folder" ] || mkdir -p "$folder"
    artist="歌手$((i % 997))"
    title="歌曲$i"
    printf '[ar:%s]\n[ti:%s]\n[al:专辑%d]\n%s' "$artist" "$title" $((i % 53)) "$lines" \
        > "$folder/$artist - $title.lrc"
done
echo "library: $files files, $(du -sh "$library" | cut -f1), made in $(($(now_ms) - start)) ms"

# 50 names: 30 exact, 10 as "title - artist", 5 by the title alone, 5 that match nothing.
names=()
for k in $(seq 0 29); do i=$((k * 613 % files)); names+=("歌手$((i % 997)) - 歌曲$i.mp3"); done
for k in $(seq 0 9); do i=$((k * 1777 % files + 7)); names+=("歌曲$i - 歌手$((i % 997)).wma"); done
for k in $(seq 0 4); do i=$((k * 3331 % files + 11)); names+=("歌曲$i.mp3"); done
for k in $(seq 0 4); do names+=("没有这首歌 $k.mp3"); done
path="/LrcPP.asp?lrckey="
for n in "${names[@]}"; do path+="$(encode "$n")||"; done
url="http://127.0.0.1:$port$path"

# Start, and the first answer.
start=$(now_ms)
"$lyricsd" --library "$library" --listen "127.0.0.1:$port" > "$work/lyricsd.log" 2>&1 &
pid=$!
first=""
for _ in $(seq 1 3000); do
    if curl -s -f -o "$work/first.html" --max-time 2 "$url"; then first=$(($(now_ms) - start)); break; fi
    kill -0 "$pid" 2>/dev/null || { cat "$work/lyricsd.log"; exit 1; }
    sleep 0.01
done
[ -n "$first" ] || { echo "no answer within 30 s"; exit 1; }
found=$(grep -o 'qavot://[^"]*' "$work/first.html" | sed 's|qavot://||' | tr '|' '\n' | grep -c '^[0-9a-f]\{16\}$' || true)
echo "first answer: ${first} ms after start ($found of ${#names[@]} names matched)"

# A batch as the program fetches it: the fifty lyrics files of the answer, by one client.
ids=$(grep -o 'qavot://[^"]*' "$work/first.html" | sed 's|qavot://||' | tr '|' '\n' | grep '^[0-9a-f]\{16\}$')
batch=()
while [ "${#batch[@]}" -lt 50 ]; do
    for id in $ids; do [ "${#batch[@]}" -lt 50 ] && batch+=("http://127.0.0.1:$port/Down.asp?lrcid=$id"); done
done
start=$(date +%s%N)
connects=$(curl -s -o /dev/null -w '%{num_connects}\n' "${batch[@]}" | awk '{ n += $1 } END { print n }')
echo "a batch of ${#batch[@]} lyrics files by one curl: $((($(date +%s%N) - start) / 1000)) us, $connects connections"

# 8 clients for 15 s, the resident memory sampled every 100 ms.
cat > "$work/batch.lua" <<LUA
wrk.path = "$path"
LUA
(
    while :; do
        awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || exit 0
        sleep 0.1
    done
) > "$work/rss.txt" &
sampler=$!
rss_before=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
wrk -t2 -c8 -d15s --latency -s "$work/batch.lua" "http://127.0.0.1:$port" > "$work/wrk.txt"
kill "$sampler" 2>/dev/null || true
wait "$sampler" 2>/dev/null || true
sampler=""
sed -n '/Latency Distribution/,/Requests\/sec/p' "$work/wrk.txt"
grep -E "Non-2xx|Socket errors" "$work/wrk.txt" || true
rss_max=$(sort -n "$work/rss.txt" | tail -1)
echo "resident memory: ${rss_before} kB before the load, at most ${rss_max} kB under it," \
    "peak of the run $(awk '/VmHWM/ { print $2 }' "/proc/$pid/status") kB"

# A new file, and how long until an answer finds it.
new_name="新来的歌手 - 刚写好的歌"
new_url="http://127.0.0.1:$port/LrcPP.asp?lrckey=$(encode "$new_name.mp3")||"
printf '[ar:新来的歌手]\n[ti:刚写好的歌]\n[00:01.00]新\n' > "$library/3/$new_name.lrc"
start=$(now_ms)
seen=""
for _ in $(seq 1 1000); do
    if curl -s --max-time 2 "$new_url" | grep -q 'qavot://[0-9a-f]\{16\}|'; then seen=$(($(now_ms) - start)); break; fi
    sleep 0.01
done
echo "new file found: ${seen:-not within 10+ s} ms after it was written"

# Another client among 500 idle and 10 slow ones.
"$flood" "$port" "$path" 500 10 4 || true
