# Sourced by the window scripts: checks for Xvfb and xdotool (exit 77, skipped, without them),
# makes the scratch folder $work, starts a private Xvfb on DISPLAY and stops it on exit.
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then echo "SKIP: $tool is not installed"; exit 77; fi
done
work=$(mktemp -d)
server=
cleanup() {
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
