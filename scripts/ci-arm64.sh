#!/usr/bin/env bash
# The 64-bit ARM leg: the unit tests built for arm64 and run under qemu-user, in the reduced
# set "arm64-units": every unit test but the suites that run whole tests on the simulated
# subject or measure its statistics (entry_run, driver_keys, driver_run, driver_stored,
# validation_run, sim_subject_noise, sim_subject_statistics, SubjectThroughLibrary) and the
# simulated card's timing (SimCard). Under emulation they take about two thirds of the leg's
# test time and run against the clock (real-time pacing, a 60 s limit per test); their
# arithmetic is the code the other suites and the x86-64 and i386 legs run whole. Left out as
# well are the suites that talk to a program of the host: a JACK server (bridge_jack,
# asio_jack: the host's jackd is an x86-64 program, and an emulated client cannot share its
# memory) and the amplifier's control program (amplifier_exchange: the stand-in is built for
# arm64 and the host starts it only where qemu is registered with binfmt_misc).
# Arguments go to ctest after that exclusion.
arm64_units_excluded='entry_run\.|driver_keys\.|driver_run\.|driver_stored\.|validation_run\.'
arm64_units_excluded+='|sim_subject_noise\.|sim_subject_statistics\.|SubjectThroughLibrary\.|SimCard\.'
arm64_units_excluded+='|bridge_jack\.|asio_jack\.|amplifier_exchange\.'
exec "$(dirname "$0")/ci-cross.sh" arm64 -E "^e2e_|$arm64_units_excluded" "$@"
