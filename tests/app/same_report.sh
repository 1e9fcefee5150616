#!/usr/bin/env bash
# Runs the game twice headless with the same seed, each time on a fresh data folder, and checks
# that the two reports are identical apart from the wall-clock time and that no error was logged.
# EXPECT_IN_REPORT, when set, is an extended regular expression the report must match.
# EXPECT_STATE_HASH, when set, is the "state_hash" the report must hold.
set -euo pipefail
game="$1"; shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for run in 1 2; do
  "$game" --headless --report json --data-dir "$work/data$run" "$@" > "$work/report$run.json"
  sed -E 's/"wall_seconds":[0-9.e+-]+/"wall_seconds":0/' "$work/report$run.json" > "$work/stable$run.json"
done
if ! cmp -s "$work/stable1.json" "$work/stable2.json"; then
  echo "reports differ:"; diff <(tr ',' '\n' < "$work/stable1.json") <(tr ',' '\n' < "$work/stable2.json") | head -40
  exit 1
fi
grep -q '"errors":0' "$work/report1.json" || { echo "errors were logged:"; cat "$work/report1.json"; exit 1; }
if [ -n "${EXPECT_IN_REPORT:-}" ] && ! grep -Eq "$EXPECT_IN_REPORT" "$work/report1.json"; then
  echo "the report lacks $EXPECT_IN_REPORT:"; cat "$work/report1.json"; exit 1
fi
if [ -n "${EXPECT_STATE_HASH:-}" ]; then
  got="$(grep -Eo '"state_hash":"[0-9a-f]+"' "$work/report1.json" | cut -d'"' -f4 || true)"
  if [ "$got" != "$EXPECT_STATE_HASH" ]; then
    echo "state_hash moved: expected $EXPECT_STATE_HASH, got ${got:-none}."
    echo "If the game's behaviour changed on purpose, update the pinned value and say why in the commit."
    exit 1
  fi
fi
echo "same report twice: $(wc -c < "$work/report1.json") bytes"
