// The peak-mark keys of the review screens and the record of what they changed. The marks
// themselves are view_data.marks (ui/view.h), the marked channel view_data.marked_channel.
// UI thread only.
#pragma once

#include "ui/view.h"

struct review_state {
    int marks_changed;  // a mark was placed since the marks were loaded or saved
};
extern review_state review;

// "0" t0, "1" to "6" the marks of the marked channel, "s" the S mark: the mark becomes the
// cursor's sample index, or with the go-to flag (set by "g") the cursor goes to a mark that is
// set (1 or more) and nothing else happens. "a" and "b" choose the marked channel. Installed
// as the view's mark-key routine.
view_mark_result mark_key(int code);

// Clears the record (for tests and at every loading of marks).
void review_reset();
