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

exit $fail
