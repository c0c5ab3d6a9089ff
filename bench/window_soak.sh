#!/usr/bin/env bash
# Window soak: the real launcher window under Xvfb against the demo community, left open with
# the page's refresh pressed every minute (the page pings the realms on its own besides). The
# proportional memory (PSS) of the launcher and of its web processes is printed once the page is
# idle, every few minutes, and at the end, to show any growth. Not part of the tests.
#
#   nice -n 19 bash bench/window_soak.sh   (after building zv-launcher, zv-launcher-cli and
#                                           zv-demo-community)
#
# ZV_WINDOW_SOAK_MINUTES (30) is the length, ZV_WINDOW_SOAK_REFRESH (60) the seconds between
# refreshes; ZV_BENCH_BUILD picks another build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only loopback: the launcher and the server share a network namespace of their own.
if [[ ${ZV_OFFLINE_INSIDE:-} != 1 ]]; then exec tests/support/offline bash "$0" "$@"; fi

minutes=${ZV_WINDOW_SOAK_MINUTES:-30}
every=${ZV_WINDOW_SOAK_REFRESH:-60}
build=$(realpath "${ZV_BENCH_BUILD:-build/default}")
exe=$build/launcher/zv-launcher
cli=$build/launcher/cli/zv-launcher-cli
server=$build/tools/demo-community/zv-demo-community
for tool in "$exe" "$cli" "$server"; do
  [[ -x $tool ]] || { echo "window soak: $tool is missing; build it first" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zv-window-soak.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "${pid#-}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for_url() {
  for _ in $(seq 200); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.1
  done
  return 1
}

# The namespace is ours alone: fixed ports are free.
port=8391 realm_a=8392 realm_b=8393 driver_port=8394
domain=http://127.0.0.1:$port
tools/demo-community/make-demo-site --out "$work/demo" --cli "$cli" --port "$port" \
  --realm-port "$realm_a" --realm-port "$realm_b" >/dev/null
"$server" --root "$work/demo/site" --port "$port" --realm-port "$realm_a" --realm-port "$realm_b" \
  2>"$work/server.log" &
pids+=($!)
wait_for_url "$domain/files/server/config.json" || { echo "window soak: no demo server" >&2; exit 1; }

run=$work/run
mkdir -p "$run"
cp "$exe" "$run/zv-launcher"
cat >"$run/user_settings.json" <<JSON
{
  "config_domain": "$domain",
  "game_directory": "$work/demo/game",
  "selected_realm": "demo-ashgate",
  "windowed": true,
  "resolution_x": 1280,
  "resolution_y": 720,
  "language": "EN"
}
JSON

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
[[ -s $work/display ]] || { echo "window soak: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" NO_AT_BRIDGE=1 GDK_BACKEND=x11
# The scheme and desktop entry the launcher registers stay in the throwaway folder too.
export XDG_RUNTIME_DIR=$work XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

setsid WebKitWebDriver --port="$driver_port" --host=local >"$work/driver.log" 2>&1 &
driver_pid=$!
pids+=(-$driver_pid)
driver=http://127.0.0.1:$driver_port
wait_for_url "$driver/status" || { echo "window soak: WebKitWebDriver did not start" >&2; exit 1; }
session=$(curl -fs -H 'Content-Type: application/json' "$driver/session" -d "{\"capabilities\":
  {\"alwaysMatch\": {\"webkitgtk:browserOptions\": {\"binary\": \"$run/zv-launcher\",
  \"args\": [\"--automation\"]}}}}") || { echo "window soak: the launcher did not start" >&2; exit 1; }
session_id=$(sed -n 's/.*"sessionId":"\([^"]*\)".*/\1/p' <<<"$session")

page() {
  curl -fs -H 'Content-Type: application/json' "$driver/session/$session_id/execute/sync" \
    -d "{\"args\": [], \"script\": \"$1\"}" | sed -n 's/.*"value":"\{0,1\}\([^"}]*\)"\{0,1\}}.*/\1/p'
}

# Every process below $1, itself included.
tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree "$child"; done
}

# "launcher KiB, web processes KiB" of proportional memory; the launcher is the driver's child.
pss() {
  local launcher=0 web=0 pid kib name
  for pid in $(tree "$driver_pid"); do
    [[ $pid == "$driver_pid" ]] && continue
    kib=$(awk '/^Pss:/ {print $2}' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
    name=$(cat /proc/"$pid"/comm 2>/dev/null || true)
    case $name in
      zv-launcher) launcher=$((launcher + kib)) ;;
      *) web=$((web + kib)) ;;
    esac
  done
  echo "$launcher $web"
}

idle_script='const t = document.body ? document.body.innerText : \"\"; return ['
idle_script+='\"Game patched successfully! Ready to play.\", \"Your game is up to date!\"]'
idle_script+='.some((end) => t.includes(end)) ? \"idle\" : \"\";'
ended=
for _ in $(seq 240); do
  ended=$(page "$idle_script" || true)
  [[ $ended == idle ]] && break
  sleep 0.5
done
[[ $ended == idle ]] || { echo "window soak: the first patch run did not end within two minutes" >&2; exit 1; }
sleep 20 # the map's pictures, the first pings and the caches settle

report() {
  local launcher web
  read -r launcher web <<<"$(pss)"
  printf '%6s  launcher %7d KiB  web processes %7d KiB  together %7d KiB  web processes: %d\n' \
    "$1" "$launcher" "$web" "$((launcher + web))" "$(($(tree "$driver_pid" | wc -l) - 2))"
  echo "$launcher $web" >"$work/last"
}

echo "window soak: $minutes min, a refresh every $every s, the launcher at $domain"
report start
read -r start_launcher start_web <"$work/last"
refreshes=0
SECONDS=0
while ((SECONDS < minutes * 60)); do
  sleep "$every"
  # Measured before the click, a whole interval after the last one: a refresh's answers are
  # garbage a while later, and readings taken in the same phase compare.
  report "$((SECONDS / 60)) min"
  clicked=$(page 'const b = document.querySelector(\".refresh-btn\"); if (!b) return \"none\"; b.click(); return \"ok\";' || true)
  [[ $clicked == ok ]] && refreshes=$((refreshes + 1))
done
sleep "$every"
report end
read -r end_launcher end_web <"$work/last"
echo "refreshes clicked: $refreshes; configuration requests served: $(grep -c 'config.json' "$work/server.log" || true)"
echo "growth: launcher $((end_launcher - start_launcher)) KiB, web processes $((end_web - start_web)) KiB"
curl -fs -X DELETE "$driver/session/$session_id" >/dev/null || true
