# Shared by the benchmarks: a scratch folder, a static file server on 127.0.0.1, and the median
# of repeated runs. Source it after `set -euo pipefail`.

# A ratio is only a figure when both sides had a core each to themselves: above this load the
# peer and our pipeline are starved unequally.
bench_quiet_load=0.5

bench_load() { cut -d' ' -f1 /proc/loadavg; }

# Waits (up to two minutes) for the machine to settle, prints the load, and at exit marks the
# run unreliable when it started above the quiet load. The load after is printed only: the
# benchmark's own two busy threads raise it.
bench_watch_load() {
  for _ in $(seq 24); do
    awk -v a="$(bench_load)" -v q="$bench_quiet_load" 'BEGIN {exit !(a < q)}' && break
    sleep 5
  done
  load_before=$(bench_load)
  echo "load average before: $load_before"
  trap 'bench_cleanup' EXIT
}

# Makes $work (removed on exit, with the server if one was started) and watches the load.
bench_workdir() {
  work=$(mktemp -d "/tmp/zv-bench-$1.XXXXXX")
  server_pid=
  bench_watch_load
}

bench_cleanup() {
  if [[ -n ${server_pid:-} ]]; then kill "$server_pid" 2>/dev/null || true; fi
  if [[ -n ${work:-} ]]; then rm -rf "$work"; fi
  local after
  after=$(bench_load)
  if awk -v a="$load_before" -v q="$bench_quiet_load" 'BEGIN {exit !(a >= q)}'; then
    echo "load average after: $after; UNRELIABLE: the run started above a load of $bench_quiet_load"
  else
    echo "load average after: $after (started quiet)"
  fi
}

# Serves folder $1 with busybox httpd and sets $domain to its address.
bench_serve() {
  local port=$((20000 + RANDOM % 20000))
  busybox httpd -f -p "127.0.0.1:$port" -h "$1" &
  server_pid=$!
  sleep 0.3
  domain=http://127.0.0.1:$port
}

# Median wall time in seconds of $runs runs of the command, on standard output; the user and
# system CPU time of that median run go to standard error, as the load hides them less.
median() {
  local TIMEFORMAT='%R %U %S'
  for _ in $(seq "$runs"); do
    { time "$@" >/dev/null 2>&1; } 2>&1
  done | sort -n | sed -n "$(((runs + 1) / 2))p" |
    awk -v what="$(basename "$1")${2:+ $2}" '{
      printf "  %s: wall %.3f s, user %.3f s, system %.3f s\n", what, $1, $2, $3 > "/dev/stderr"
      printf "%.3f\n", $1 }'
}

# The pair the bsdiff and bspatch benchmarks share: $1/old, a library of about 48 MiB (else
# the first 48 MiB of the smallest bigger one, else 48 MiB of the machine's programs), and
# $1/new, a rebuild of it with scattered edits. Remade only when its sources change; sets
# $pair_source to what the old file was taken from. Needs the zv-bench-edit helper in $build.
bench_library_pair() {
  local data=$1 target_size=$((48 << 20)) libs near bigger how source
  mkdir -p "$data"
  libs=$(find /usr/lib /usr/lib64 /usr/local/lib -xdev -type f -name '*.so*' -size +1M \
           -printf '%s %p\n' 2>/dev/null | sort -n || true)
  near=$(awk -v t="$target_size" '$1 >= t*0.92 && $1 <= t*1.1 {d=$1-t; if(d<0)d=-d; print d, $2}' \
           <<<"$libs" | sort -n | head -1 | cut -d' ' -f2-)
  bigger=$(awk -v t="$target_size" '$1 > t {print $2; exit}' <<<"$libs")
  if [[ -n $near ]]; then how=whole source=$near
  elif [[ -n $bigger ]]; then how=prefix source=$bigger
  else how=programs source=/usr/bin
  fi
  pair_source="$source ($how)"
  local stamp
  stamp="$how $source $(stat -c '%s %Y' "$source") $(md5sum bench/make_edited_copy.cpp | cut -c1-32)"
  if [[ -f $data/pair-stamp && $(cat "$data/pair-stamp") == "$stamp" && -f $data/new ]]; then
    return
  fi
  echo "preparing the library pair from $pair_source"
  case $how in
    whole) cp "$source" "$data/old" ;;
    prefix) head -c "$target_size" "$source" >"$data/old" ;;
    programs) find /usr/bin -type f -perm -u+x -print0 | sort -z | xargs -0 cat 2>/dev/null |
                head -c "$target_size" >"$data/old" ;;
  esac
  "$build/bench/zv-bench-edit" "$data/old" "$data/new"
  echo "$stamp" >"$data/pair-stamp"
}
