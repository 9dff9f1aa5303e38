// Giving a finished work file its final name: the data is forced onto the disk before the
// rename, so a result never exists half written under its final name. UI thread.
#pragma once

// Syncs the closed work file, renames it to final_name and syncs the directory. 0, or 1 when
// the work file cannot be synced or renamed (it then keeps its work name).
int save_work_file(const char* work_name, const char* final_name);

// Saves the ABR work file "out.abr" under final_name and counts the saved result (the counter
// file is rewritten). 0; 1 when the rename failed (nothing is counted); 2 when the result was
// saved but the counter file could not be written.
int save_abr_result(const char* final_name);
