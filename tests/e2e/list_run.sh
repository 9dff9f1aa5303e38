#!/usr/bin/env bash
# The real program runs a click list of two items from Test > ABR on the simulated subject in
# fast pacing: the probe check goes on with Enter, "Save the BIN file?" is answered yes,
# and the named BIN file holds one record per item, as evoka-file shows it.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
inspector=$2
ini=$3
. "$(dirname "$0")/xvfb.sh"
cd "$work"
sed 's/^;List .*/List = clicks.lst/' "$ini" >evoka.ini
cp -r "$(dirname "$ini")/stop-tables" .  # the shipped stop rule's thresholds, found beside it
printf ';Sweeps_per_Set 10\n80 0.1 40\n60 0.1 40\n' >clicks.lst
export EVOKA_SIM_PACING=fast

record_result './*.BIN' '.BIN file'
fail=0
check_result_name "$result" BIN out.bin || fail=1
report=$("$inspector" show "$result" 2>&1)
if [ $? -ne 0 ]; then echo "FAIL: evoka-file show refused $result: $report"; fail=1; fi
for part in '"kind": "BIN"' '"records": 2' '"list_name": "clicks.lst"' '"item": 2'; do
  grep -qF "$part" <<<"$report" || { echo "FAIL: no $part in: $report"; fail=1; }
done
"$inspector" csv "$result" >list.csv 2>csv.err
lines=$(wc -l <list.csv)
if [ "$lines" -lt 2 ]; then echo "FAIL: evoka-file csv gave $lines lines: $(cat csv.err)"; fail=1; fi
check_report "$inspector" "$result" 'Latency-intensity' || fail=1
close_program || fail=1
exit $fail
