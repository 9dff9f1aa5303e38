#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, on the shipped evoka.ini with the
# simulated subject in fast pacing: a test runs to its stop rule and is not saved at its end;
# File > Save names it; File > New clears the screen; File > Open, the browser (whose info box
# shows the patient of the file under the cursor) and Enter show the result again. Texts are
# read off pictures of the window (xwd) with the program's font. Then the program started with
# the file as its one argument shows it in the batch and keeps it open for review.
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is not installed.
set -u
program=$1
ini=$2
reader=$3
command -v xwd >/dev/null 2>&1 || { echo "SKIP: xwd is not installed"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
cd "$work"
cp "$ini" evoka.ini
cp -r "$(dirname "$ini")/stop-tables" .  # the shipped stop rule's thresholds, found beside it
export EVOKA_SIM_PACING=fast

# The texts of the patterns on the window now, one line each; nothing and 1 when one is not
# there.
read_screen() {
  xwd -silent -id "$window" -out "$work/screen.xwd" 2>/dev/null || return 1
  "$reader" "$work/screen.xwd" "$@" 2>/dev/null
}

# Waits up to $1 seconds for all the patterns after it; 1 on time-out.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    read_screen "$@" >/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# Waits up to $1 seconds until none of the patterns after it shows; 1 on time-out.
wait_gone() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    read_screen "$@" >/dev/null || return 0
    sleep 0.2
  done
  return 1
}

fail() {
  echo "FAIL: $*"
  cat "$work/stderr"
  exit 1
}

open_abr_test || fail "no window"
# Enter goes on from the probe check; the test runs to its stop rule and asks to save.
deadline=$((SECONDS + 120))
until read_screen 'Save the file' >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no save question after 120 s"
  xdotool key Return
  sleep 0.5
done
xdotool key n
wait_gone 10 'Save the file' || fail "the save question stayed"
[ -e out.abr ] || fail "no work file after a result that was not saved"
ls ./*.ABR >/dev/null 2>&1 && fail "a result was named although it was not saved"

xdotool key f s
wait_for 10 'File is saved in' || fail "File > Save did not say where it saved"
result=$(ls ./*.ABR 2>/dev/null | head -n 1)
[ -n "$result" ] || fail "File > Save left no .ABR file"
name=$(basename "$result")
[ -e out.abr ] && fail "the work file is still there after File > Save"
xdotool key space
sleep 0.3
xdotool key Escape
wait_for 10 " $name" || fail "the summary panel does not name $name"

xdotool key f n
wait_gone 10 " $name" || fail "File > New left the result on the screen"

xdotool key f o
sleep 0.3
xdotool key o
wait_for 10 "$name" 'Last Name :' || fail "the browser shows neither $name nor its info box"
xdotool key Return
wait_for 20 'Filename:' " $name" || fail "the opened result is not shown"
close_program || exit 1

# One plain argument: the batch shows the file, and after "Finished" it stays open for review,
# so File > Save can write it.
start_program "$name" || fail "no window for $name as an argument"
wait_for 20 'Batching' " $name" || fail "the batch does not show $name"
xdotool key space
wait_for 10 'Finished' || fail "the batch did not finish"
xdotool key x
wait_gone 10 'Finished' || fail "Finished stayed after a key"
wait_for 10 'Filename:' " $name" || fail "$name is not open for review after the batch"
xdotool key f s
wait_for 10 'File is saved in' "$name" || fail "the reviewed $name could not be saved"
xdotool key space
sleep 0.3
xdotool key Escape
close_program || exit 1
exit 0
