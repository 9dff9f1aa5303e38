// The result the review screens work on: the one a test left or the one the file menu opened.
// The test entry and the file menu say what they loaded here; the Edit command reads it. UI
// thread only.
#pragma once

#include "datafiles/token_file.h"

enum loaded_kind {
    LOADED_NONE = 0,
    LOADED_ABR = 1,  // an ABR result file (or the work file of a result that was not saved)
    LOADED_BIN = 2,  // the BIN file of a stimulus-list run
};

struct loaded_result_state {
    int kind;                     // loaded_kind
    char name[token_name_bytes];  // the file, or "Not Saved" for a result kept in the work file
};
extern loaded_result_state loaded;

// Says that the result now loaded is the file name of that kind ("Not Saved" for an ABR result
// left in its work file). The file itself is opened by the screen that shows it.
void loaded_result_set(int kind, const char* name);
// The ABR file a test or a load left as the current data file (abr.data_file_name), if any.
void loaded_result_from_current_abr();

// What was last reviewed of each ear, for the interaural wave V difference: the patient and the
// wave V latency (ms from t0, -1 unmarked) of each channel; and, for the overlay, the ABR result
// files reviewed last and before the one on screen (saved results only).
struct reviewed_ear {
    char id[12];
    char ear;  // 'L', 'R', or 0 when nothing was reviewed
    double wave_v[2];
    char name[token_name_bytes];    // the last ABR result file reviewed
    char before[token_name_bytes];  // the one reviewed before the result on screen
};
extern reviewed_ear last_reviewed;

// Nothing loaded, nothing reviewed (for tests).
void loaded_result_reset();
