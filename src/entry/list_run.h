// A stimulus-list run: naming its BIN file, the in-ear calibration of tone lists, one test per
// item with the item's stimulus, the BIN record appended after each test that stored a result,
// and the closing question that saves the BIN and CAL files. UI thread only.
#pragma once

#include "datafiles/bin_file.h"
#include "datafiles/record_name.h"
#include "entry/stim_list.h"

struct list_run_state {
    char bin_name[record_name_max + 1];  // the BIN file's final name
    bin_writer bin;                      // "out.bin" while open
    bin_header header;                   // what the file's header holds
    int bin_opened;                      // "out.bin" was created by this run
    int calibrated;                      // this run wrote "out.cal"
    const list_item* current;            // the item whose test runs
    int items_run;                       // tests started
    int records_lost;                    // records that could not be written
    int summary_shown;                   // the summary panel names the BIN file of a record
    long long start_ms;                  // clock when the list started
};
extern list_run_state list_run;

void list_run_reset();

// Names the BIN file, runs the in-ear calibration of a tone list when the Calibration Type asks
// for it and chooses the stimulus types by the list type (a type the run does not know: the
// file stimulus without a masker). 1 to go on; 0 when no name is free or the calibration was
// rejected.
int list_start();
// The item's stimulus with the run's N and rate: frequencies snapped to whole bins, levels,
// durations, start, masker ramp, set pairs rounded up, attenuations, test level, working
// attenuations, output loaded. 0, or 1 when the output could not be had for it (a message was
// shown; the item's test must not run).
int apply_list_item(const list_item& item);
// Creates "out.bin" with its header. 1 when it was created, 0 (with a message) otherwise.
int bin_open();
// After a test of the run that stored a result: the current item's record, from the result
// record, and the summary panel names the BIN work file as the result's file. 1 to go on with
// the list; a record that cannot be written is reported, and the list goes on (1) only when the
// operator says so (else 0).
int bin_append();
// Rewrites the header whole with the records written, syncs and closes "out.bin".
void bin_close(int count);
// Frees the list; when this run made a BIN file or a tone list's CAL work file, asks "Save the
// BIN and CAL files?", "Save the BIN file?" or "Save the CAL file?" (what there is to save), and
// on yes gives them their final names, says so ("File is saved in" with the name, or "Files are
// saved in" with both) and, when a record's summary is shown, names the BIN file there. A BIN and
// CAL pair is named both or neither, even when the program is killed during the save: the CAL
// waits under its pending name until the BIN has its name (docs/lists.md).
void save_list_results();

// What the CAL name of a pair ends with while its BIN is being named.
inline constexpr const char* list_cal_pending_suffix = ".pending";
// At start-up, before any list runs: settles each pair whose save a crash cut short. A pending
// CAL whose BIN has its name gets its own name; one without its BIN goes back to "out.cal", as
// if the save had not begun. A name a file holds already is never replaced (that pending CAL
// stays as it is). Returns the pending CAL files renamed. UI thread.
int list_settle_saves();

// Step 8 of the ABR entry: list_start, bin_open, one test per item while the operator does not
// abandon the list, bin_close and save_list_results. The list's N, sweeps per block and set
// pairs apply to the run only; the settings are restored after it.
void run_list();
