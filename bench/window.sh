#!/usr/bin/env bash
# Time to the painted page and memory once idle: the launcher's window against Chromium's
# --app window on the same built page, whose bound calls a stand-in bridge answers with the
# same records. Both run under one Xvfb in a network namespace of their own (loopback only);
# "painted" is the page's own performance mark, set after the first frame that shows the
# configuration, read through WebDriver (launcher) or DevTools (Chromium). Memory is the PSS
# of the browser's whole process tree (the launcher with its web and network processes).
# Prints the ratios ready and memory.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
runs=${ZV_BENCH_RUNS:-5}
settle=${ZV_BENCH_WINDOW_SETTLE:-5}  # seconds from the painted mark to the memory reading
mark=zv:painted
chromium_bin=/usr/lib/chromium/chromium

if [[ ${1:-} == --inside ]]; then
  work=$2
  ip link set lo up
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  display=:$((100 + RANDOM % 800))
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  busybox httpd -f -p 127.0.0.1:8088 -h "$work/www" &
  httpd=$!
  trap 'kill $xvfb $httpd 2>/dev/null || true' EXIT
  export DISPLAY=$display
  sleep 0.5

  now_ms() { date +%s%3N; }
  # Process $1 and everything below it.
  tree_pids() {
    local next=($1) found
    echo "$1"
    while ((${#next[@]})); do
      found=$(for p in "${next[@]}"; do cat "/proc/$p/task/"*/children 2>/dev/null; done | xargs)
      next=($found)
      if [[ -n $found ]]; then tr ' ' '\n' <<<"$found"; fi
    done
  }
  # "<PSS KiB> <user s> <system s>" of the processes listed on standard input.
  pss_cpu() {
    local ticks
    ticks=$(getconf CLK_TCK)
    while read -r p; do
      awk '/^Pss:/ {print "pss", $2}' "/proc/$p/smaps_rollup" 2>/dev/null
      awk '{print "cpu", $14, $15}' "/proc/$p/stat" 2>/dev/null
    done | awk -v t="$ticks" '$1 == "pss" {m += $2} $1 == "cpu" {u += $2; s += $3}
      END {printf "%d %.2f %.2f\n", m, u / t, s / t}'
  }

  # One launcher run: "<ms to painted> <PSS KiB> <user s> <system s>", the last three read
  # once idle.
  launcher_once() {
    local port=$((20000 + RANDOM % 20000)) driver start session at pss launcher
    rm -rf "$work/home" && mkdir -p "$work/home"
    XDG_CACHE_HOME=$work/home/cache XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config \
      WebKitWebDriver --port=$port --host=local >/dev/null 2>&1 &
    driver=$!
    for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/status" >/dev/null && break; sleep 0.05; done
    start=$(now_ms)
    session=$(curl -s -X POST "http://127.0.0.1:$port/session" -d "$(jq -cn --arg b "$work/app/zv-launcher" \
      '{capabilities: {alwaysMatch: {"webkitgtk:browserOptions": {binary: $b, args: ["--automation"]}}}}')" |
      jq -r .value.sessionId)
    local script="const e = performance.getEntriesByName('$mark')[0];
      return e ? performance.timeOrigin + e.startTime : null;"
    at=null
    for _ in $(seq 600); do
      at=$(curl -s -X POST "http://127.0.0.1:$port/session/$session/execute/sync" \
        -d "$(jq -cn --arg s "$script" '{script: $s, args: []}')" | jq -r .value)
      [[ $at != null ]] && break
      sleep 0.02
    done
    sleep "$settle"
    pss=$(tree_pids "$driver" | tail -n +2 | pss_cpu)
    curl -s -X DELETE "http://127.0.0.1:$port/session/$session" >/dev/null || true
    kill "$driver" 2>/dev/null || true
    wait "$driver" 2>/dev/null || true
    echo "$((at - start)) $pss"
  }

  # One Chromium run, the same fields.
  chromium_once() {
    local port=$((20000 + RANDOM % 20000)) browser start at pss
    rm -rf "$work/chromium-profile"
    start=$(now_ms)
    "$chromium_bin" --app=http://127.0.0.1:8088/page/index.html --user-data-dir="$work/chromium-profile" \
      --remote-debugging-port=$port --remote-allow-origins="*" --window-size=1024,720 --no-first-run --no-default-browser-check \
      --no-sandbox --disable-gpu-sandbox >/dev/null 2>&1 &
    browser=$!
    at=$(node --experimental-websocket --no-warnings bench/window/painted_cdp.mjs "$port" "$mark")
    sleep "$settle"
    pss=$(tree_pids "$browser" | pss_cpu)
    kill "$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    echo "$((at - start)) $pss"
  }

  for _ in $(seq "$runs"); do
    echo "launcher $(launcher_once)"
    echo "chromium $(chromium_once)"
  done
  exit 0
fi

for tool in busybox Xvfb WebKitWebDriver jq curl node unshare ip "$chromium_bin"; do
  command -v "$tool" >/dev/null || { echo "window bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
cmake --build "$build" --target zv-launcher >/dev/null

source bench/lib.sh
bench_workdir window

# The launcher beside its settings; a community on loopback serving the sample records.
mkdir -p "$work/app" "$work/game" "$work/www/files/server" "$work/www/files/client" "$work/www/page"
cp "$build/launcher/zv-launcher" "$work/app/"
samples=frontend/src/bridge/records.sample.json
domain=http://127.0.0.1:8088
# No launcher update on offer: its question would stop the start-up on one side only.
jq 'del(.RemoteConfig.launcher)' "$samples" >"$work/samples.json"
jq '.RemoteConfig' "$work/samples.json" >"$work/www/files/server/config.json"
printf '{"version":"1","files":[]}' >"$work/www/files/client/client_manifest.json"
jq --arg d "$domain" --arg g "$work/game" '.UserSettings | .config_domain = $d | .game_directory = $g' \
  "$work/samples.json" >"$work/app/user_settings.json"

# The same built page for Chromium, with the stand-in bridge before the page's own scripts.
cp -r "$build/launcher/page/dist/." "$work/www/page/"
version=$(sed -n 's/^ZV_CURRENT_LAUNCHER_VERSION:STRING=//p' "$build/CMakeCache.txt")
jq --arg v "$version" --slurpfile s "$work/app/user_settings.json" '{
    GetLauncherVersion: $v,
    GetSettings: $s[0],
    FetchConfig: (.RemoteConfig | .realms += $s[0].custom_realms),
    CheckGameVersion: .GameVersionStatus,
    CheckUpdate: (.UpdateCheckResult | .has_update = false),
    ConsumePendingDeeplink: null,
    GetRealmsPings: {},
    __patchProgress: (.PatchProgress | .status = "ready" | .progress = 100)
  } | "window.__zvAnswers = \(tojson);"' -r "$work/samples.json" >"$work/www/page/standin_answers.js"
cp bench/window/standin_bridge.js "$work/www/page/"
sed -i 's|<head>|<head><script src="standin_answers.js"></script><script src="standin_bridge.js"></script>|' \
  "$work/www/page/index.html"

results=$(unshare -rn bash "$0" --inside "$work")
median_of() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
field() { awk -v who="$1" -v f="$2" '$1 == who {print $f}' <<<"$results" | median_of; }
for who in launcher chromium; do
  printf "  %s: ready %.3f s, PSS %d MB, user %s s, system %s s (medians)\n" "$who" \
    "$(($(field $who 2)))e-3" "$(($(field $who 3) / 1024))" "$(field $who 4)" "$(field $who 5)"
done
awk -v o="$(field launcher 2)" -v t="$(field chromium 2)" -v om="$(field launcher 3)" \
  -v tm="$(field chromium 3)" -v n="$runs" 'BEGIN {
  printf "window: median of %d runs each, painted mark and PSS once idle\n", n
  printf "window ready ratio: %.2f (ours %.3f s / Chromium --app %.3f s; target <= 1.0)\n", o / t, o / 1000, t / 1000
  printf "window memory ratio: %.2f (ours %.0f MB / Chromium --app %.0f MB; target <= 0.7)\n", om / tm, om / 1024, tm / 1024 }'
