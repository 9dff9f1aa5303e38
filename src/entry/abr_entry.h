// The Test menu's ABR entry: the bridge, the stimulus, the stimulus list, the probe check, then
// one test or one test per item of the list. UI thread only.
#pragma once

// Runs the entry to its end (the menu has closed before it runs).
void abr_entry();

// Where the entry shows the peak table's heading before the tests; the peak marking installs
// it. Does nothing until then; nullptr puts that back.
void abr_entry_set_peak_heading(void (*heading)());
// Back to the start-up state (for tests).
void abr_entry_reset();
