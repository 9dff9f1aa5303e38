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

open_abr_test || { echo "FAIL: no window"; cat "$work/stderr"; exit 1; }
result=$(answer_until './*.BIN')
if [ -z "$result" ]; then echo "FAIL: no .BIN file after 120 s"; cat "$work/stderr"; exit 1; fi
fail=0
case "$(basename "$result")" in
  [0-9][0-9][A-L][0-9][0-9]A00.BIN) ;;
  *) echo "FAIL: BIN file named $result"; fail=1 ;;
esac
if [ -e out.bin ]; then echo "FAIL: the work file is still there"; fail=1; fi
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
