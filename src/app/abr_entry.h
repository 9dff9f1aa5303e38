// The Test menu's ABR entry as far as the program has it: one test on the bridge's device.
#pragma once

// Selects the bridge's device, applies the stimulus settings, sets the output attenuations
// from the levels, loads the output and runs one test with a work file.
void abr_test_direct();
