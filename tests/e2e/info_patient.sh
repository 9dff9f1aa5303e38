#!/usr/bin/env bash
# The real program in a real window under a private Xvfb: the patient's last name, first name
# and ID are entered in the Info dialog, Test > ABR runs a test on the simulated subject in fast
# pacing, and the saved result carries them, as evoka-file shows it; then a click list run saves
# a BIN file that carries them too.
# Exit status 77 (skipped) when Xvfb or xdotool is not installed.
set -u
program=$1
inspector=$2
ini=$3
. "$(dirname "$0")/xvfb.sh"
cd "$work"
export EVOKA_SIM_PACING=fast

# Info: Last Name, First Name and ID, each edited and left with Enter; Esc closes the dialog.
enter_patient() {
  xdotool key i l
  xdotool type Smith
  xdotool key Return f
  xdotool type Anna
  xdotool key Return i
  xdotool type A123
  xdotool key Return Escape
}

# The file evoka-file shows must carry the patient.
check_patient() {
  local report
  report=$("$inspector" show "$1" 2>&1) || { echo "FAIL: evoka-file show refused $1: $report"; return 1; }
  for part in '"last_name": "Smith"' '"first_name": "Anna"' '"id": "A123"' '"ear": "L"'; do
    grep -qF "$part" <<<"$report" || { echo "FAIL: no $part for $1 in: $report"; return 1; }
  done
}

# Starts the program, enters the patient, runs Test > ABR until a file matching the pattern
# appears and checks it; then ends the program.
record_and_check() {
  start_program || { echo "FAIL: no window"; cat "$work/stderr"; return 1; }
  enter_patient
  xdotool key t a
  local result
  result=$(answer_until "$1")
  if [ -z "$result" ]; then echo "FAIL: no $1 after 120 s"; cat "$work/stderr"; return 1; fi
  local ok=0
  check_patient "$result" || ok=1
  close_program || ok=1
  return $ok
}

fail=0
cp "$ini" evoka.ini
record_and_check './*.ABR' || fail=1
sed 's/^;List .*/List = clicks.lst/' "$ini" >evoka.ini
printf ';Sweeps_per_Set 10\n80 0.1 40\n' >clicks.lst
record_and_check './*.BIN' || fail=1
exit $fail
