// The batch modes: the result files of a "-f" list and of the plain arguments, shown (or
// printed with "-p") one after the other, once per request. UI thread.
#pragma once

inline constexpr const char* batch_log_name = "evoka.log";

// Walks one list file: each line an ABR result file, loaded and shown as the File menu shows it
// (with "-b" its latency page too), then printed with "-p" or waited on (space: next, Esc: end).
// Invalid entries go to evoka.log under "-p", to a message box otherwise. Returns the number of
// entries looked at; 0 when the list cannot be read (nothing is shown).
int run_batch(const char* list_file);

// Asks for the batches the command line named to run at the next pass of the main loop.
void batch_request();
// The pending work of a main-loop pass: the requested batches ("Batching", the files,
// "Finished", then a wait for any event, which is left for the menu), and a single plain
// argument opened for review after them. Runs once per request: a later pass (after File "New")
// runs nothing. 1 when a batch ran.
int run_requested_batches();

// The routine that draws a batch file's latency page with "-b" (tests watch it this way);
// nullptr puts back the review screens' latency page of the file just opened.
void batch_set_latency_page(void (*routine)());

// Forgets the request and puts the stub back (for tests).
void batch_reset();
