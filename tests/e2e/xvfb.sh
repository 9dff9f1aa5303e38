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

# -noreset: by default the server resets when its last client leaves, and the reset drops every
# client still connecting; a key sender leaving as the program connects would end the program.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 150); do [ -s "$work/display" ] && break; sleep 0.1; done
if [ ! -s "$work/display" ]; then echo "SKIP: Xvfb did not start a display"; exit 77; fi
export DISPLAY=":$(head -n 1 "$work/display")"
# Under AddressSanitizer: SDL, X11 and D-Bus keep allocations for the life of the process (some
# in libraries SDL unloads again); the headless suites check our own code for leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Starts the program ($program) with the options given in a real window, keeping its pid in
# $pid and its standard error in $work/stderr, and waits for its window (wait_for_window).
start_program() {
  EVOKA_WINDOW=sdl "$program" "$@" >/dev/null 2>>"$work/stderr" &
  pid=$!
  wait_for_window
}

# Waits up to 20 s until the window of the program $pid (found by its process, so that the window
# of a program that just ended cannot be taken for it) is named EVOKA, viewable and holds the
# keyboard focus; keeps it in $window. Keys sent after that reach the program, which reads them
# in turn. 1, with the reason on standard error, when the window does not get there.
wait_for_window() {
  window=
  local deadline=$((SECONDS + 20)) found missing="no viewable window named EVOKA"
  while [ "$SECONDS" -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "FAIL: the program ended before its window was ready" >&2
      return 1
    fi
    found=$(xdotool search --all --onlyvisible --pid "$pid" --name '^EVOKA$' 2>/dev/null |
      head -n 1)
    if [ -n "$found" ]; then
      # No window manager runs: the pointer goes over the window and the focus is put on it.
      xdotool mousemove --window "$found" 200 200 windowfocus "$found" 2>/dev/null
      if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$found" ]; then
        window=$found
        return 0
      fi
      missing="window $found did not take the keyboard focus"
    fi
    sleep 0.1
  done
  echo "FAIL: after 20 s, $missing" >&2
  return 1
}

# Starts the program with the options given, waits for its window and opens Test > ABR. 1 when
# the window was not ready.
open_abr_test() {
  start_program "$@" || return 1
  xdotool key t a
}

# Sends Enter (the probe check goes on) and "y" (a question is answered yes) every half second
# until a file matching the pattern appears that was not there at the start; prints its name, or
# nothing after 120 s.
answer_until() {
  local before found
  before=$(ls $1 2>/dev/null)
  for _ in $(seq 240); do
    found=$(ls $1 2>/dev/null | grep -v -x -F -e "$before" | head -n 1)
    if [ -n "$found" ]; then echo "$found"; return; fi
    xdotool key Return y
    sleep 0.5
  done
}

# Opens Test > ABR with the options given and answers until a new file matching the pattern
# appears (answer_until); sets result to its name. No window, or no such file (what names it in
# the message), ends the script as failed with what the program wrote.
record_result() {
  local pattern=$1 what=$2
  shift 2
  open_abr_test "$@" || { echo "FAIL: no window"; cat "$work/stderr"; exit 1; }
  result=$(answer_until "$pattern")
  [ -n "$result" ] || { echo "FAIL: no $what after 120 s"; cat "$work/stderr"; exit 1; }
}

# 0 when the result has the name the program gives a new file of its kind (two digits of the
# year, the month's letter, the day, A00 and the extension given) and the work file it was made
# from is gone; else says why and returns 1.
check_result_name() {
  case "$(basename "$1")" in
    [0-9][0-9][A-L][0-9][0-9]A00.$2) ;;
    *) echo "FAIL: result named $1"; return 1 ;;
  esac
  [ ! -e "$3" ] || { echo "FAIL: the work file $3 is still there"; return 1; }
}

# Waits up to the given seconds for the program $pid to end and keeps its exit status in $status;
# one still running then is ended with SIGTERM (status 143). Called in the shell that started it.
wait_for_exit() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  pid=
}

# Ends the program with Ctrl-C; 1, with the reason on standard error, when it is still running
# 10 s later or ends with a status other than 0.
close_program() {
  xdotool key ctrl+c
  wait_for_exit 10
  [ "$status" = 0 ] && return 0
  echo "FAIL: Ctrl-C ended the program with status $status" >&2
  return 1
}

# The texts of the patterns on the window $window now, read by the screen reader $reader, one
# line each; nothing and 1 when one is not there.
read_screen() {
  xwd -silent -id "$window" -out "$work/screen.xwd" 2>/dev/null || return 1
  local found
  found=$("$reader" "$work/screen.xwd" "$@" 2>/dev/null) || return 1
  echo "$found"
}

# Waits up to $1 seconds for all the patterns after it; prints their texts, 1 on time-out.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    read_screen "$@" && return 0
    sleep 0.2
  done
  return 1
}

# check_report TOOL FILE WORD: evoka-file's PDF report of FILE is one page that poppler reads and
# renders and whose text holds WORD; 1, with the reason on standard output, when it is not.
# Nothing is checked without poppler.
check_report() {
  command -v pdftotext >/dev/null 2>&1 || return 0
  if ! "$1" report "$2" -o report.pdf 2>report.err; then
    echo "FAIL: evoka-file report refused $2: $(cat report.err)"; return 1
  fi
  pdftotext report.pdf report.txt || { echo "FAIL: pdftotext refused the report"; return 1; }
  grep -q "$3" report.txt || { echo "FAIL: no $3 in the report: $(cat report.txt)"; return 1; }
  pdfinfo report.pdf | grep -q '^Pages: *1$' || { echo "FAIL: the report is not one page"; return 1; }
  pdftoppm -r 40 -png report.pdf page >/dev/null 2>&1 || { echo "FAIL: pdftoppm"; return 1; }
}
