// Run-time flags and names set at start-up and by the command line; they live for the whole run.
// Owned by the UI thread.
#pragma once

struct run_state {
    int calibration_mode;      // every main-loop pass begins with a cavity calibration
    char batch_list_file[40];  // "-f F": list of result files to show one after the other
    char arg_list_file[16];    // temporary list of the plain arguments; empty when none
    int batch_print;           // "-p": print each batch file instead of waiting for a key
    int batch_latency;         // "-b": also draw each batch file's latency table
    int record_by_data_name;   // "-r": sweep file named after the result file
    int swp_list_open;         // "-l F": a sweep-file list is open and its first entry read
    int monochrome;            // "-m": accepted and stored
    char program_dir[256];     // directory of the program file, with its final separator
    int abr_count;             // where the naming rule starts its search for ABR names
    int cal_count;             // the same for calibration names
};

extern run_state run;

// Restores the start-up values (all zero, names empty).
void run_state_reset();
