# Shared by the benchmarks: a scratch folder, a static file server on 127.0.0.1, and the median
# of repeated runs. Source it after `set -euo pipefail`.

# Makes $work (removed on exit, with the server if one was started).
bench_workdir() {
  work=$(mktemp -d "/tmp/zv-bench-$1.XXXXXX")
  server_pid=
  trap 'bench_cleanup' EXIT
}

bench_cleanup() {
  if [[ -n ${server_pid:-} ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Serves folder $1 with busybox httpd and sets $domain to its address.
bench_serve() {
  local port=$((20000 + RANDOM % 20000))
  busybox httpd -f -p "127.0.0.1:$port" -h "$1" &
  server_pid=$!
  sleep 0.3
  domain=http://127.0.0.1:$port
}

# Median wall time in seconds of $runs runs of the command.
median() {
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $((end - start))
  done | sort -n | sed -n "$(((runs + 1) / 2))p" | awk '{printf "%.3f\n", $1 / 1e9}'
}
