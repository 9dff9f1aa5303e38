// Where the lower layers' messages go: message boxes while the screen runs, standard error
// before and after.
#pragma once

#include <string>
#include <vector>

// The file reader's and the filter gate's messages appear in message boxes that wait for any
// key or click.
void route_messages_to_boxes();

// Back to standard error (the screen is about to close).
void route_messages_to_console();

// The message box that lists the settings notices (settings_notices): a heading, at most
// notice_box_limit notices, "and N more" for the rest, and the line that asks for a key. Empty
// when there are none.
inline constexpr int notice_box_limit = 10;
std::vector<std::string> settings_notice_box();

// Start-up: writes every settings notice to standard error and, with an operator at an open
// screen, shows settings_notice_box in one message box that waits for a key or a click. Nothing
// when there are none.
void report_settings_notices(bool operator_present);
