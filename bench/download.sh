#!/usr/bin/env bash
# Full download of a 512 MiB file from a local server, no delta available: a patch run of
# zv-launcher-cli against `curl -o FILE URL && md5sum FILE`, the same work. Prints the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
cli=$build/launcher/cli/zv-launcher-cli
size_mib=${ZV_BENCH_DOWNLOAD_MIB:-512}
runs=5

for tool in busybox curl md5sum; do
  command -v "$tool" >/dev/null || { echo "download bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
cmake --build "$build" --target zv-launcher-cli >/dev/null

source bench/lib.sh
bench_workdir download

www=$work/www/files/client
mkdir -p "$www" "$work/game"
head -c $((size_mib << 20)) /dev/urandom >"$www/game.pak"
sum=$(md5sum "$www/game.pak" | cut -c1-32)
printf '{"version":"1","files":[{"path":"game.pak","md5":"%s","size":%d}]}' \
  "$sum" $((size_mib << 20)) >"$www/client_manifest.json"

bench_serve "$work/www"

# Plain progress lines (the run's exit status tells "ready" from "error").
ours_once() {
  rm -f "$work/game/game.pak"
  "$cli" patch --game-dir "$work/game" --domain "$domain"
}
theirs_once() {
  rm -f "$work/peer.pak"
  curl -sf -o "$work/peer.pak" "$domain/files/client/game.pak" && md5sum "$work/peer.pak"
}

# Both sides must do the whole job before anything is timed.
ours_once >/dev/null || { echo "download bench: patch run failed"; exit 1; }
cmp "$work/game/game.pak" "$www/game.pak"
[[ $(theirs_once | cut -c1-32) == "$sum" ]] || { echo "download bench: curl download failed"; exit 1; }


ours=$(median ours_once)
theirs=$(median theirs_once)
awk -v o="$ours" -v t="$theirs" -v m="$size_mib" 'BEGIN {
  printf "download: %d MiB, no delta\n", m
  printf "download time ratio: %.2f (ours %.3f s / curl + md5sum %.3f s; target <= 0.75)\n", o / t, o, t }'
