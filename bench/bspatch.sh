#!/usr/bin/env bash
# Applies a bsdiff delta between a ~48 MiB shared library and an edited rebuild of it, with
# the launcher's applier and with Debian's bspatch; prints time and peak memory ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
data=$build/bench-data/bspatch
target_size=$((48 << 20))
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

# The base: a library of about 48 MiB, else the first 48 MiB of the smallest bigger one,
# else 48 MiB of the machine's programs.
pick_base() {
  local libs
  libs=$(find /usr/lib /usr/lib64 /usr/local/lib -xdev -type f -name '*.so*' -size +1M \
           -printf '%s %p\n' 2>/dev/null | sort -n || true)
  local near
  near=$(awk -v t="$target_size" '$1 >= t*0.92 && $1 <= t*1.1 {d=$1-t; if(d<0)d=-d; print d, $2}' \
           <<<"$libs" | sort -n | head -1 | cut -d' ' -f2-)
  if [[ -n $near ]]; then echo "whole $near"; return; fi
  local bigger
  bigger=$(awk -v t="$target_size" '$1 > t {print $2; exit}' <<<"$libs")
  if [[ -n $bigger ]]; then echo "prefix $bigger"; return; fi
  echo "programs /usr/bin"
}

read -r how source <<<"$(pick_base)"
stamp="$how $source $(stat -c '%s %Y' "$source") $(md5sum bench/make_edited_copy.cpp | cut -c1-32)"
if [[ ! -f $data/stamp || $(cat "$data/stamp") != "$stamp" || ! -f $data/patch ]]; then
  echo "bspatch bench: preparing inputs from $source ($how)"
  case $how in
    whole) cp "$source" "$data/old" ;;
    prefix) head -c "$target_size" "$source" >"$data/old" ;;
    programs) find /usr/bin -type f -perm -u+x -print0 | sort -z | xargs -0 cat 2>/dev/null |
                head -c "$target_size" >"$data/old" ;;
  esac
  "$build/bench/zv-bench-edit" "$data/old" "$data/new"
  echo "bspatch bench: running bsdiff (takes a minute or two)"
  bsdiff "$data/old" "$data/new" "$data/patch"
  echo "$stamp" >"$data/stamp"
fi
echo "base: $source ($how), old $(stat -c %s "$data/old") bytes, new $(stat -c %s "$data/new") bytes, patch $(stat -c %s "$data/patch") bytes"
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
    awk -F, 'NR == 2 {print $2}' "$data/time.csv"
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
