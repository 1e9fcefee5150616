#!/usr/bin/env bash
# Paths the program is given that are not ours to replace, and writes that fail: each is
# refused or reported (exit code and a line), and nothing outside is touched.
#   hostile_paths.sh CRANKSET EXAMPLE SCRATCH
set -uo pipefail
bin="$1"
example="$2"
scratch="$3"
rm -rf "$scratch"
mkdir -p "$scratch/data"
failures=0
check() {  # check NAME CONDITION...
  local name="$1"
  shift
  if "$@"; then echo "ok: $name"; else echo "FAILED: $name" >&2; failures=$((failures + 1)); fi
}
run() {  # run EXPECTED_CODE ARGS...: runs headless for 5 frames, keeps stderr in $scratch/err
  local want="$1"
  shift
  timeout 60 "$bin" --headless --frames 5 --data-dir "$scratch/data" "$@" >/dev/null 2>"$scratch/err"
  local got=$?
  [ "$got" -eq "$want" ] || { echo "exit $got, not $want: $*" >&2; cat "$scratch/err" >&2; return 1; }
}
said() { grep -q -- "$1" "$scratch/err" || { echo "stderr lacks '$1':" >&2; cat "$scratch/err" >&2; return 1; }; }

# A device node in place of a file the run writes (as root, mknod makes one; /dev/null's numbers).
if [ "$(id -u)" -eq 0 ]; then
  mknod "$scratch/device" c 1 3
  check "a screenshot never replaces a device" run 1 --screenshot "$scratch/device"
  check "the device is still a device" test -c "$scratch/device"
  check "a recording is never written to a device" run 1 --record "$scratch/device"
  check "an audio capture is never written to a device" run 1 --audio-out "$scratch/device"
  check "the device is still a device" test -c "$scratch/device"
fi
check "a screenshot makes no folder" run 1 --screenshot "$scratch/missing/deeper/shot.png"
check "no folder was made" test ! -e "$scratch/missing"

# FIFOs with no other end: refused at once, never waited on.
mkfifo "$scratch/fifo"
check "an audio capture to a FIFO is refused at once" run 1 --audio-out "$scratch/fifo"
check "the message names it" said "FIFO"
check "a recording to a FIFO is refused at once" run 1 --record "$scratch/fifo"
check "an input script from a FIFO is refused at once" run 2 --input "$scratch/fifo"

# A full disk: a recording and an audio capture say so at once, with exit 1 (root: a full tmpfs).
if [ "$(id -u)" -eq 0 ] && mkdir -p "$scratch/full" && mount -t tmpfs -o size=64k tmpfs "$scratch/full" 2>/dev/null; then
  dd if=/dev/zero of="$scratch/full/fill" bs=4k 2>/dev/null
  check "a recording on a full disk fails with exit 1" run 1 --record "$scratch/full/rec.txt"
  check "the message says why" said "No space left"
  check "an audio capture on a full disk fails at once with exit 1" run 1 --audio-out "$scratch/full/a.wav"
  umount "$scratch/full"
fi

# Links in the data folder lead nowhere: the log and the store are refused, the outside files
# stay as they were.
echo "outside log" > "$scratch/outside.log"
echo "outside store" > "$scratch/outside.sqlite"
mkdir -p "$scratch/linked"
ln -s "$scratch/outside.log" "$scratch/linked/crankset.log"
ln -s "$scratch/outside.sqlite" "$scratch/linked/prefs.sqlite"
timeout 60 "$bin" --headless --frames 5 --data-dir "$scratch/linked" >/dev/null 2>"$scratch/err"
check "the log link was not followed" test "$(cat "$scratch/outside.log")" = "outside log"
check "the store link was not followed" test "$(cat "$scratch/outside.sqlite")" = "outside store"
check "the links are still links" test -L "$scratch/linked/crankset.log" -a -L "$scratch/linked/prefs.sqlite"

# The small ones.
check "--data-dir /dev/null is a bad value (exit 2)" run 2 --data-dir /dev/null
check "--report takes no option as its value" run 2 --report --frames 5
printf '1 \033[31mtap 1 2\n' > "$scratch/escape.txt"
check "a bad script exits 2" run 2 --input "$scratch/escape.txt"
check "its error shows the escape escaped" said '\\x1b\[31mtap'
check "and never raw" bash -c "! grep -q $'\033' '$scratch/err'"
timeout 60 "$example" --headless --frames abc >/dev/null 2>"$scratch/err"
check "an example's --frames error echoes the value" said "not 'abc'"

rm -rf "$scratch"
[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
