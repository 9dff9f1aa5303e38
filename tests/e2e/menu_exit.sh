#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, driven with xdotool: the File menu
# opened by its accelerator and Exit chosen end it with status 0; so does Ctrl-C at the bar.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
. "$(dirname "$0")/xvfb_display.sh"
cd "$work"
fail=0

# Starts the program, waits for its window, sends the keys, and prints the exit status (143
# when it was still running 20 seconds later).
run_with_keys() {
  EVOKA_WINDOW=sdl timeout 30 "$program" >/dev/null 2>"$work/stderr" &
  local pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --name '^EVOKA$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "no window"
    return
  fi
  # No window manager runs: the pointer over the window gives it the keyboard.
  xdotool mousemove --window "$window" 200 200 windowfocus --sync "$window" 2>/dev/null
  sleep 0.3
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.2
  done
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid"
  echo $?
}

rc=$(run_with_keys f x)
if [ "$rc" != 0 ]; then echo "FAIL: File, Exit ended with $rc"; cat "$work/stderr"; fail=1; fi
rc=$(run_with_keys ctrl+c)
if [ "$rc" != 0 ]; then echo "FAIL: Ctrl-C ended with $rc"; cat "$work/stderr"; fail=1; fi
left=$(ls -A | grep -v -x -e display -e stderr)
if [ -n "$left" ]; then echo "FAIL: files left behind: $left"; fail=1; fi
exit $fail
