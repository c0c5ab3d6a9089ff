#!/usr/bin/env bash
# GetRealmsPings for 1, 100 and 2,000 realms (half answering, half black-holed) on loopback,
# each as a ratio to one black-holed realm, and the peak thread count while probing.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${ZV_BENCH_BUILD:-build/default}
cmake --build "$build" --target zv-bench-pings >/dev/null
source bench/lib.sh
bench_watch_load
/usr/bin/time -f "  pings: user %U s, system %S s (every size and run)" "$build/bench/zv-bench-pings" "${ZV_BENCH_RUNS:-5}"
