#!/usr/bin/env bash
# The real program in a real window on the simulated subject in fast pacing: a test is recorded
# and saved, Edit opens it, the cursor is moved 50 samples with Ctrl-Right and wave V of channel
# B is marked with "b" and "5"; Esc leaves, the save question is answered yes, and evoka-file
# shows the mark in the result's parameter block.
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

record_result './*.ABR' '.ABR result'

# The program reads one key at a time from a one-event mailbox: keys are sent apart.
send() { xdotool key --delay 150 "$@"; }
# The saved marks: the 12 numbers of the parameter block's peak_marks.
marks() {
  "$inspector" show "$result" 2>/dev/null | tr -d ' \n' |
    sed -n 's/.*"parameters":{[^}]*"peak_marks":\[\([-0-9,]*\)\].*/\1/p'
}
before=$(marks)
sleep 1
send e
sleep 1
send ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Right b 5
sleep 0.5
send Escape
sleep 0.5
send y
fail=0
expected=
for _ in $(seq 50); do
  now=$(marks)
  if [ "$now" != "$before" ]; then expected=$now; break; fi
  sleep 0.2
done
# t0, A marks 1-5, S, B marks 1-5: only B's wave V is new.
want="$(cut -d, -f1-11 <<<"$before"),50"
if [ "$expected" != "$want" ]; then
  echo "FAIL: marks before '$before', after '$(marks)', wanted '$want'"
  fail=1
fi
echo "marks: $before -> $expected"
[ -e "$result.tmp" ] && { echo "FAIL: the work copy is left"; fail=1; }
close_program || fail=1
exit $fail
