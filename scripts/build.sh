#!/usr/bin/env bash
# build.sh KIND: configures and builds one build tree under build/KIND.
#   release  optimised, with tests and benchmarks (gcc)
#   asan     AddressSanitizer + UndefinedBehaviorSanitizer, with tests (gcc)
#   fuzz     the libFuzzer targets only (clang)
# Extra CMake options come from EVOKA_CMAKE_ARGS (CI passes -DEVOKA_WERROR=ON).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-release}
jobs=${EVOKA_JOBS:-$(nproc)}
extra=(${EVOKA_CMAKE_ARGS:-})
case "$kind" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan)    opts=(-DCMAKE_BUILD_TYPE=Debug -DEVOKA_SANITIZE=ON -DEVOKA_BENCH=OFF) ;;
  fuzz)    opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DEVOKA_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown build kind '$kind' (release, asan, fuzz)" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$top/build/$kind" -G Ninja "${opts[@]}" "${extra[@]}" >/dev/null
cmake --build "$top/build/$kind" -j "$jobs"
