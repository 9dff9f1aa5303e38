#!/usr/bin/env bash
# The program's console behaviour: usage text, version banner, exit codes, no files left behind.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

expected_usage='usage:  evoka [-options] [filename ...]
options:
    -c      run calibration mode
    -f F    process multiple ABR files from file F
    -i F    use file F to initialize defaults
    -l F    process multiple SWP files from file F
    -m      monochrome graphics mode
    -p      print files in batch mode
    -P F    playback sweep file F
    -r      record sweep using data file name
    -R F    record sweep file F
    -v      version
    -x F    use file F for control mode
If filenames are specified program begins in batch mode.'

out=$("$program" -x F 2>err.txt); rc=$?
check "-x exits 0" '[ $rc -eq 0 ]'
check "-x prints the usage text exactly" '[ "$out" = "$expected_usage" ]'
check "-x writes nothing on standard error" '[ ! -s err.txt ]'

out=$("$program" -v 2>err.txt); rc=$?
check "-v exits 0" '[ $rc -eq 0 ]'
check "-v writes nothing on standard output" '[ -z "$out" ]'
check "-v prints the banner on standard error" \
  '[ "$(head -n 1 err.txt)" = "EVOKA  version 4.02, 22-Sep-2026" ] && [ $(wc -l < err.txt) -eq 2 ]'
rm -f err.txt

# Headless, the program has no input: its first wait at the menu bar sees the window closed and
# it shuts down like File, Exit (docs/menus.md).
export EVOKA_WINDOW=headless
timeout 60 "$program" a.abr '*.abr' b.abr </dev/null >/dev/null 2>&1; rc=$?
check "a plain run exits 0" '[ $rc -eq 0 ]'
check "no temporary list file is left behind" '[ -z "$(ls -A)" ]'

# A settings file named with -i must exist: the program names it and ends with status 1.
"$program" -i nosuch.ini >/dev/null 2>err.txt; rc=$?
check "-i with a missing file exits 1" '[ $rc -eq 1 ]'
check "-i with a missing file names it" \
  '[ "$(cat err.txt)" = "The settings file nosuch.ini was not found." ]'

# Settings lines that change nothing are said on standard error, one line each (headless, the
# window's box meets the closed window and the program ends).
printf '[ABR]\nsweeps = 30\nrate = banana\nsweeps = -5\nWt_Av = MAYBE\n' > bad.ini
EVOKA_WINDOW=headless timeout 60 "$program" -i bad.ini </dev/null >/dev/null 2>err.txt; rc=$?
expected_notices='bad.ini:3: rate = banana: not a number, 32000 kept
bad.ini:4: sweeps = -5: out of range (1 to 128), 30 kept
bad.ini:5: Wt_Av = MAYBE: unknown value, VAR kept'
check "a run with ignored settings exits 0" '[ $rc -eq 0 ]'
check "each ignored line is said on standard error" '[ "$(cat err.txt)" = "$expected_notices" ]'
rm -f bad.ini err.txt

exit $fail
