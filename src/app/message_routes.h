// Where the lower layers' messages go: message boxes while the screen runs, standard error
// before and after.
#pragma once

// The file reader's and the filter gate's messages appear in message boxes that wait for any
// key or click.
void route_messages_to_boxes();

// Back to standard error (the screen is about to close).
void route_messages_to_console();
