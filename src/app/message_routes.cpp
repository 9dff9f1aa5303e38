// Routes the messages of the file reader and the filter gate into message boxes.
#include "app/message_routes.h"

#include "datafiles/abr_file.h"
#include "numeric/zero_phase_filter.h"
#include "ui/menu.h"

namespace {

void file_message_box(const char* const* lines, int count) {
    decide_lines(0, count, lines);
}

void filter_message_box(const char* line1, const char* line2) {
    decide(0, 2, line1, line2);
}

}  // namespace

void route_messages_to_boxes() {
    abr_set_reporter(file_message_box);
    set_filter_notice(filter_message_box);
}

void route_messages_to_console() {
    abr_set_reporter(nullptr);
    set_filter_notice(nullptr);
}
