#!/usr/bin/env bash
# The 32-bit x86 leg: every unit test, built for i386 and run natively.
exec "$(dirname "$0")/ci-cross.sh" i386 "$@"
