// Plotting of waveforms and spectra into the current plot panel: automatic vertical scales in
// engineering units, scale and time or frequency ticks, thinning, polarity inversion and peak
// labels, and the statistics of the last plotted trace. UI thread only.
//
// A picture is made of traces that share one vertical scale: the caller passes axes = 1 for
// the first trace, which fixes the scale and draws the labels and ticks, and axes = 0 for the
// traces drawn over it.
#pragma once

#include <cstdint>

#include "ui/menu.h"

// Option bits of plot_wave.
enum plot_option {
    PLOT_REMOVE_MEAN = 1,  // subtract the mean from the samples, in place
    PLOT_DIVIDE_GAIN = 2,  // divide by amp_gain
    PLOT_KEEP_RANGE = 4,   // use the stored range instead of measuring the samples
    PLOT_INVERT = 8,       // mirror about the middle line
};

// The unit of the scale labels. Pascals go through volts_per_pa of the plot state.
enum plot_unit {
    UNIT_VOLT = 0,
    UNIT_PASCAL = 1,
};
// The unit the "Display_Units" setting names: 1 is pascals, anything else volts.
plot_unit plot_unit_of(int display_units);

inline constexpr int peak_label_count = 7;

// Marks drawn on a trace: sample indices in the sweep, the plotted data starting at `start`.
// A mark of 0 is not set and is not drawn.
struct peak_labels {
    int16_t start;
    int16_t index[peak_label_count];
    const char* text[peak_label_count];
};

struct plot_state {
    const screen_box* panel;  // where the next plot goes; nullptr: nothing is drawn
    double counts_per_volt;   // stored sample units per volt at the input
    double volts_per_pa;      // microphone sensitivity, for the Pa display unit
    double amp_gain;          // divided out with PLOT_DIVIDE_GAIN
    int trace_colour;         // colour of the next trace
    int spectrum_mode;        // plot_counts takes dB values
    double wave_scale;        // sample units per pixel / scale, of the last float plot
    double counts_scale;      // sample units (or dB) per pixel, of the last integer plot
    // Statistics of the last plotted trace, in V (or Pa).
    float range, top, bottom;
    float mean, mean_milli;  // mean_milli = mean x 1000
    float rms;
    int db_top;  // top of the last spectrum scale, dB SPL
};

extern plot_state plot;  // UI thread only

// What a plot_scope puts back.
enum plot_restore {
    // The panel, the trace colour, spectrum mode and the three conversion factors. The scales
    // and statistics the plots leave stay, so that a trace drawn over them later (axes = 0)
    // keeps their scale.
    PLOT_RESTORE_TARGET = 0,
    // The whole record: a picture drawn aside leaves nothing behind.
    PLOT_RESTORE_ALL = 1,
};

// Points the plot state at a panel, and a trace colour, for the plots of a block and puts the
// state back (PLOT_RESTORE_TARGET or PLOT_RESTORE_ALL) when the block is left, on every path
// out of it. The panel must outlive the scope. UI thread only.
class plot_scope {
  public:
    explicit plot_scope(const screen_box& panel, plot_restore what = PLOT_RESTORE_TARGET);
    plot_scope(const screen_box& panel, int colour, plot_restore what = PLOT_RESTORE_TARGET);
    ~plot_scope();
    plot_scope(const plot_scope&) = delete;
    plot_scope& operator=(const plot_scope&) = delete;

  private:
    plot_state kept_;
    plot_restore what_;
};

// Sets the conversion factors for the following plots.
void plot_scale(double counts_per_volt, double volts_per_pa, double amp_gain);

// Plots count float samples divided by `scale` (for example the sweeps of a sum) in the current
// panel in the trace colour, its scale labelled in the unit. shift moves the baseline by that
// fraction of the panel's middle height (0: the trace's mean on the middle line). labels may be
// nullptr. Returns 1 drawn, 0 nothing to draw (count < 1, scale <= 0, no panel, or a zero
// counts_per_volt or amp_gain).
int plot_wave(float scale, float* samples, int count, int axes, double shift,
              const peak_labels* labels, int options, plot_unit unit = UNIT_VOLT);

// Plots 16-bit samples. Outside spectrum mode range and x_range are ignored, the x ticks are
// per millisecond of the rate in use and the scale is labelled in the unit; in spectrum mode the
// samples are dB values (changed in place), range the vertical range in dB and x_range the
// frequency range in kHz. Returns 1 drawn, 0 when count <= 0 or there is no panel.
int plot_counts(int16_t* samples, int count, int axes, int range, int x_range,
                plot_unit unit = UNIT_VOLT);

// Rounds the range of *units units of *volts_per_unit volts up to two significant digits (of its
// value in milli-units of the unit); *units becomes the rounded count and *volts_per_unit the
// range in volts. Returns the scale step in milli-units.
double nice_scale(double* volts_per_unit, double* units, plot_unit unit);

// Draws the range label of a range given in milli-units of the unit at the top right of the
// current panel and returns the factor from milli-units to the label's prefixed unit.
double range_label(double milli, plot_unit unit);

// The x-axis end label and unit name under the current panel; the axis runs from start over
// range units; from_origin puts the first label position at the left edge.
void axis_labels(double start, double range, int from_origin, const char* unit);

// Where spectrum_show draws.
enum spectrum_place { SPECTRUM_SIDE = 0, SPECTRUM_STIMULUS = 1 };

// Converts a power spectrum (the first M / 2 values of power: the spectrum workspace after a
// power analysis, a transform of M points at the working rate) to dB density and plots it up to
// khz (and at most the Nyquist frequency) over db_range dB in the colour, in side_plot_panel or
// stimulus_panel. Nothing without power or with M below 2.
void spectrum_show(const float* power, int M, int khz, int db_range, int colour, int axes,
                   int place = SPECTRUM_SIDE);

// The unit factor: milli-units per volt (1000, or 1000 / volts_per_pa for the Pa unit).
double plot_unit_factor(plot_unit unit);

// Restores the plot state's initial values (for tests).
void plot_reset();
