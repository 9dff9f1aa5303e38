#!/usr/bin/env bash
# The real program in a real window under a private Xvfb, driven with xdotool: the File menu
# opened by its accelerator and Exit chosen end it with status 0; so does Ctrl-C at the bar.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
. "$(dirname "$0")/xvfb.sh"
cd "$work"
fail=0

# Starts the program, waits for its window, sends the keys, and prints the exit status (143
# when it was still running 20 seconds later).
run_with_keys() {
  : >"$work/stderr"
  if ! start_program; then
    wait_for_exit 0
    echo "no window"
    return
  fi
  xdotool key "$@"
  wait_for_exit 20
  echo "$status"
}

rc=$(run_with_keys f x)
if [ "$rc" != 0 ]; then echo "FAIL: File, Exit ended with $rc"; cat "$work/stderr"; fail=1; fi
rc=$(run_with_keys ctrl+c)
if [ "$rc" != 0 ]; then echo "FAIL: Ctrl-C ended with $rc"; cat "$work/stderr"; fail=1; fi
left=$(ls -A | grep -v -x -e display -e stderr)
if [ -n "$left" ]; then echo "FAIL: files left behind: $left"; fail=1; fi
exit $fail
