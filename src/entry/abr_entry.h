// The Test menu's ABR entry: the bridge, the stimulus, the probe check, then one test or one
// test per item of the stimulus list. UI thread only.
#pragma once

// Runs the entry to its end (the menu has closed before it runs).
void abr_entry();

// Back to the start-up state (for tests).
void abr_entry_reset();
