#!/usr/bin/env bash
# A headless run with scripted input ends, with exit status 0, once the script is used up,
# wherever the program then waits: in the probe check (which only polls), in a running test,
# or at a question. Each run has 30 s; a run that spins on is stopped and fails.
set -u
program=$1
ini=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
looks=$(printf '120 %.0s' $(seq 150))  # "x", ignored: the probe check records its blocks meanwhile

# name | pacing | script | file the run must have left ("-": none)
while IFS='|' read -r name pacing script left; do
  rm -f ./*.ABR out.abr
  cp "$ini" evoka.ini
  EVOKA_WINDOW=headless EVOKA_SIM_PACING=$pacing EVOKA_HEADLESS_EVENTS="$script" \
    timeout 30 "$program" </dev/null >/dev/null 2>"$work/stderr"
  rc=$?
  if [ $rc -ne 0 ]; then echo "FAIL: $name: exit status $rc"; cat "$work/stderr"; fail=1; fi
  if [ "$left" != "-" ] && [ ! -e "$left" ]; then
    echo "FAIL: $name: the run did not get as far as the test ($left missing)"; fail=1
  fi
done <<CASES
probe check, real time|real-time|116 97|-
probe check, fast|fast|116 97 $looks|-
running test|fast|116 97 $looks 13|out.abr
stop question in the test|fast|116 97 $looks 13 27|out.abr
CASES
exit $fail
