// The rule that picks the bridge's audio device from the "DSP_code" text, and what it says when
// the device used is not the one asked for.
#pragma once

inline constexpr int dsp_device_note_bytes = 256;

struct dsp_device_choice {
    int device;  // the device to use; -1 when none may be used
    // "" when the device asked for is used; else what was asked and what is used instead
    // ("NoSuchCard not found: using <name>"), or, without a device, "NoSuchCard not found."
    char note[dsp_device_note_bytes];
};

// Leading digits give the device number plus one, else the first device whose name contains the
// text (any case); an empty or null text asks for "CardDeluxe Analog". The simulated card is
// used only when the text names it by name: a number that lands on it finds nothing. When the
// text finds the first device or none, a card of 24 bits or more wins; when it finds none and no
// such card is listed, the first device that is not the simulated card. A number beyond the
// list is kept (opening it then fails). Device -1 when there are no devices or none may be used.
dsp_device_choice dsp_choose_device(const char* text);
