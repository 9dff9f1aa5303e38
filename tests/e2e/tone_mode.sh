#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, on the shipped evoka.ini with the
# simulated subject in fast pacing: Test, TONE and Start Tone play the tone, whose spectral level
# measured on the probe is within 1 dB of the level asked; Esc ends the tone and leaves the
# dialog up, Esc closes it and Ctrl-C ends the program with status 0. Texts are read off
# pictures of the window (xwd) with the program's font. Exit status 77 (skipped) when Xvfb,
# xdotool or xwd is not installed.
set -u
program=$1
ini=$2
reader=$3
command -v xwd >/dev/null 2>&1 || { echo "SKIP: xwd is not installed"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
cd "$work"
cp "$ini" evoka.ini
export EVOKA_SIM_PACING=fast
level=$(awk '$1 == "Tone_Level" { print $3 }' evoka.ini)
fail=0

start_program || { echo "FAIL: no window"; cat "$work/stderr"; exit 1; }
xdotool key t t
if ! wait_for 20 'Start Tone' 'AD Channel = A' >/dev/null; then
  echo "FAIL: no tone dialog"; exit 1
fi
xdotool key s
if ! texts=$(wait_for 30 'Spectral Level' '?????  dBSPL' 'on output A'); then
  echo "FAIL: no measured block"; read_screen 'Spectral Level'; exit 1
fi
measured=$(sed -n '2s/^ *\([-0-9.]*\) *dBSPL$/\1/p' <<<"$texts")
if ! awk -v a="$measured" -v b="$level" 'BEGIN { d = a - b; exit !(a != "" && d <= 1 && d >= -1) }'
then
  echo "FAIL: $level dB SPL asked, the probe measured '$measured'"; fail=1
fi
xdotool key Escape
sleep 0.5
wait_for 10 'Start Tone' >/dev/null || { echo "FAIL: Esc did not go back to the dialog"; fail=1; }
xdotool key Escape
sleep 0.3
close_program || { cat "$work/stderr"; fail=1; }
exit $fail
