# Sourced by the end-to-end scripts: skips (exit 77) without Xvfb or xdotool, makes a scratch
# directory $work, starts a private Xvfb whose display becomes $DISPLAY, and cleans both up at
# exit (after the program whose pid the script keeps in $pid, when there is one).
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "SKIP: $tool is not installed"; exit 77; fi
done
work=$(mktemp -d)
server=
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 150); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "SKIP: Xvfb did not start a display"; exit 77; fi
export DISPLAY=":$(head -n 1 "$work/display")"
# Under AddressSanitizer: SDL, X11 and D-Bus keep allocations for the life of the process (some
# in libraries SDL unloads again); the headless suites check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Starts the program with the options given, waits for its window ($window) and opens
# Test > ABR. 1 when no window appeared.
open_abr_test() {
  EVOKA_WINDOW=sdl "$program" "$@" >/dev/null 2>>"$work/stderr" &
  pid=$!
  window=$(timeout 20 xdotool search --sync --name '^EVOKA$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || return 1
  xdotool mousemove --window "$window" 200 200 windowfocus --sync "$window" 2>/dev/null
  sleep 0.3
  xdotool key t
  sleep 0.2
  xdotool key a
}

# Sends Enter (the probe check goes on) and "y" (a question is answered yes) every half second
# until a file matching the pattern appears; prints its name, or nothing after 120 s.
answer_until() {
  for _ in $(seq 240); do
    local found
    found=$(ls $1 2>/dev/null | head -n 1)
    if [ -n "$found" ]; then echo "$found"; return; fi
    xdotool key Return y
    sleep 0.5
  done
}

# Ends the program with Ctrl-C and waits up to 10 s for it to go.
close_program() {
  xdotool key ctrl+c
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}
