// The desktop's open-file dialog: the file chooser of the desktop portal, reached over the
// session message bus. Where no portal answers, nothing is chosen. UI thread.
#pragma once

#include <cstddef>

struct file_chooser_request {
    const char* title;        // the dialog's title
    const char* filter_name;  // "ABR Files (*.ABR)"
    const char* pattern;      // "*.ABR"; matched in upper and lower case
    const char* folder;       // where the dialog starts; nullptr or "" for the portal's choice
};

enum file_chooser_result {
    chooser_chosen = 0,       // path holds the chosen file, which exists
    chooser_cancelled = 1,    // the operator closed the dialog without a file
    chooser_unavailable = 2,  // no session bus, no portal, or an answer that names no file
};

// Called while the dialog is open, at least every 100 ms, so the program's window stays alive;
// nonzero abandons the dialog (chooser_cancelled).
using chooser_keep_alive = int (*)(void* context);

// Asks the portal for one existing file and waits for the operator's answer, calling keep_alive
// meanwhile. The path (at most size - 1 characters; a longer one counts as unavailable) is a
// plain file name, not a URI.
int file_chooser_open(const file_chooser_request& request, char* path, std::size_t size,
                      chooser_keep_alive keep_alive, void* context);
