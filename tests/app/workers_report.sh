#!/usr/bin/env bash
# Runs the game headless with 0, 1 and 8 job workers on fresh data folders and checks that the
# reports are identical apart from the wall-clock time.
set -euo pipefail
game="$1"; shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for workers in 0 1 8; do
  "$game" --headless --report json --workers "$workers" --data-dir "$work/data$workers" "$@" |
    sed -E 's/"wall_seconds":[0-9.e+-]+/"wall_seconds":0/' > "$work/report$workers.json"
done
for workers in 1 8; do
  if ! cmp -s "$work/report0.json" "$work/report$workers.json"; then
    echo "0 and $workers workers give different reports:"
    diff <(tr ',' '\n' < "$work/report0.json") <(tr ',' '\n' < "$work/report$workers.json") | head -40
    exit 1
  fi
done
echo "same report with 0, 1 and 8 workers: $(wc -c < "$work/report0.json") bytes"
