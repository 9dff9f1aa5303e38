// The Test menu's ABR entry: the bridge, the stimulus, the stimulus list, the probe check, then
// one test or one test per item of the list. UI thread only.
#pragma once

// Selects the audio device "DSP_code" names (dsp_select). 0, or 1 after the message box "Can't
// initialize DSP." with the choice's note ("NoSuchCard not found.").
int entry_select_device();

// Runs the entry to its end (the menu has closed before it runs).
void abr_entry();

// Back to the start-up state (for tests).
void abr_entry_reset();
