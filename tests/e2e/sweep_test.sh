#!/usr/bin/env bash
# The real program records a test into a sweep file ("-R") on the simulated subject in fast
# pacing, then plays it back from a list of sweep files ("-l", which plays without pacing): the
# two saved results hold the same averages, and evoka-file counts the set records of the file.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
inspector=$2
ini=$3
. "$(dirname "$0")/xvfb.sh"
cd "$work"
cp "$ini" evoka.ini
export EVOKA_SIM_PACING=fast

# Runs Test > ABR in a new program with the options given and answers "Save the file" with yes;
# prints the name of the new result.
run_test() {
  local before
  before=$(ls ./*.ABR 2>/dev/null | wc -l)
  EVOKA_WINDOW=sdl "$program" "$@" >/dev/null 2>>"$work/stderr" &
  pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^EVOKA$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then echo "FAIL: no window" >&2; return 1; fi
  xdotool mousemove --window "$window" 200 200 windowfocus --sync "$window" 2>/dev/null
  sleep 0.3
  xdotool key t
  sleep 0.2
  xdotool key a
  local result=
  for _ in $(seq 240); do
    if [ "$(ls ./*.ABR 2>/dev/null | wc -l)" -gt "$before" ]; then
      result=$(ls -t ./*.ABR | head -n 1)
      break
    fi
    # Enter takes the probe check on to the test; "y" answers the save question.
    xdotool key Return y
    sleep 0.5
  done
  close_program
  pid=
  [ -n "$result" ] || { echo "FAIL: no .ABR result after 120 s from $*" >&2; return 1; }
  echo "$result"
}

fail=0
live=$(run_test -R rec.swp) || { cat "$work/stderr"; exit 1; }
[ -s rec.swp ] || { echo "FAIL: no sweep file"; exit 1; }
echo rec.swp >list.txt
played=$(run_test -l list.txt) || { cat "$work/stderr"; exit 1; }

report=$("$inspector" show rec.swp 2>&1) || { echo "FAIL: evoka-file show rec.swp: $report"; fail=1; }
grep -q '"magic": "SW6"' <<<"$report" || { echo "FAIL: not a version-6 file: $report"; fail=1; }
pairs=$("$inspector" show "$live" | sed -n 's/.*"pairs": \([0-9]*\).*/\1/p' | head -n 1)
grep -q "\"set_records\": $((2 * pairs))," <<<"$report" ||
  { echo "FAIL: expected $((2 * pairs)) set records: $report"; fail=1; }
if ! diff <("$inspector" csv "$live") <("$inspector" csv "$played") >/dev/null; then
  echo "FAIL: the played-back result differs from the recorded one"; fail=1
fi
"$inspector" csv rec.swp 1 | head -n 1 | grep -q '^time_ms,' ||
  { echo "FAIL: no set CSV"; fail=1; }
exit $fail
