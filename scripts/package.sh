#!/usr/bin/env bash
# package.sh: builds the Debian package of the program in its own build tree (build/package:
# optimised, without tests and benchmarks) and prints the path of the .deb it made.
# Extra CMake options come from EVOKA_CMAKE_ARGS, as for build.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=${EVOKA_JOBS:-$(nproc)}
extra=(${EVOKA_CMAKE_ARGS:-})
tree=$top/build/package
cmake -S "$top" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DEVOKA_TESTS=OFF \
  -DEVOKA_BENCH=OFF "${extra[@]}" >/dev/null
cmake --build "$tree" -j "$jobs"
rm -f "$tree"/evoka_*.deb
(cd "$tree" && cpack -G DEB >/dev/null)
ls "$tree"/evoka_*.deb
