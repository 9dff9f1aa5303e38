// The outside EP amplifier: its control program is started and sent the gain, the filters and
// the notch switch as clipboard texts, each answered by the program. UI thread only.
#pragma once

inline constexpr int amp_block_bytes = 50;  // a command text, its zero and zeros to its end
inline constexpr int amp_wait_ms = 1000;    // from a command to the look at its answer
inline constexpr int amp_answered_commands = 4;

// How an exchange ended.
enum amp_outcome {
    AMP_DONE = 0,          // all four answered, save and close sent
    AMP_NO_PROGRAM = 1,    // no file of the control program's name
    AMP_NOT_STARTED = 2,   // the file could not be started
    AMP_NO_CLIPBOARD = 3,  // the clipboard refused a command
    AMP_NO_REPLY = 4,      // the clipboard held no text after the wait
    AMP_WRONG_REPLY = 5,   // it held something else than "OK-" and the command
    AMP_INTERRUPTED = 6,   // Ctrl-C or the window's end during a wait
};

// The text of answered command k (0 gain, 1 high-pass, 2 low-pass, 3 notch switch) for the
// four setting indices, into out (at most amp_block_bytes - 1 characters).
void amp_command(int k, int gain, int hp, int lp, int notch, char out[amp_block_bytes]);

// The whole exchange with the program "EPA_program" names, for the four setting indices: the
// program started, each command published and its answer read after amp_wait_ms, then
// "OPTIAMP-SAVE" and, amp_wait_ms later, "OPTIAMP-CLOSE". It stops at the first failure and
// says so in a message box ("Amplifier: no reply to OPTIAMP-CH1-HP=2"). The window is redrawn
// and answers during the waits, with the progress in the message panel while the screen is
// open. What the clipboard held before is put back at the end, once the program has closed
// (or amp_wait_ms after the close). Without the program nothing is put on the clipboard.
int amp_send(int gain, int hp, int lp, int notch);
// amp_send with "EPA_AGN", "EPA_HPF", "EPA_LPF" and "EPA_NTF".
int amp_send_settings();
