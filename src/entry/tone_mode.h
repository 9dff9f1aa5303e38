// Tone mode: a continuous calibrated sine on one earphone, and block after block the probe
// microphone's recording on input A with its waveform, statistics, spectrum and levels.
// UI thread only.
#pragma once

#include "ui/plot.h"

inline constexpr int tone_max_points = 8192;         // N in tone mode at most
inline constexpr int tone_max_block_sweeps = 32000;  // sweeps the bridge sums in one block
inline constexpr int tone_line_count = 9;            // result lines beside the plot
inline constexpr int tone_line_bytes = 40;
inline constexpr int tone_heading_count = 6;
inline constexpr int tone_heading_bytes = 24;

// The tone mode's record.
struct tone_state {
    int stop;              // a key or click ended the passes
    int active;            // the tone plays (from tone_start until its passes end)
    int sweeps;            // sweeps per block of the passes
    int blocks;            // blocks per pass
    float played_level;    // dB SPL the output plays: the level asked, or less when clipped
    int clipped;           // the level asked needs more than full scale
    long blocks_measured;  // blocks drawn since tone_start
    // The last block's figures: the spectral level at the tone (dB SPL) and the drawn block's
    // peak-to-peak, standard deviation and mean in volts at the input.
    double spectral_db;
    double peak_to_peak, rms, mean;
};
extern tone_state tone;

// Back to the start-up state (for tests).
void tone_reset();

// [SECTION] Arithmetic

// A block's duration in whole sweeps of T = n / fs: T when shorter than T, else
// T floor(d / T + 0.5).
float tone_whole_sweeps(float duration, int n, int fs);

struct tone_plan {
    int blocks;  // 1, or the smallest d >= 2 that brings a block to 32000 sweeps or fewer
    int sweeps;  // sweeps per block
};
// The blocks of one pass of duration seconds (single precision as the bridge counts them).
tone_plan tone_block_plan(float duration, int n, int fs);

// The output counts per pascal of an output (0 A: "DA1_sensitivity" x "LS1_sensitivity", 1 B:
// the second pair), times the square root of two and the reference pressure: the peak counts
// of a sine at 0 dB SPL.
double tone_counts_at_0db(int channel);

// The engineering form of x (volts; pressure mode divides by "MP_sensitivity" first): the
// value scaled by its prefix, its decimals (3 below 10, 2 below 100, 1 below 1000, else 0)
// and the unit text ("pV ", "nV ", "uV ", "mV ", " V ", or the same with "Pa").
struct engineering_form {
    double value;
    int decimals;
    const char* unit;
};
engineering_form engineering(double x, plot_unit unit);

// [SECTION] The mode

// The Test menu's "&TONE": the bridge, N and the rate, the snapped frequency, then `dialog`
// opens the tone dialog at (x, y), over the info panel that the passes leave alone; leaving the
// dialog blanks the status field and stops the bridge whatever ended it. "Can't initialize
// DSP." when no audio device can be used. The dialog lives with the other option dialogs, a
// floor above; its "&Start Tone" calls tone_start.
void tone_mode(int (*dialog)(int x, int y));
// The dialog's "&Start Tone": the tone on the output "Tone_Channel" chooses (0 A, 1 B), passes
// of blocks until Esc, Ctrl-C, a click outside the waveform or the window's end; the sweeps per
// block and the number of blocks are put back after.
void tone_start();
// The calibrated sine of frequency f for output channel ch (0 A, 1 B) into the stimulus
// buffer's first N points: the peak for the level setting, clipped to full scale (tone says
// so, with the level played). Returns the peak in output counts.
double tone_make(float f, int ch);
// One pass of tone.blocks blocks: each read from the bridge, drawn with its statistics and
// spectrum and its result lines; keys and clicks between blocks. The bridge is stopped at its
// end.
void tone_block_loop();
// The result lines beside the plot from tone's last block, in the display unit.
void tone_result_lines(plot_unit unit, char lines[tone_line_count][tone_line_bytes]);
// The lines over the plot: the tone played ("Tone 1000.0 Hz", "on output A", "at 65.0 dB
// SPL", the level the output plays) and, when the level asked was clipped, "clipped: at most",
// "110.6 dB SPL", "on this output" (three empty lines otherwise).
void tone_heading_lines(char lines[tone_heading_count][tone_heading_bytes]);
