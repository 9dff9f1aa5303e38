// The settings as INI text: every key of the [SYSTEM], [PRINTER], [ABR] and [TONE] sections
// with the value its field holds, written so that the INI reader takes each one back unchanged.
#pragma once

#include <string>

// Fills text with the four sections. A value the reader has no word for is left out when its
// field holds the key's default (the printer's colour PostScript has no INI name), with a
// comment line saying so. false, with the key and the reason in why, when a text field holds
// something the reader cannot take back whole (a separator in a one-word value, a word longer
// than the reader's words, a value the reader would skip): text is then incomplete.
bool settings_ini_text(std::string& text, std::string& why);
