#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, on the shipped evoka.ini with the
# simulated subject in fast pacing: Test > ABR runs a whole test to its stop rule, "Save the
# file" is answered yes, and a named .ABR result is left that evoka-file reads.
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

# The probe check goes on with Enter once a block is in; the test runs to its stop rule; keys
# neither knows are ignored, so Enter and "y" are sent until the save question takes the "y"
# and the result appears.
record_result './*.ABR' '.ABR result'
fail=0
check_result_name "$result" ABR out.abr || fail=1
report=$("$inspector" show "$result" 2>&1)
if [ $? -ne 0 ]; then echo "FAIL: evoka-file show refused $result: $report"; fail=1; fi
if ! grep -q 'swp/set' <<<"$report"; then echo "FAIL: no sweeps text in: $report"; fail=1; fi
# The shipped stop rule is the look-corrected table found beside the settings file.
if ! grep -q '"verdict": "Response present (Fmp table >= ' <<<"$report"; then
  echo "FAIL: the test did not end by the shipped table: $report"; fail=1
fi
check_report "$inspector" "$result" 'Terminated \(with\|because\)' || fail=1
close_program || fail=1
exit $fail
