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
export EVOKA_SIM_PACING=fast

EVOKA_WINDOW=sdl "$program" >/dev/null 2>"$work/stderr" &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^EVOKA$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then echo "FAIL: no window"; cat "$work/stderr"; exit 1; fi
xdotool mousemove --window "$window" 200 200 windowfocus --sync "$window" 2>/dev/null
sleep 0.3
xdotool key t
sleep 0.2
xdotool key a
# The test runs to its stop rule; keys it does not know are ignored, so "y" is sent until the
# save question takes it and the result appears.
result=
for _ in $(seq 240); do
  result=$(ls ./*.ABR 2>/dev/null | head -n 1)
  [ -n "$result" ] && break
  xdotool key y
  sleep 0.5
done
if [ -z "$result" ]; then echo "FAIL: no .ABR result after 120 s"; cat "$work/stderr"; exit 1; fi
fail=0
case "$(basename "$result")" in
  [0-9][0-9][A-L][0-9][0-9]A00.ABR) ;;
  *) echo "FAIL: result named $result"; fail=1 ;;
esac
if [ -e out.abr ]; then echo "FAIL: the work file is still there"; fail=1; fi
report=$("$inspector" show "$result" 2>&1)
if [ $? -ne 0 ]; then echo "FAIL: evoka-file show refused $result: $report"; fail=1; fi
if ! grep -q 'swp/set' <<<"$report"; then echo "FAIL: no sweeps text in: $report"; fail=1; fi
xdotool key ctrl+c
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
exit $fail
