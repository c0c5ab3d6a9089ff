#!/usr/bin/env bash
# Soak: many patch runs of zv-launcher-cli against the demo community server with faults
# switched on at random per request (zv-demo-community --faults). After every run the game
# folder is checked: each file holds either its old content or its new content, never a cut
# one; no temporary file is left and backups are only those a repair makes; the run's last
# event says how it ended. A run that ends ready starts the next one from the old build again;
# any other run leaves its folder, partly patched, to the next. Not part of the tests.
#
#   bash bench/soak.sh   (after building zv-launcher-cli and zv-demo-community)
#
# ZV_SOAK_RUNS (1000) runs in all; ZV_SOAK_LANES (4) game folders patched side by side, as a
# stall keeps its run waiting for the launcher's limit; ZV_SOAK_SEED (1) and
# ZV_SOAK_FAULT_RATE (0.05) go to the server; ZV_BENCH_BUILD picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only loopback: the launcher and the server share a network namespace of their own.
if [[ ${ZV_OFFLINE_INSIDE:-} != 1 ]]; then exec tests/support/offline bash "$0" "$@"; fi

runs=${ZV_SOAK_RUNS:-1000}
lanes=${ZV_SOAK_LANES:-4}
seed=${ZV_SOAK_SEED:-1}
rate=${ZV_SOAK_FAULT_RATE:-0.05}
max_seconds=${ZV_SOAK_MAX_SECONDS:-0}
build=$(realpath "${ZV_BENCH_BUILD:-build/default}")
cli=$build/launcher/cli/zv-launcher-cli
server=$build/tools/demo-community/zv-demo-community
for exe in "$cli" "$server"; do
  [[ -x $exe ]] || { echo "soak: $exe is missing; build it first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zv-soak.XXXXXX)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=8391
demo=$work/demo
tools/demo-community/make-demo-site --out "$demo" --cli "$cli" --port "$port" >/dev/null
version=$(jq -r .version "$demo/site/files/client/client_manifest.json")
mv "$demo/game" "$work/old"

# The launcher gives up on 15 s without a byte: a stall of 16 s is past it.
"$server" --root "$demo/site" --port "$port" --faults "$seed" --fault-rate "$rate" \
  --stall 16 --trickle $((1024 * 1024)) 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
  grep -q "serving" "$work/server.log" 2>/dev/null && break
  sleep 0.1
done

# The digests a file may have: its old one and its new one, by path in the game folder.
declare -A old_md5 new_md5
while read -r sum path; do old_md5[${path#./}]=$sum; done < <(cd "$work/old" && find . -type f -exec md5sum {} +)
while read -r sum path; do new_md5[${path#./}]=$sum; done < <(cd "$demo/builds/new" && find . -type f -exec md5sum {} +)

# Checks folder $1 after a run whose last event was status $2, message $3, and exit code $4;
# prints the faults found, one a line, and sets $checked to the files looked at.
check_folder() {
  local game=$1 status=$2 message=$3 rc=$4 sum path target
  checked=0
  case $status/$rc in
    ready/0 | error/1) ;;
    ready/2) [[ $message == "Game is ready"* ]] || echo "exit 2 after \"$message\"" ;;
    *) echo "exit $rc after the last event \"$status: $message\"" ;;
  esac
  while read -r sum path; do
    path=${path#./}
    checked=$((checked + 1))
    case $path in
      *.tmp) echo "temporary file left: $path" ;;
      *.bak)
        target=${path%.bak}
        target=${target%".v$version"}
        # A backup is a copy of the file as the first repair found it: its old content.
        [[ -n ${old_md5[$target]:-} ]] || echo "backup of no old file: $path"
        [[ $sum == "${old_md5[$target]:-}" ]] || echo "backup not the old content: $path"
        ;;
      *)
        if [[ $sum != "${old_md5[$path]:-}" && $sum != "${new_md5[$path]:-}" ]]; then
          echo "neither old nor new content: $path"
        elif [[ $status == ready && $rc == 0 && $sum != "${new_md5[$path]:-}" ]]; then
          echo "ready, but not the new content: $path"
        fi
        ;;
    esac
  done < <(cd "$game" && find . -type f -exec md5sum {} +)
  if [[ $status == ready && $rc == 0 ]]; then
    for path in "${!new_md5[@]}"; do
      [[ -f $game/$path ]] || echo "ready, but missing: $path"
    done
  fi
}

