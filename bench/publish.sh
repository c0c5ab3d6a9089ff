#!/usr/bin/env bash
# Publishes a build of 300 files / ~1 GiB in which 30 files (10%) changed since the previous
# build, then again after one more file changed. Peers: what an operator would run by hand
# for the same site (cp -r, md5sum over every file, Debian's bsdiff for each changed file),
# and for the re-run md5sum over the build (the least any MD5-based tool must read).
# ZV_BENCH_RUNS (default 1) runs of each, medians.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

build=${ZV_BENCH_BUILD:-build/default}
runs=${ZV_BENCH_RUNS:-1}
for tool in bsdiff md5sum; do
  command -v "$tool" >/dev/null || { echo "publish bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
cmake --build "$build" --target zv-bench-edit zv-launcher-cli >/dev/null
cli=$(realpath "$build/launcher/cli/zv-launcher-cli")
edit=$(realpath "$build/bench/zv-bench-edit")
bench_workdir publish

# Six 32 MiB files and 294 of 0.5 to 5 MiB; 30 of them rebuilt with scattered edits (one big).
echo "publish bench: making the builds"
mkdir -p "$work/v1" "$work/v2"
for i in $(seq 0 299); do
  dir=$work/v1/data/pack$((i % 12))
  mkdir -p "$dir"
  if ((i < 6)); then size=$((32 << 20)); else size=$(((512 + (i * 7919) % 4608) << 10)); fi
  head -c "$size" /dev/urandom >"$dir/file$i.bin"
done
cp -al "$work/v1/." "$work/v2/"
changed=()
for i in 0 $(seq 10 10 290); do
  f=data/pack$((i % 12))/file$i.bin
  rm "$work/v2/$f"
  "$edit" "$work/v1/$f" "$work/v2/$f"
  changed+=("$f")
done
echo "build: $(find "$work/v2" -type f | wc -l) files, $(du -sm --apparent-size "$work/v2" | cut -f1) MiB, ${#changed[@]} changed; $(nproc) cores"

ours_first() {
  rm -rf "$work/site" "$work/site.publish-state"
  "$cli" publish --build "$work/v2" --previous "$work/v1" --version 2 --out "$work/site" >/dev/null
}
by_hand() {
  rm -rf "$work/peer"
  mkdir -p "$work/peer/files"
  cp -r "$work/v2" "$work/peer/files/client"
  (cd "$work/v2" && find . -type f -print0 | xargs -0 md5sum >"$work/peer/md5s")
  for f in "${changed[@]}"; do bsdiff "$work/v1/$f" "$work/v2/$f" "$work/peer/files/client/$f.bsdiff"; done
}
# Wall seconds of one run on standard output; its user and system CPU time on standard error.
seconds() {
  local TIMEFORMAT='%R %U %S' times
  times=$( { time "$@" >/dev/null; } 2>&1 )
  awk -v what="$1" '{
    printf "  %s: wall %.3f s, user %.3f s, system %.3f s\n", what, $1, $2, $3 > "/dev/stderr"
    printf "%.3f\n", $1 }' <<<"$times"
}
median_of() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

first=$(for _ in $(seq "$runs"); do seconds ours_first; done | median_of)
peer=$(for _ in $(seq "$runs"); do seconds by_hand; done | median_of)
deltas=$(find "$work/site" -name '*.bsdiff' | wc -l)

# One more file changes; the site is published again.
rerun() {
  "$cli" publish --build "$work/v2" --previous "$work/v1" --version 2 --out "$work/site" >/dev/null
}
hash_all() { (cd "$work/v2" && find . -type f -print0 | xargs -0 md5sum >/dev/null); }
f=data/pack5/file5.bin
rm "$work/v2/$f"
head -c $((32 << 20)) /dev/urandom >"$work/v2/$f"
again=$(seconds rerun)
unchanged_again=$(for _ in $(seq "$runs"); do seconds rerun; done | median_of)
hashing=$(for _ in $(seq "$runs"); do seconds hash_all; done | median_of)

awk -v o="$first" -v t="$peer" -v d="$deltas" 'BEGIN {
  printf "publish time ratio: %.3f (ours %.2f s with %d deltas / cp + md5sum + bsdiff %.2f s)\n",
    o / t, o, d, t }'
awk -v o="$again" -v t="$hashing" 'BEGIN {
  printf "publish re-run after one changed file, time ratio: %.2f (ours %.2f s / md5sum of the build %.2f s)\n",
    o / t, o, t }'
awk -v o="$unchanged_again" -v t="$hashing" 'BEGIN {
  printf "publish re-run with nothing changed, time ratio: %.2f (ours %.2f s / md5sum of the build %.2f s)\n",
    o / t, o, t }'
