#!/usr/bin/env bash
# The real program in a real window on the simulated subject in fast pacing: a test is recorded
# and saved, Edit opens it with its suggested waves I, III and V on the EEG channel B, "v"
# accepts them, Esc leaves, the save question is answered yes, and evoka-file shows wave V of
# channel B in the result's parameter block where a wave V lies (5 to 9.5 ms after t0), waves I
# and III (when proposed) before it, and no other mark changed.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
inspector=$2
ini=$3
norms=$4
. "$(dirname "$0")/xvfb.sh"
cd "$work"
cp "$ini" evoka.ini
cp -r "$(dirname "$ini")/stop-tables" .  # the shipped stop rule's thresholds, found beside it
cp "$norms" norms.ini
export EVOKA_SIM_PACING=fast

record_result './*.ABR' '.ABR result'

# The program reads one key at a time from a one-event mailbox: keys are sent apart.
send() { xdotool key --delay 150 "$@"; }
shown() { "$inspector" show "$result" 2>/dev/null | tr -d ' \n'; }
# The saved marks: the 12 numbers of the parameter block's peak_marks.
marks() { shown | sed -n 's/.*"parameters":{[^}]*"peak_marks":\[\([-0-9,]*\)\].*/\1/p'; }
rate=$(shown | sed -n 's/.*"rate":\([0-9]*\).*/\1/p' | head -n 1)
before=$(marks)
sleep 1
send e
sleep 1
send v
sleep 0.5
send Escape
sleep 0.5
send y
fail=0
after=
for _ in $(seq 50); do
  after=$(marks)
  [ "$after" != "$before" ] && break
  sleep 0.2
done
echo "marks: $before -> $after (rate $rate)"
IFS=, read -r -a b <<<"$before"
IFS=, read -r -a a <<<"$after"
# t0, A marks 1-5, S, B marks 1-5: t0, A, S and B's marks 2 and 4 stay.
for i in 0 1 2 3 4 5 6 8 10; do
  [ "${a[$i]:-x}" = "${b[$i]:-y}" ] || { echo "FAIL: mark $i changed"; fail=1; }
done
t0=${b[0]:-0}
v=${a[11]:-0}
if [ -z "$rate" ] || [ "$rate" -le 0 ] ||
   [ $(((v - t0) * 1000)) -lt $((5 * rate)) ] || [ $(((v - t0) * 10000)) -gt $((95 * rate)) ]; then
  echo "FAIL: wave V at sample $v is not 5 to 9.5 ms after t0 $t0"
  fail=1
fi
for i in 7 9; do
  w=${a[$i]:-0}
  if [ "$w" != 0 ] && { [ "$w" -le "$t0" ] || [ "$w" -ge "$v" ]; }; then
    echo "FAIL: mark $i at $w is not between t0 and V"
    fail=1
  fi
done
[ -e "$result.tmp" ] && { echo "FAIL: the work copy is left"; fail=1; }
close_program || fail=1
exit $fail