# Puts folder $1 back to the old build; the backups stay, as they would for a player.
reset_folder() {
  local game=$1
  find "$game" -type f ! -name '*.bak' -delete
  cp -a "$work/old/." "$game/"
}

# Lane $1: runs $1+1, $1+1+lanes, ... on a folder of its own; one result line per run.
lane() {
  local l=$1 game=$work/game$1 run out rc last status message faults
  cp -a "$work/old" "$game"
  for ((run = l + 1; run <= runs; run += lanes)); do
    if ((max_seconds > 0 && SECONDS >= max_seconds)); then break; fi
    out=$work/run$l.out
    rc=0
    /usr/bin/time -f %M -o "$work/rss$l" "$cli" patch --json --game-dir "$game" \
      --domain "http://127.0.0.1:$port" >"$out" 2>"$work/run$l.err" || rc=$?
    last=$(tail -n 1 "$out")
    status=$(jq -r '.status // ""' <<<"$last" 2>/dev/null || true)
    message=$(jq -r '.message // ""' <<<"$last" 2>/dev/null || true)
    check_folder "$game" "$status" "$message" "$rc" >"$work/faults$l"
    faults=$(cat "$work/faults$l")
    printf '%d\t%s\t%s\t%d\t%s\t%s\n' "$run" "${status:-none}/$rc" "$(tail -n 1 "$work/rss$l")" \
      "$checked" "${faults//$'\n'/; }" "$message" >>"$work/lane$l.results"
    if [[ -n $faults ]]; then cp -a "$game" "$work/failed-run$run"; fi
    if [[ $status == ready && $rc == 0 ]]; then reset_folder "$game"; fi
  done
}

started=$(date +%s)
SECONDS=0
pids=()
for ((l = 0; l < lanes; l++)); do
  lane "$l" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
elapsed=$(($(date +%s) - started))
kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
server_pid=

sort -n "$work"/lane*.results >"$work/results"
done_runs=$(wc -l <"$work/results")
echo "soak: $done_runs runs of $runs in $elapsed s, $lanes folders side by side, seed $seed, fault rate $rate"
echo "requests: $(grep -c ' GET ' "$work/server.log" || true)"
echo "faults injected:"
grep -o ', fault [a-z-]*' "$work/server.log" | awk '{print $3}' | sort | uniq -c |
  awk '{printf "  %-12s %d\n", $2, $1}'
echo "outcomes (last event/exit code):"
cut -f2 "$work/results" | sort | uniq -c | awk '{printf "  %-12s %d\n", $2, $1}'
echo "error messages:"
awk -F'\t' '$2 != "ready/0" {print $6}' "$work/results" | sed -E 's/[0-9a-f]{32}/<md5>/g' | sort | uniq -c | sort -rn | head -n 12 | sed 's/^/  /'
echo "files checked: $(awk -F'\t' '{n += $4} END {print n}' "$work/results")"
failures=$(awk -F'\t' '$5 != ""' "$work/results" | wc -l)
echo "failures: $failures"
awk -F'\t' '$5 != "" {print "  run " $1 ": " $5}' "$work/results" | head -n 20
echo "launcher RSS: first run $(head -n 1 "$work/results" | cut -f3) KiB, last run $(tail -n 1 "$work/results" | cut -f3) KiB"
if ((failures > 0)); then
  keep=/tmp/zv-soak-failed.$$
  mkdir -p "$keep"
  cp -a "$work"/failed-run* "$work/server.log" "$work/results" "$keep/" 2>/dev/null || true
  echo "kept the failed folders, the results and the server log in $keep"
  exit 1
fi
