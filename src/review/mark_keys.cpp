// The mark keys.
#include "review/mark_keys.h"

#include <algorithm>

#include "review/review_text.h"

// Turns key codes into mark edits or cursor moves. mark_key looks the code up as an index into
// view_data.marks, and view.goto_flag then decides whether that mark is read or overwritten.
review_state review;

namespace {

// The mark a key places: its index in view_data.marks, or -1.
int mark_of_key(int code) {
    if (code == '0') return mark_t0;
    if (code == 's') return mark_s;
    if (code >= '1' && code <= '6') return mark_index(view_data.marked_channel ? 1 : 0, code - '0');
    return -1;
}

}  // namespace

view_mark_result mark_key(int code) {
    view_mark_result r{};
    if (code == 'g') {
        view.goto_flag = 1;
        return r;
    }
    if (code == 'a' || code == 'b') {
        view_data.marked_channel = code == 'b';
        r.marks_redraw = 1;  // the ">" flag moves
        return r;
    }
    const int m = mark_of_key(code);
    if (m < 0) return r;
    int16_t& mark = view_data.marks[m];
    if (view.goto_flag) {
        if (mark >= 1) view.cursor = mark - view.offset;
        return r;
    }
    // Offset 100 with cursor 37 stores 137; the clamp keeps the sum within what int16_t can hold.
    mark = static_cast<int16_t>(std::clamp(view.offset + view.cursor, 0, 32767));
    review.marks_changed = 1;
    r.marks_redraw = 1;
    r.marks_changed = 1;
    return r;
}

void review_reset() {
    review = review_state{};
}
