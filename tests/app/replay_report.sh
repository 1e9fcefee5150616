#!/usr/bin/env bash
# Plays a session in a window (headless where no window opens) with --record, replays the
# recording headless, and checks that the replay runs the same frames to the same report, apart
# from the wall-clock time and the window's frame times. The live session ends on a tap, whose
# finger lifts after the end.
set -euo pipefail
game="$1"; script="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$game" --frames 200 --input "$script" --record "$work/rec.txt" --report json --data-dir "$work/live" \
  > "$work/live.json" 2> "$work/live.err"
"$game" --headless --input "$work/rec.txt" --report json --data-dir "$work/replay" > "$work/replay.json" 2> "$work/replay.err"
for run in live replay; do
  sed -E -e 's/"wall_seconds":[0-9.e+-]+/"wall_seconds":0/' -e 's/"frame_ms":\{[^}]*\},?//' "$work/$run.json" \
    > "$work/$run.stable"
done
if ! cmp -s "$work/live.stable" "$work/replay.stable"; then
  echo "the replay's report differs:"; diff <(tr ',' '\n' < "$work/live.stable") <(tr ',' '\n' < "$work/replay.stable") | head -40
  exit 1
fi
grep -q '"frames":200,' "$work/replay.json" || { echo "the replay did not run 200 frames"; exit 1; }
echo "replay equals the live session: $(grep -c ' dt ' "$work/rec.txt") frames"
