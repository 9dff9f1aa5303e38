// The review screens: the Edit screen of an ABR result, the Edit BIN screen of a list run, their
// latency table, result box, summary and termination lines, the list-item chooser, the
// write-back of marks, the marked channel's spectra and the batch latency page. They run on
// the UI thread inside the screen layer's waits, from the Edit command.
#pragma once

#include <string>

// The Edit screen for the loaded ABR result (the work file "out.abr" for a result that was not
// saved). Marks placed here are written back into the file when the operator says so on leaving.
void edit_abr();
// The Edit BIN screen for the loaded BIN file: one list item at a time, chosen with "P".
void edit_bin();

// The latency table: its two headings (bin 1: the V and V' heading) and its lines from the marks
// and the cursor of the view.
void latency_heading(int bin);
void latency_text_lines();
// The V / V' result box of the current list result in the status panel.
void latency_box();
// The result summary panel with the label (0 to 3): the ABR one, or with a BIN file loaded the
// list item's.
void review_summary_panel(int label);
// The test's ending reason and the operator and maximum-sweeps events, in the status panel.
void termination_lines();
// The sum and difference spectra of the marked channel in the side panel.
void marked_spectra();

// The list-item chooser of the Edit BIN screen over the records of the loaded BIN file: the
// chosen item's number (its record becomes current), or 0 when it was closed without a choice.
int choose_parameter();
// One key of the chooser over count items with the highlighted item current and the first
// visible one first (both updated); row_clicked is the visible row under a click, -1 outside
// the box. The chosen item (from 0), -1 to go on, -2 when the chooser closes without a choice.
int chooser_step(int code, int row_clicked, int count, int& current, int& first);
inline constexpr int chooser_visible = 10;
// Writes the marks into the current list item's record of the BIN file and rewrites its dat
// file. 0; 1 when the marks could not be written (the file is as it was; the operator was told).
int save_bin_marks();
// Writes the marks into the ABR file's parameter block. 0; 1 when they could not be written
// (the file is as it was; the operator was told).
int save_abr_marks(const char* name);

// The latency page of one file of a batch: the ABR file's waveforms, marks, summary, quality
// history and spectra, drawn without waiting. Nothing for a file that cannot be opened or holds
// one record.
void latency_page(const char* name);

// The keys of the review screens besides the view's and the mark keys, for docs and tests.
inline constexpr int review_key_filter = 'F';
inline constexpr int review_key_parameter = 'P';
inline constexpr int review_key_log = 'L';  // writes the log file of the ABR result
inline constexpr int review_key_dat = 'D';  // writes the dat file of the BIN file

// Clears the screens' state (for tests).
void review_screens_reset();
