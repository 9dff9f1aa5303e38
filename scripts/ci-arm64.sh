#!/usr/bin/env bash
# The 64-bit ARM leg: every unit test, built for arm64 and run under qemu-user.
exec "$(dirname "$0")/ci-cross.sh" arm64 "$@"
