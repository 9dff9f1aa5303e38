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
cp -r "$(dirname "$ini")/stop-tables" .  # the shipped stop rule's thresholds, found beside it
export EVOKA_SIM_PACING=fast

# Runs Test > ABR in a new program with the options given and answers "Save the file" with yes;
# prints the name of the new result.
run_test() {
  open_abr_test "$@" || return 1
  local result
  result=$(answer_until './*.ABR')
  close_program || return 1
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
