// Binary files and directory listings: the thin layer over the system's file interface that the
// data-file code uses. Handles are small non-negative integers; -1 means none.
// Any thread may call these on its own handles; the program uses them from the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Creates or truncates a file for reading and writing, owner read/write permission.
int file_create(const char* name);
// Why a file was not opened for reading.
enum file_refusal {
    file_opened = 0,
    file_cannot_open,  // missing, unreadable, or the system refused it
    file_not_regular,  // a directory, FIFO, socket or device: reading it could block for ever
    file_too_large,    // larger than the reader takes
};
// Opens a regular file read-only: never waits on a FIFO or a device, and refuses a file larger
// than max_bytes (0 for no limit). The handle, or -1 with the reason in refusal.
int file_open_regular(const char* name, std::uint64_t max_bytes, file_refusal& refusal);
// The same as a text stream for the line readers; nullptr with the reason in refusal.
std::FILE* text_open_regular(const char* name, std::uint64_t max_bytes, file_refusal& refusal);
// A short phrase for a refusal, to follow the file's name ("is not a regular file").
const char* file_refusal_text(file_refusal refusal);
// The most bytes a text reader (settings, lists, card and simulator files) takes.
inline constexpr std::uint64_t text_file_max_bytes = 16u << 20;

// Whether the file is a regular file that can be opened for reading (file_opened), or why not.
file_refusal file_check(const char* name);
// Closes the handle; 0, or 1 when the system reported an error (data may not have been written).
int file_close(int handle);

// The size of an open file in bytes; -1 when the system cannot tell.
int64_t file_size(int handle);

// Moves to a byte offset from the start; 0, or 1 when the offset is refused (negative, or an
// error of the system).
int file_seek(int handle, int64_t offset);
// Read or write up to count bytes at the current offset, retrying short transfers; the number of
// bytes moved (0 at the end of the file or on an error).
std::size_t file_read(int handle, void* buffer, std::size_t count);
std::size_t file_write(int handle, const void* buffer, std::size_t count);

// Cuts or extends an open file to size bytes; the offset stays. 0, or 1 on failure.
int file_truncate(int handle, int64_t size);

// Forces what was written to the handle onto the disk; 0, or 1 on failure.
int file_sync(int handle);
// The same for a file by name (opened just for this).
int file_sync_name(const char* name);
// Renames a file, replacing any file of the new name, and forces the directory entry onto the
// disk; 0, or 1 when the rename failed.
int file_rename(const char* from, const char* to);
// Renames a file only when no file has the new name, and forces the directory entry onto the
// disk: a file already there is never replaced. 0; 1 when the rename failed; 2 when the new
// name exists (from keeps its name).
int file_rename_new(const char* from, const char* to);
// Tests set this to take the way of a file system that refuses the no-replace flag: a hard link
// to the new name, then the old name removed.
extern bool file_rename_by_link;

// Called before each step that changes a file or a name (file_create, file_write, file_truncate,
// file_sync, file_rename, file_rename_new), so that a test can stop the process between any two
// of them; nullptr, the default, calls nothing.
extern void (*file_step_observer)();

// Replaces a small file whole: writes the bytes to work_name, syncs and closes it and renames it
// to name. 0; 1 when any step failed (name keeps what it held; the work file is removed).
int file_replace(const char* name, const char* work_name, const void* bytes, std::size_t count);

// Reads at most count bytes from the start of a named file; the number read (0 if it cannot be
// opened).
std::size_t file_read_prefix(const char* name, void* buffer, std::size_t count);

// The system's text for the error of the last failed call on this thread.
const char* file_error_text();

// Calls visit for every entry of the pattern's directory (its directory part, or the current
// directory) whose name matches the pattern's last component (see name_matches in path.h), in
// directory order, skipping "." and ".."; visit gets the entry's position among the matches
// (from 0) and its name. Returns the number of matches (0 when the directory cannot be read).
using directory_visitor = void (*)(int position, const char* name, void* context);
int directory_matches(const char* pattern, directory_visitor visit, void* context);
