#!/usr/bin/env bash
# The inspection tool from the outside: plain messages on standard error, exit codes, and no
# wait on a file that is not a regular file.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

printf 'not a result\n' > text.abr
out=$("$tool" csv text.abr 2>err.txt); rc=$?
check "csv of a text file exits 1" '[ $rc -eq 1 ]'
check "csv of a text file writes nothing on standard output" '[ -z "$out" ]'
check "csv says it in one plain line" \
  '[ "$(cat err.txt)" = "text.abr is not a valid ABR token file." ]'

mkfifo pipe.abr
out=$(timeout 10 "$tool" show pipe.abr 2>err.txt); rc=$?
check "show of a FIFO exits 1 at once" '[ $rc -eq 1 ]'
check "show of a FIFO says why" '[ "$(cat err.txt)" = "pipe.abr is not a regular file." ]'

exit $fail
