// What a loaded result gives back to the settings: the test parameters it was recorded with.
// UI thread only.
#pragma once

// Copies the test parameters of `abr` (as load_abr left it) into `settings`: rate, Target, size,
// sweeps (only a count a set can have), Wt_Av, AQM and PQM (a value no table has becomes the
// first entry), Min_Sets, repr1, repr2, VR1 and VR2.
void restore_result_settings();
