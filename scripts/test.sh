#!/usr/bin/env bash
# Sets everything up and runs all tests: installs the packages, builds and runs CTest.
#   scripts/test.sh              the release build's tests
#   scripts/test.sh KIND ...     each named build kind in turn (release, asan, fuzz)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(release)
jobs=${EVOKA_JOBS:-$(nproc)}
# An undefined-behaviour report ends the test that made it, with the stack that led there.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# The leak checker passes over what outside libraries keep (tests/support/lsan.supp).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/support/lsan.supp}
for kind in "${kinds[@]}"; do
  echo "== $kind =="
  "$top/scripts/build.sh" "$kind"
  ctest --test-dir "$top/build/$kind" --output-on-failure -j "$jobs"
done
