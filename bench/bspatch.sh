#!/usr/bin/env bash
# Applies a bsdiff delta between a ~48 MiB shared library and an edited rebuild of it, with
# the launcher's applier and with Debian's bspatch; prints time and peak memory ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
data=$build/bench-data/bspatch
mkdir -p "$data"

for tool in bsdiff bspatch /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bspatch bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done

cmake --build "$build" --target zv-bench-edit zv-bench-bspatch >/dev/null
cli=$build/launcher/cli/zv-launcher-cli
if [[ -x $cli ]]; then
  ours=("$cli" bspatch)
else
  ours=("$build/bench/zv-bench-bspatch")
fi

source bench/lib.sh
bench_watch_load
bench_library_pair "$data"
if [[ ! -f $data/patch || $data/patch -ot $data/new ]]; then
  echo "bspatch bench: running bsdiff (takes a minute or two)"
  bsdiff "$data/old" "$data/new" "$data/patch"
fi
echo "base: $pair_source, old $(stat -c %s "$data/old") bytes, new $(stat -c %s "$data/new") bytes, patch $(stat -c %s "$data/patch") bytes"
echo "ours: ${ours[*]}"

# Same output, byte for byte, before anything is timed.
rm -f "$data/out-ours" "$data/out-theirs"
"${ours[@]}" "$data/old" "$data/out-ours" "$data/patch"
bspatch "$data/old" "$data/out-theirs" "$data/patch"
cmp "$data/out-ours" "$data/new"
cmp "$data/out-theirs" "$data/new"

ours_cmd="${ours[*]} $data/old $data/out-ours $data/patch"
theirs_cmd="bspatch $data/old $data/out-theirs $data/patch"

# Mean wall time in seconds over repeated runs.
mean_time() {
  local cmd=$1 out=$2
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs 15 --prepare "rm -f $out" --export-csv "$data/time.csv" \
      "$cmd" >/dev/null 2>&1
    # Columns: command, mean, stddev, median, user, system, min, max.
    awk -F, -v what="${cmd%% *}" 'NR == 2 {
      printf "  %s: mean %.3f s, user %.3f s, system %.3f s\n", what, $2, $5, $6 > "/dev/stderr"
      print $2 }' "$data/time.csv"
  else
    local total=0 start end
    for _ in $(seq 10); do
      rm -f "$out"
      start=$(date +%s%N); $cmd; end=$(date +%s%N)
      total=$((total + end - start))
    done
    awk -v t="$total" 'BEGIN {printf "%.6f\n", t / 10 / 1e9}'
  fi
}

# Median of three peak resident set sizes, in KiB.
peak_kib() {
  local cmd=$1 out=$2
  for _ in 1 2 3; do
    rm -f "$out"
    /usr/bin/time -f '%M' -o "$data/rss" $cmd
    cat "$data/rss"
  done | sort -n | sed -n 2p
}

ours_s=$(mean_time "$ours_cmd" "$data/out-ours")
theirs_s=$(mean_time "$theirs_cmd" "$data/out-theirs")
ours_kib=$(peak_kib "$ours_cmd" "$data/out-ours")
theirs_kib=$(peak_kib "$theirs_cmd" "$data/out-theirs")
rm -f "$data/out-ours" "$data/out-theirs" "$data/time.csv" "$data/rss"

awk -v o="$ours_s" -v t="$theirs_s" 'BEGIN {
  printf "bspatch time ratio: %.2f (ours %.3f s / theirs %.3f s; target <= 0.6)\n", o / t, o, t }'
awk -v o="$ours_kib" -v t="$theirs_kib" 'BEGIN {
  printf "bspatch peak memory ratio: %.2f (ours %.1f MiB / theirs %.1f MiB; target <= 1.1)\n",
    o / t, o / 1024, t / 1024 }'
