// The program-wide hot keys (Ctrl-W prints, F9 pauses, F1 shows the About box) and the boxes
// they open. UI thread only.
#pragma once

// Installs the hot-key routine as the screen layer's event hook. Ctrl-W empties the mailbox
// and prints the screen anywhere; F9 and F1 empty it and open the pause or the About box, but
// only while no such box is up.
void hot_keys_install();
// The hook itself, called with the mailbox's content after each window message.
void hot_keys_hook(int code);

// "Program paused" until any key or click, which is consumed. Returns 0.
int pause_box();
// The About box: name, version and owners, until any key or click. Returns 0, so a menu row
// can use it as its handler's result.
int about_box();
