#!/usr/bin/env bash
# Downloads one large file from nginx on 127.0.0.1 with the program's worker and with
# curl, side by side, and prints the ratio of their wall times.
#   bench/download_vs_curl.sh [SIZE_MIB]   (default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
sorvane_install_packages nginx-light curl
sorvane_build --target download_bench

size_mib="${1:-1024}"
work="$(mktemp -d)"
port=18765
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/logs"
chmod 755 "$work" "$work/www" # nginx workers run as another user when started as root
# Real bytes, so neither side reads holes.
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.bin"
chmod 644 "$work/www/big.bin"
cat > "$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 16; }
http {
    access_log off;
    sendfile on;
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
for _ in $(seq 1 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
url="http://127.0.0.1:$port/big.bin"

best_ours=""; best_curl=""
for round in 1 2 3; do
    rm -f "$work/ours.bin" "$work/curl.bin"
    start=$(date +%s.%N)
    build/bin/download_bench "$url" "$work/ours.bin" > "$work/ours.txt" || { cat "$work/ours.txt" "$work/logs/error.log"; exit 1; }
    ours=$(echo "$(date +%s.%N) - $start" | bc)
    start=$(date +%s.%N)
    curl -s -f -o "$work/curl.bin" "$url"
    theirs=$(echo "$(date +%s.%N) - $start" | bc)
    cmp -s "$work/ours.bin" "$work/www/big.bin" || { echo "downloaded file differs"; exit 1; }
    echo "round $round: sorvane ${ours}s, curl ${theirs}s; $(cat "$work/ours.txt")"
    if [ -z "$best_ours" ] || [ "$(echo "$ours < $best_ours" | bc)" = 1 ]; then best_ours=$ours; fi
    if [ -z "$best_curl" ] || [ "$(echo "$theirs < $best_curl" | bc)" = 1 ]; then best_curl=$theirs; fi
done
printf 'best of 3, %s MiB: sorvane %.3f s, curl %.3f s, ratio %.3f\n' "$size_mib" "$best_ours" "$best_curl" \
    "$(echo "$best_ours / $best_curl" | bc -l)"
