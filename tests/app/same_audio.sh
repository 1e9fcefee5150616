#!/usr/bin/env bash
# Runs the game headless three times with the same arguments: twice with --audio-out, once
# without. The two captures must be byte-identical and hold sound, and all three reports equal
# apart from the wall-clock time (hearing the game changes nothing in it).
set -euo pipefail
game="$1"; shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for run in 1 2 3; do
  audio=()
  [ "$run" != 3 ] && audio=(--audio-out "$work/run$run.wav")
  "$game" --headless --report json --data-dir "$work/data$run" "${audio[@]}" "$@" > "$work/report$run.json"
  sed -E 's/"wall_seconds":[0-9.e+-]+/"wall_seconds":0/' "$work/report$run.json" > "$work/stable$run.json"
done
cmp -s "$work/run1.wav" "$work/run2.wav" || { echo "two captures of the same run differ"; exit 1; }
for run in 2 3; do
  cmp -s "$work/stable1.json" "$work/stable$run.json" || { echo "report $run differs:"; diff "$work/stable1.json" "$work/stable$run.json" | head; exit 1; }
done
# Sound somewhere past the 44-byte header: not every sample byte is zero.
if [ "$(tail -c +45 "$work/run1.wav" | tr -d '\0' | head -c 1 | wc -c)" = 0 ]; then echo "the capture is silent"; exit 1; fi
echo "same capture twice: $(wc -c < "$work/run1.wav") bytes"
