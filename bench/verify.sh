#!/usr/bin/env bash
# Verifies ~1 GiB of game files in a few hundred files with a warm page cache: a patch run of
# zv-launcher-cli on an intact folder against md5sum over the same files. Prints the ratio.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
cli=$build/launcher/cli/zv-launcher-cli
files=${ZV_BENCH_VERIFY_FILES:-320}
file_kib=${ZV_BENCH_VERIFY_FILE_KIB:-3277}  # 320 x 3.2 MiB = 1 GiB
runs=5

for tool in busybox md5sum; do
  command -v "$tool" >/dev/null || { echo "verify bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
cmake --build "$build" --target zv-launcher-cli >/dev/null

source bench/lib.sh
bench_workdir verify

game=$work/game
www=$work/www/files/client
mkdir -p "$game" "$www"
head -c $((files * file_kib * 1024)) /dev/urandom | split -a 3 -d -b $((file_kib * 1024)) - "$game/data_"
list=$(cd "$game" && ls)
{
  printf '{"version":"1","files":['
  sep=
  md5sum $(sed "s|^|$game/|" <<<"$list") | while read -r sum path; do
    printf '%s{"path":"%s","md5":"%s","size":%d}' "$sep" "$(basename "$path")" "$sum" "$(stat -c %s "$path")"
    sep=,
  done
  printf ']}'
} >"$www/client_manifest.json"

bench_serve "$work/www"

# The run must find nothing to do, or it is not measuring verification.
last=$("$cli" patch --json --game-dir "$game" --domain "$domain" | tail -1)
grep -q '"Your game is up to date!"' <<<"$last" || { echo "verify bench: unexpected run end: $last"; exit 1; }


ours=$(median "$cli" patch --game-dir "$game" --domain "$domain")
theirs=$(median bash -c "cd '$game' && md5sum $(tr '\n' ' ' <<<"$list")")
total_mib=$(du -sm "$game" | cut -f1)
awk -v o="$ours" -v t="$theirs" -v n="$files" -v m="$total_mib" 'BEGIN {
  printf "verify: %d files, %d MiB\n", n, m
  printf "verify time ratio: %.2f (ours %.3f s / md5sum %.3f s; target <= 0.9)\n", o / t, o, t }'
