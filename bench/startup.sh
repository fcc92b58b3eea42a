#!/usr/bin/env bash
# Start-up time, from process start to the main window's first paint, split
# into the splash phase and everything else, on a virtual X display.
# Usage: bench/startup.sh [runs] [build dir]   (defaults: 7, build)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-7}"
BUILD_DIR="${2:-${ROOT}/build}"
PROBE="${BUILD_DIR}/bench/quorvane-startup"
[ -x "$PROBE" ] || cmake --build "$BUILD_DIR" --target quorvane-startup >/dev/null

# One display for all runs, so its own start-up is not counted. Each run
# hands the probe the time just before its process starts.
RUN_ALL='for _ in $(seq "$1"); do bash -c '"'"'exec "$0" "$(date +%s%N)"'"'"' "$2"; done'

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "$RUN_ALL" runs "$RUNS" "$PROBE" 2>/dev/null | awk -F= '
  { values[$1] = values[$1] " " $2; if (!($1 in order)) { order[$1] = ++n; names[n] = $1 } }
  END {
    printf "%-26s %8s %8s %8s   (%d runs, ms)\n", "step", "median", "min", "max", '"$RUNS"'
    for (i = 1; i <= n; i++) {
      k = split(substr(values[names[i]], 2), v, " ")
      for (a = 1; a <= k; a++) for (b = a + 1; b <= k; b++) if (v[b] + 0 < v[a] + 0) { t = v[a]; v[a] = v[b]; v[b] = t }
      median = (k % 2) ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
      printf "%-26s %8.1f %8.1f %8.1f\n", names[i], median, v[1], v[k]
    }
  }'
