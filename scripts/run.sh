#!/usr/bin/env bash
# Sets everything up and starts EVOKA: installs the packages, builds, runs the program from the
# repository folder (where it finds evoka.ini). Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
cd "$top"
exec "$top/build/release/wevoka" "$@"
