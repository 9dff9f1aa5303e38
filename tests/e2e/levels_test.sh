#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, on the shipped evoka.ini with the
# simulated subject in fast pacing. At 30, 60 and 70 dB nHL (the digit key in the probe check)
# three levels must agree within 1 dB: the level asked (the key, and MAX_level minus the
# attenuation the result stores), the level shown (the test panel's "Lev=" and the result's
# level) and the level the probe measures in the simulated ear (the check fit's "pk" line). The
# status panel says "SIMULATED SUBJECT" in the check fit and the test, and evoka-file show says
# "simulated": true. Texts are read off pictures of the window (xwd) with the program's font.
# Exit status 77 (skipped) when Xvfb, xdotool or xwd is not installed.
set -u
program=$1
inspector=$2
ini=$3
reader=$4
command -v xwd >/dev/null 2>&1 || { echo "SKIP: xwd is not installed"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
cd "$work"
cp "$ini" evoka.ini
cp -r "$(dirname "$ini")/stop-tables" .  # the shipped stop rule's thresholds, found beside it
export EVOKA_SIM_PACING=fast
max_level=$(awk '$1 == "MAX_level" { print $3 }' evoka.ini)
fail=0

# 0 when two levels differ by at most 1 dB.
agree() {
  awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d <= 1 && d >= -1) }'
}

open_abr_test || { echo "FAIL: no window"; cat "$work/stderr"; exit 1; }
for level in 30 60 70; do
  if [ "$level" != 30 ]; then
    xdotool key t
    sleep 0.2
    xdotool key a
  fi
  if ! wait_for 30 'Check Fit' 'pk =????? dBnHL' >/dev/null; then
    echo "FAIL: no probe check for $level dB nHL"; fail=1; break
  fi
  xdotool key "${level:0:1}"
  # The pk line follows each block; one at the new level comes in within moments.
  measured=
  deadline=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$deadline" ]; do
    texts=$(read_screen 'pk =????? dBnHL' 'SIMULATED SUBJECT') &&
      measured=$(sed -n 's/^pk = *\([-0-9.]*\) dBnHL$/\1/p' <<<"$texts")
    [ -n "$measured" ] && agree "$measured" "$level" && break
    sleep 0.2
  done
  if [ -z "$measured" ]; then
    echo "FAIL: $level dB nHL: no pk line beside SIMULATED SUBJECT in the check fit"; fail=1; break
  fi
  agree "$measured" "$level" ||
    { echo "FAIL: $level dB nHL asked, the probe measured $measured dB nHL"; fail=1; }

  xdotool key Return
  # The test runs to its stop rule; the save question then stands over the finished test.
  if ! texts=$(wait_for 120 'Save the file' 'SIMULATED SUBJECT' 'Lev=??? dBnHL'); then
    echo "FAIL: $level dB nHL: no save question over a marked test panel"; read_screen 'Save the file'
    fail=1; break
  fi
  shown=$(sed -n 's/^Lev= *\([-0-9]*\) dBnHL$/\1/p' <<<"$texts")
  agree "$shown" "$level" || { echo "FAIL: $level dB nHL asked, the test panel shows $shown"; fail=1; }
  before=$(ls ./*.ABR 2>/dev/null | wc -l)
  xdotool key y
  result=
  for _ in $(seq 100); do
    [ "$(ls ./*.ABR 2>/dev/null | wc -l)" -gt "$before" ] && { result=$(ls -t ./*.ABR | head -n 1); break; }
    sleep 0.2
  done
  if [ -z "$result" ]; then echo "FAIL: $level dB nHL: no result saved"; fail=1; break; fi
  report=$("$inspector" show "$result" 2>&1)
  grep -q '"simulated": true' <<<"$report" ||
    { echo "FAIL: evoka-file show $result does not say it is simulated"; fail=1; }
  stored=$(sed -n 's/.*"level": \([-0-9]*\).*/\1/p' <<<"$report" | head -n 1)
  atten=$(sed -n 's/.*"signal_atten_x100": \([-0-9]*\).*/\1/p' <<<"$report" | head -n 1)
  played=$(awk -v m="$max_level" -v a="$atten" 'BEGIN { print m - a / 100 }')
  agree "$stored" "$level" || { echo "FAIL: $level dB nHL asked, $result stores $stored"; fail=1; }
  agree "$played" "$level" ||
    { echo "FAIL: $level dB nHL asked, $result was played at $played dB nHL"; fail=1; }
  echo "$level dB nHL: measured $measured, shown $shown, stored $stored, played $played"
  sleep 0.3
done
close_program
[ "$fail" = 0 ] || cat "$work/stderr"
exit $fail
