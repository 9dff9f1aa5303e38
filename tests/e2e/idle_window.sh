#!/usr/bin/env bash
# The idle program in a real window under a private Xvfb runs on its own thread: the window
# shows our finished image without an OpenGL renderer behind it (which would start dozens of
# threads), unless the user asks SDL for one.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
. "$(dirname "$0")/xvfb.sh"
cd "$work"
fail=0

# Starts the program, waits for its window, watches it idle at the menu bar for two seconds, and
# prints the most threads it ran meanwhile and its resident memory in kB at the end.
idle_figures() {
  : >"$work/stderr"
  if ! start_program; then
    wait_for_exit 0
    echo "no window"
    return
  fi
  local threads=0 n
  for _ in $(seq 20); do
    n=$(ls "/proc/$pid/task" | wc -l)
    [ "$n" -gt "$threads" ] && threads=$n
    sleep 0.1
  done
  echo "$threads $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
  wait_for_exit 0
}

export EVOKA_WINDOW=sdl
unset SDL_FRAMEBUFFER_ACCELERATION
read -r threads rss <<<"$(idle_figures)"
echo "idle: $threads threads, $rss kB resident"
if [ "$threads" = no ] || [ "$threads" -gt 2 ]; then
  echo "FAIL: the idle program runs $threads threads"; cat "$work/stderr"; fail=1
fi
# The user's own setting still decides: asked for, the accelerated framebuffer is used.
read -r threads_gl rss_gl <<<"$(SDL_FRAMEBUFFER_ACCELERATION=1 idle_figures)"
echo "with SDL_FRAMEBUFFER_ACCELERATION=1: $threads_gl threads, $rss_gl kB resident"
if [ "$threads_gl" = no ]; then echo "FAIL: no window with acceleration asked for"; fail=1; fi
exit $fail
