// Recording of a test's raw sets into a sweep file and playback of a test from one: opening and
// checking the file, appending, removing and reading set records, the restart and the close.
// The file layout is datafiles/sweep_header.h. The messages go to the data files' reporter
// (abr_reporter_call), the overwrite question through the test driver's question routine, and
// the file's name and "END OF FILE " to the status field. UI thread only.
#pragma once

#include <cstdint>

#include "datafiles/sweep_header.h"

// The sweep file of the running test; no file is open outside a test.
struct sweep_file_state {
    int handle = -1;        // -1 when none is open
    int mode;               // RUN_RECORD or RUN_PLAYBACK while open; 0 otherwise
    sweep_header header;    // the file's header (playback), or the header written (recording)
    int64_t first_set;      // offset of the first set record
    int64_t position;       // offset of the next set record
    int record_bytes;       // playback: bytes of one record; recording: length of the last one
    int write_failed;       // recording stopped for the rest of the test after a failed write
    long long pacing_ms;    // playback: one set per this many ms; 0 when the sets are not paced
    long long last_set_ms;  // playback: clock of the last set handed over (or of the open)
    int at_end;             // playback ran out: only zero sets from here on
    int end_pairs = -1;     // the pair count when playback ran out (-1 while it has not)
    int sets_written;       // set records kept in the file (recording)
    int sets_read;          // set records read (playback)
};

extern sweep_file_state sweep;

// What sweep_read_set handed over.
enum sweep_read_result {
    SWEEP_NO_SET = 0,  // no file is open for playback
    SWEEP_SET = 1,     // a set from the file (or a cleared set while the test is paused)
    SWEEP_END = 2,     // the playback ran out: a zero set, and the test is to pause
};

// Opens the sweep file of `Record_File` at the start of a test. mode RUN_RECORD: with "-r" the
// name comes from the result's name, an existing file needs the operator's yes, and the
// version-6 header and the stimulus (abr.stimulus, made from the stimulus settings) are written.
// The recording is made under its work name (sweep_work_name) and gets its name only once the
// header and the stimulus are on the disk; an existing file of the name is replaced then, and a
// write error before leaves nothing under the name. mode RUN_PLAYBACK: the magic, header and
// stimulus are read; the working size, sweeps and rate, the channels, reject mode, analysis window,
// single point and level of the test follow the file, and the result is marked as played back (and
// as simulated when the file's first set was recorded through the simulated card). 0 ready;
// nonzero: the test is skipped (the operator has been told why).
int sweep_open(int mode);

// Playback: 1 when the next set is due by the pacing clock (always, while pacing is off or a
// sweep-file list is open). Each 1 starts the next interval.
int sweep_pacing_due();

// Playback: clears the set sums, then (unless paused: the test is paused) reads the next record
// into the averaging's current set, peaks and per-sweep values. At the end of a file the next
// entry of an open sweep-file list continues from the first-set position; when there is none,
// or it fails, the status field shows "END OF FILE ", the set is zero and the answer is
// SWEEP_END, for this and every later set: the driver pauses the test.
int sweep_read_set(int paused);

// Recording: appends the averaging's current set (the sums of the recorded channels, the peak
// part with the simulated card's mark when abr.simulated is set, the per-sweep values); returns the
// record length, 0 when nothing was written. The first failed write tells the operator, cuts the
// file back to the sets written whole and stops the recording for the rest of the test.
int sweep_write_set();
// Recording: removes the last record of length bytes; the file is cut after the record before.
void sweep_unwrite_set(int length);
// Back to the first set record (the restart key), in both modes; a recording is cut to its
// header and stimulus at once.
void sweep_rewind();
// Closes the file. A recording is cut to the end of its last kept record (a set removed last
// leaves no bytes behind) and forced onto the disk.
void sweep_close();

// The name a recording is made under before it gets `name`: name with ".new" appended.
void sweep_work_name(const char* name, char* out, int size);

// The "-r" name: the result name with everything from its first "." replaced by ".swp" (".swp"
// appended when it has none), into out of size bytes.
void sweep_name_from_result(const char* result_name, char* out, int size);

// Closes any open file and clears the state (for tests).
void sweep_file_reset();
