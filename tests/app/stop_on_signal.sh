#!/usr/bin/env bash
# A run stopped by SIGTERM or SIGINT ends after the frame in progress: it saves its screenshot,
# prints its report, exits with 128 + the signal, and the store on disk holds what the report says.
set -euo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for sig in TERM INT; do
  dir="$work/$sig"
  mkdir -p "$dir"
  "$game" --headless --autoplay --screenshot "$dir/shot.png" --report json --data-dir "$dir/data" \
    > "$dir/report.json" 2> "$dir/err.txt" &
  pid=$!
  # Let it get past the boot into the room.
  for _ in $(seq 100); do
    [ -s "$dir/data/crankset.log" ] && break
    sleep 0.1
  done
  sleep 1
  kill -s "$sig" "$pid"
  start=$SECONDS
  rc=0
  wait "$pid" || rc=$?
  [ $((SECONDS - start)) -le 10 ] || { echo "SIG$sig: the run took $((SECONDS - start)) s to stop"; exit 1; }
  want=$((128 + $(kill -l "$sig")))
  [ "$rc" -eq "$want" ] || { echo "SIG$sig: exit code $rc, expected $want"; exit 1; }
  [ "$(head -c 4 "$dir/shot.png" | od -An -c | tr -d ' ')" = "211PNG" ] || { echo "SIG$sig: no screenshot"; exit 1; }
  grep -q '"frames":[1-9]' "$dir/report.json" || { echo "SIG$sig: no report"; cat "$dir/report.json"; exit 1; }
  saved="$(grep -o '"save":{[^}]*}' "$dir/report.json")"
  "$game" --headless --frames 1 --report json --data-dir "$dir/data" > "$dir/again.json" 2> /dev/null
  again="$(grep -o '"save":{[^}]*}' "$dir/again.json")"
  [ "$saved" = "$again" ] || { echo "SIG$sig: the store lost writes"; echo "$saved"; echo "$again"; exit 1; }
done
echo "stopped on SIGTERM and SIGINT with screenshot, report and store"
