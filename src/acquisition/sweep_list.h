// The list of sweep files for playback ("-l F"): a text file with one sweep-file name per line.
#pragma once

// Opens the list, a regular text file (a leading byte-order mark is skipped); 1 when it could be
// opened, 0 when it is missing or refused (said on standard error). An open list is closed first.
int open_sweep_list(const char* name);

// Reads the next entry into `Record_File`: 1 when one was found; 0 at the end of the list, which
// is then closed. An entry is the run of characters above the space at the start of a line (at
// most 127); a line that is empty or begins with a blank is skipped.
int next_list_entry();

// Closes the list if it is open.
void close_sweep_list();
