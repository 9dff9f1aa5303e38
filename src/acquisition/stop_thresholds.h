// The look-corrected thresholds in force for a test: the table named by Stop_Table, read when
// the test starts, replaces the second threshold of the primary measure look by look when it was
// made for this test's schedule (the measure, Min_Sets and the maximum of set pairs); otherwise
// the fixed VR2 stays, and the test panel says which. UI thread only.
#pragma once

#include "datafiles/stop_table.h"

// Reads the table named by the Stop_Table setting (none when it is empty) for the working
// settings, and hands it to the quality measures when it fits. A relative name is looked for
// beside the settings file read, then in the current directory and the shipped files' folders
// (find_data_file). Returns the table in force, or nullptr.
const stop_table* stop_thresholds_begin();
// What the test panel says of the thresholds: "Stop: Fsp table 1% even", "Stop: VR2, no table",
// "Stop: VR2, table not found", "Stop: VR2, table unreadable", "Stop: VR2, table line 7 bad",
// "Stop: VR2, table for 20..100", "Stop: VR2, table fixed-length" (a comparison table).
const char* stop_thresholds_note();
