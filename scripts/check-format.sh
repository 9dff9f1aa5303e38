#!/usr/bin/env bash
# Checks that every tracked C++ source and header is laid out as the repository's .clang-format
# says (clang-format --dry-run -Werror) and fails naming the files that are not. Changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! files=$(git ls-files '*.cpp' '*.h'); then
  echo "check-format: the tracked sources are listed by git; this is not a git checkout" >&2
  exit 1
fi
count=$(wc -l <<<"$files")
report=$(tr '\n' '\0' <<<"$files" | xargs -0 clang-format --style=file --dry-run -Werror 2>&1) && {
  echo "check-format: all $count tracked sources follow .clang-format"
  exit 0
}
# Each difference is reported as "file:line:column: error: code should be clang-formatted".
unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
  <<<"$report" | sort -u)
if [ -z "$unformatted" ]; then
  echo "check-format: clang-format failed:" >&2
  echo "$report" >&2
  exit 1
fi
echo "check-format: $(wc -l <<<"$unformatted") of $count tracked sources do not follow" \
  ".clang-format; clang-format -i FILE lays them out:" >&2
sed 's/^/  /' <<<"$unformatted" >&2
exit 1
