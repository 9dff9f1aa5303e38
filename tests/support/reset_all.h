// Starts the program's parts as the program does, without a screen (program_start with its
// default options: every record in its start state, the program's routines installed), and
// empties the headless window's queue, so a test begins as the program does.
#pragma once

void reset_all();
