#!/usr/bin/env bash
# Makes deltas with `zv-launcher-cli bsdiff` and with Debian's bsdiff, for a ~48 MiB library
# and an edited rebuild of it (the bspatch benchmark's pair) and for archive-like pairs whose
# bytes look random; prints the time, peak memory and patch size ratios of each pair.
# ZV_BENCH_RUNS (default 3) runs of each, medians.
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
  local old=$1 new=$2 out=$3
  shift 3
  for _ in $(seq "$runs"); do
    rm -f "$out"
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" "$old" "$new" "$out"
    awk '{print $1, $2, $3 + $4}' "$work/time"
  done
}
median_of() { sort -n | sed -n "$(((runs + 1) / 2))p"; }

# Time, CPU time, peak memory and patch size of ours against Debian's bsdiff on one pair, each
# line prefixed with the pair's name; both patches must rebuild the new file.
compare_pair() {
  local name=$1 old=$2 new=$3 ours theirs p
  ours=$(measure "$old" "$new" "$work/ours.patch" "$cli" bsdiff)
  theirs=$(measure "$old" "$new" "$work/theirs.patch" bsdiff)
  for p in ours theirs; do
    bspatch "$old" "$work/out" "$work/$p.patch"
    cmp -s "$work/out" "$new" || { echo "bsdiff bench: the $p patch does not rebuild $name"; exit 1; }
  done
  local ours_s theirs_s ours_kib theirs_kib ours_cpu theirs_cpu
  ours_s=$(cut -d' ' -f1 <<<"$ours" | median_of)
  theirs_s=$(cut -d' ' -f1 <<<"$theirs" | median_of)
  ours_kib=$(cut -d' ' -f2 <<<"$ours" | median_of)
  theirs_kib=$(cut -d' ' -f2 <<<"$theirs" | median_of)
  ours_cpu=$(cut -d' ' -f3 <<<"$ours" | median_of)
  theirs_cpu=$(cut -d' ' -f3 <<<"$theirs" | median_of)
  awk -v n="$name" -v o="$ours_s" -v t="$theirs_s" -v oc="$ours_cpu" -v tc="$theirs_cpu" \
    -v ok="$ours_kib" -v tk="$theirs_kib" \
    -v os="$(stat -c %s "$work/ours.patch")" -v ts="$(stat -c %s "$work/theirs.patch")" 'BEGIN {
    printf "%s: time ratio %.3f (ours %.2f s / bsdiff %.2f s; target <= 0.2)\n", n, o / t, o, t
    # On a busy machine wall time mostly measures the wait for a core; CPU time does not.
    printf "%s: CPU time ratio %.3f (ours %.2f s / bsdiff %.2f s, user + system)\n", n, oc / tc, oc, tc
    printf "%s: peak memory ratio %.2f (ours %.1f MiB / bsdiff %.1f MiB; target <= 0.5)\n",
      n, ok / tk, ok / 1024, tk / 1024
    printf "%s: patch size ratio %.4f (ours %d bytes / bsdiff %d bytes; target <= 1.02)\n",
      n, os / ts, os, ts }'
}

compare_pair "library pair" "$data/old" "$data/new"

# Compressed archives: bytes that look random, a few sizes past the 4 MiB slice the search
# works in; an edit, an insertion and a deletion. The bytes come from a fixed key, so every
# run measures the same pairs.
noise() { head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K "$2" -iv 00000000000000000000000000000000 -nosalt; }
noise 12000000 5a56000000000000000000000000005a >"$work/a12"
{ head -c 6000000 "$work/a12"; printf '%016d' 0; tail -c +6000017 "$work/a12"; } >"$work/a12-edited"
compare_pair "archive, 16 bytes edited in 12 MB" "$work/a12" "$work/a12-edited"
head -c 9000000 "$work/a12" >"$work/a9"
{ head -c 5000000 "$work/a9"; noise 100 5a57000000000000000000000000005a; tail -c +5000001 "$work/a9"; } >"$work/a9-inserted"
compare_pair "archive, 100 bytes inserted in 9 MB" "$work/a9" "$work/a9-inserted"
head -c 6000000 "$work/a12" >"$work/a6"
{ head -c 4500000 "$work/a6"; tail -c +4501001 "$work/a6"; } >"$work/a6-deleted"
compare_pair "archive, 1000 bytes deleted from 6 MB" "$work/a6" "$work/a6-deleted"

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
