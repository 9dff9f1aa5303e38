#!/usr/bin/env bash
# include_probe.sh COMPILER DIRS_FILE HEADER compiles|refused
# Compiles a file that includes HEADER with the include directories listed in DIRS_FILE (one a
# line) and checks the outcome; "refused" must be the compiler not finding the header.
set -u
compiler=$1 dirs_file=$2 header=$3 expect=$4
floor=$(basename "$dirs_file" .dirs)
if [ ! -s "$dirs_file" ]; then echo "FAIL: no include directories listed for $floor"; exit 2; fi
flags=()
while IFS= read -r dir; do [ -n "$dir" ] && flags+=("-I$dir"); done <"$dirs_file"
errors=$(printf '#include "%s"\n' "$header" |
         "$compiler" -std=c++20 -fsyntax-only "${flags[@]}" -x c++ - 2>&1)
status=$?
if [ $status -eq 0 ]; then
  outcome=compiles
elif grep -q "$header.*No such file\|'$header' file not found" <<<"$errors"; then
  outcome=refused
else
  echo "FAIL: including $header for $floor failed for another reason:"; echo "$errors"; exit 1
fi
if [ "$outcome" != "$expect" ]; then
  echo "FAIL: including $header with $floor's include trees $outcome"; echo "$errors"; exit 1
fi
echo "ok: $header $outcome for $floor"
