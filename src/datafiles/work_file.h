// Giving a finished work file its final name: the data is forced onto the disk before the
// rename, so a result never exists half written under its final name. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "datafiles/abr_file.h"
#include "datafiles/token_file.h"

// Syncs the closed work file, renames it to final_name and syncs the directory; a file that has
// final_name already is never replaced. 0; 1 when the work file cannot be synced or renamed; 2
// when final_name exists (in both cases the work file keeps its work name).
int save_work_file(const char* work_name, const char* final_name);
// The same for a work name that each new work file replaces, such as "out.cal": 0 or 1.
int replace_work_file(const char* work_name, const char* name);

// Closes an open work file (made by tcreate), and only when every write, the sync and the close
// succeeded saves it under final_name. 0; 1 when the work file is missing, was not written whole
// or could not be renamed; 2 when final_name exists (the work file keeps its work name).
int save_token_work(token_file* work, const char* final_name);

// Closes an open ABR work file such as "out.abr" (made by tcreate), and only when every write, the
// sync and the close succeeded saves it under final_name and counts the saved result (the counter
// file is replaced). 0; 1 when the work file is missing, was not written whole or could not be
// renamed (it keeps its work name and nothing is counted); 2 when the result was saved but the
// counter file could not be written.
int save_abr_result(token_file* work, const char* final_name);

// A run of bytes that takes the place of what a file holds at offset.
struct file_patch {
    int64_t offset;
    const void* bytes;
    std::size_t count;
};
// Copies source to work_name with the patches in place (each within the file), syncs and closes
// the copy and renames it to final_name: over it when replace is set, else only when no file has
// that name. 0; 1 when source cannot be read, a patch lies beyond its end, or any write, the sync
// or the rename failed; 2 when replace is not set and final_name exists. On any failure the copy
// is removed and source and final_name keep what they held.
int copy_patched(const char* source, const char* work_name, const char* final_name,
                 std::span<const file_patch> patches, bool replace);
// Changes count bytes at offset of an existing file without ever leaving it half changed: the
// file is copied to work_name with those bytes replaced, the copy is synced and renamed over the
// file. 0; 1 when the file cannot be read, offset + count lies beyond its end, or any write, the
// sync or the rename failed (the file keeps what it held; the copy is removed).
int patch_file(const char* name, const char* work_name, int64_t offset, const void* bytes,
               std::size_t count);
// What a patient-details update writes into a stored ABR result.
struct abr_patient_update {
    const patient_info* patient;  // into the index block
    const abr_header* header;     // with params, into block 0 when the file holds more than
    const abr_params* params;     // one record (nullptr: left as stored)
};
// Copies the ABR file `source` with the update applied to a work file beside final_name, syncs
// it and renames it: to final_name when that is source (the stored file is replaced whole, never
// changed in place), else to a new final_name that no file has (source stays). 0; 1 when source
// is not an ABR token file that can be read, or the work file cannot be written or renamed
// (nothing of final_name changes); 2 when a new final_name exists already.
int save_abr_patient(const char* source, const char* final_name, const abr_patient_update& u);
