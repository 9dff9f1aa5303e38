#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, with EPA_FLAG set and EPA_program
# naming the stand-in control program: at start-up the window shows "Setting the amplifier...
# N/4" while the stand-in is sent the shipped settings over the clipboard (gain 5, high-pass 2,
# low-pass 2, notch switch on, save, close) and answers them; no message box follows. Then
# Options, EP Amp Options, the gain moved one choice on and Reset Opti-Amp send the dialog's
# settings again once the dialog has closed. Ctrl-C ends the program with status 0. Exit status
# 77 (skipped) when Xvfb, xdotool or xwd is not installed.
set -u
program=$1
ini=$2
reader=$3
stand_in=$4
command -v xwd >/dev/null 2>&1 || { echo "SKIP: xwd is not installed"; exit 77; }
. "$(dirname "$0")/xvfb.sh"
cd "$work"
sed -e 's/^EPA_FLAG .*/EPA_FLAG = 1/' -e "s|^EPA_program .*|EPA_program = $stand_in|" "$ini" >evoka.ini
export FAKE_AMP_LOG=$work/commands.log
fail=0

start_program || { echo "FAIL: no window"; cat "$work/stderr"; exit 1; }
shown=
for _ in $(seq 100); do
  shown=$(read_screen 'Setting the amplifier... ?/4') && break
  grep -q -x OPTIAMP-CLOSE commands.log 2>/dev/null && break
  sleep 0.1
done
[ -n "$shown" ] || { echo "FAIL: no progress line in the window"; fail=1; }
# Waits up to 15 s for the stand-in's close, then compares what it saw with the lines given.
sent() {
  for _ in $(seq 150); do
    grep -q -x OPTIAMP-CLOSE commands.log 2>/dev/null && break
    sleep 0.1
  done
  local expected got
  expected=$(printf '%s\n' "$@")
  got=$(cat commands.log 2>/dev/null)
  [ "$got" = "$expected" ] && return 0
  echo "FAIL: the stand-in saw:"; echo "$got"
  return 1
}
sent OPTIAMP-CH1-GAIN=5 OPTIAMP-CH1-HP=2 OPTIAMP-CH1-LP=2 OPTIAMP-CH1-SWITCH=ON OPTIAMP-SAVE \
  OPTIAMP-CLOSE || fail=1
sleep 1.5  # the program gives the clipboard back and reaches the menu bar
if read_screen 'Amplifier:' >/dev/null; then echo "FAIL: a failure was reported"; fail=1; fi

rm -f commands.log
# "o" opens the Options menu once the program is back at its menu bar (a slow machine may take
# longer than the wait above): it is sent again until the menu shows; the menu has no row of
# its own that "o" chooses.
for _ in $(seq 15); do
  xdotool key o
  wait_for 2 'EP Amp Options' >/dev/null && break
done
xdotool key e
wait_for 10 'Reset Opti-Amp' >/dev/null || { echo "FAIL: no amplifier dialog"; fail=1; }
xdotool key a r
sent OPTIAMP-CH1-GAIN=6 OPTIAMP-CH1-HP=2 OPTIAMP-CH1-LP=2 OPTIAMP-CH1-SWITCH=ON OPTIAMP-SAVE \
  OPTIAMP-CLOSE || fail=1
sleep 1.5
if read_screen 'Amplifier:' >/dev/null; then echo "FAIL: a failure was reported"; fail=1; fi
close_program || { cat "$work/stderr"; fail=1; }
exit $fail
