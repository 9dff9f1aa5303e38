// The menu bar's Edit item: the review screen of the loaded result. UI thread only.
#pragma once

// Opens the Edit screen for a loaded ABR result or the Edit BIN screen for a loaded BIN file;
// nothing when no result is loaded. Returns 0 (no menu box stays open).
int edit_menu();
// The Test menu's ABR entry followed by what the review needs: the result the test (or the
// list run) left becomes the loaded result.
void test_then_load();
