#!/usr/bin/env bash
# Makes a delta between a ~48 MiB library and an edited rebuild of it (the bspatch
# benchmark's pair) with `zv-launcher-cli bsdiff` and with Debian's bsdiff; prints the time,
# peak memory and patch size ratios. ZV_BENCH_RUNS (default 3) runs of each, medians.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh

build=${ZV_BENCH_BUILD:-build/default}
runs=${ZV_BENCH_RUNS:-3}
data=$build/bench-data/bspatch
for tool in bsdiff bspatch /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bsdiff bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
cmake --build "$build" --target zv-bench-edit zv-launcher-cli >/dev/null
cli=$build/launcher/cli/zv-launcher-cli
bench_library_pair "$data"
bench_workdir bsdiff
echo "pair: $pair_source, old $(stat -c %s "$data/old") bytes, new $(stat -c %s "$data/new") bytes; $(nproc) cores"

# "seconds KiB cpu-seconds" of each run, one line per run (cpu: user + system, every thread).
measure() {
  local out=$1
  shift
  for _ in $(seq "$runs"); do
    rm -f "$out"
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" "$data/old" "$data/new" "$out"
    awk '{print $1, $2, $3 + $4}' "$work/time"
  done
}
median_of() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

ours=$(measure "$work/ours.patch" "$cli" bsdiff)
theirs=$(measure "$work/theirs.patch" bsdiff)

# Both patches rebuild the new file with Debian's bspatch.
for p in ours theirs; do
  bspatch "$data/old" "$work/out" "$work/$p.patch"
  cmp -s "$work/out" "$data/new" || { echo "bsdiff bench: the $p patch does not rebuild new"; exit 1; }
done

ours_s=$(cut -d' ' -f1 <<<"$ours" | median_of)
theirs_s=$(cut -d' ' -f1 <<<"$theirs" | median_of)
ours_kib=$(cut -d' ' -f2 <<<"$ours" | median_of)
theirs_kib=$(cut -d' ' -f2 <<<"$theirs" | median_of)
ours_cpu=$(cut -d' ' -f3 <<<"$ours" | median_of)
theirs_cpu=$(cut -d' ' -f3 <<<"$theirs" | median_of)
ours_size=$(stat -c %s "$work/ours.patch")
theirs_size=$(stat -c %s "$work/theirs.patch")
awk -v o="$ours_s" -v t="$theirs_s" 'BEGIN {
  printf "bsdiff time ratio: %.3f (ours %.2f s / bsdiff %.2f s; target <= 0.2)\n", o / t, o, t }'
# On a busy machine wall time mostly measures the wait for a core; CPU time does not.
awk -v o="$ours_cpu" -v t="$theirs_cpu" 'BEGIN {
  printf "bsdiff CPU time ratio: %.3f (ours %.2f s / bsdiff %.2f s, user + system)\n", o / t, o, t }'
awk -v o="$ours_kib" -v t="$theirs_kib" 'BEGIN {
  printf "bsdiff peak memory ratio: %.2f (ours %.1f MiB / bsdiff %.1f MiB; target <= 0.5)\n",
    o / t, o / 1024, t / 1024 }'
awk -v o="$ours_size" -v t="$theirs_size" 'BEGIN {
  printf "bsdiff patch size ratio: %.4f (ours %d bytes / bsdiff %d bytes; target <= 1.02)\n",
    o / t, o, t }'

# Padding: 2 MB of zeros against the same with one byte inserted, where a match search that
# reads every run to its end turns quadratic. The goal is an absolute one: under a second.
head -c 2000000 /dev/zero >"$work/zeros-old"
{ head -c 1000000 /dev/zero; printf x; head -c 1000000 /dev/zero; } >"$work/zeros-new"
/usr/bin/time -f '%e %U %S' -o "$work/time" "$cli" bsdiff "$work/zeros-old" "$work/zeros-new" "$work/zeros-ours.patch"
read -r z_ours z_user z_sys <"$work/time"
/usr/bin/time -f '%e %U %S' -o "$work/time" bsdiff "$work/zeros-old" "$work/zeros-new" "$work/zeros-theirs.patch"
read -r z_theirs t_user t_sys <"$work/time"
bspatch "$work/zeros-old" "$work/out" "$work/zeros-ours.patch"
cmp -s "$work/out" "$work/zeros-new" || { echo "bsdiff bench: the zeros patch does not rebuild new"; exit 1; }
awk -v o="$z_ours" -v t="$z_theirs" -v ou="$z_user" -v os="$z_sys" -v tu="$t_user" -v ts="$t_sys" 'BEGIN {
  printf "bsdiff of padding: ours %.2f s (user %.2f, system %.2f) / bsdiff %.2f s (user %.2f, system %.2f), ratio %.3f; target <= 1 s\n",
    o, ou, os, t, tu, ts, o / t }'
