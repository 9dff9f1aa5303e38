#!/usr/bin/env bash
# ci-cross.sh ARCH [CTEST-ARGS...]: one portability leg. Installs the cross compiler and the
# libraries of ARCH (i386 or arm64), builds the program and its GoogleTest suites for it in
# build/ARCH (optimised, no benchmarks) and runs the unit tests there (arm64 under qemu-user);
# the tests of the real program and its window (e2e_*) are not run. Extra arguments go to
# ctest, to choose a reduced set. Prints how long the leg took.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=$1
shift
start=$(date +%s)
"$top/scripts/install-deps.sh" "$arch"
jobs=${EVOKA_JOBS:-$(nproc)}
extra=(${EVOKA_CMAKE_ARGS:-})
tree=$top/build/$arch
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEVOKA_BENCH=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" "${extra[@]}" >/dev/null
cmake --build "$tree" -j "$jobs"
ctest --test-dir "$tree" --output-on-failure -j "$jobs" -E '^e2e_' "$@"
echo "$arch leg: $(($(date +%s) - start)) s"
