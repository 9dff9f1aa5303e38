// A complete ABR result with a distinct value in every field, written by the program's writer.
#pragma once

#include <cmath>
#include <cstring>

#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_file.h"

// Fills abr as a test would before storing: every stored field gets its own value.
inline void fill_result(int size, int rate) {
    abr.size = size;
    abr.sweeps = 20;
    abr.sets = 100;
    abr.header = {};
    abr.header.rate = rate;
    abr.header.Wt_Av = 2;
    abr.header.AQM = 3;
    abr.header.noise_label = 2;
    abr.header.PQM = 4;
    abr.header.template_pairs = 7;
    abr.header.pairs = 12;
    abr.header.restarts = 1;
    abr.header.channels = 3;
    abr.header.gain_code = 1000;  // gain number 100000
    abr.header.history_records = 3;
    abr.header.electrode_polarity = 1;
    abr.header.end_code = 9;
    abr.header.verdict = verdict_of("Fmp >= 3 on B", 1240, 31.5, 25);
    abr_params& p = abr.params;
    p = {};
    p.level = 60;
    p.event_bits = 0x0206;
    p.window_start = 10;
    p.window_end = static_cast<int16_t>(size - 5);
    p.single_point = 33;
    p.Min_Sets = 4;
    for (int i = 0; i < abr_peak_marks; ++i)
        p.peak_marks[i] = static_cast<int16_t>(3 * i + 1);
    p.repr1 = 0.5f;
    p.repr2 = 0.75f;
    p.VR1 = 2.5f;
    p.VR2 = 3.5f;
    for (int k = 0; k < abr_event_slots; ++k)
        p.events[k] = {1000 * k + 17,
                       static_cast<int16_t>(2 * k),
                       static_cast<int16_t>(3 * k),
                       k + 0.25f,
                       k + 0.5f,
                       k + 0.75f,
                       -k - 0.125f};
    p.W_A = 240.5f;
    p.W_B = 241.5f;
    p.sp_squares_A = 1.25e6f;
    p.sp_squares_B = 2.5e6f;
    p.check_ms = 4567;
    p.Nsp_A = -12.5f;
    p.Nsp_B = -13.5f;
    p.Nav_A = -14.5f;
    p.Nav_B = -15.5f;
    abr.Target = 55.5f;
    abr.limit = 0.125f;
    abr.run_time = 93;
    abr.template_status = 2;
    copy_text(abr.test_date, "22-Sep-26");
    copy_text(abr.acceptance, "24/30 80%");
    copy_text(abr.sweeps_text, "20 swp/set");
    copy_text(abr.patient.comment, "left ear, quiet, asleep");
    copy_text(abr.patient.last_name, "Mustermann");
    copy_text(abr.patient.first_name, "Erika");
    abr.patient.ear = 'L';
    copy_text(abr.patient.id, "P-00042");
    copy_text(abr.patient.birth_date, "01-Jan-80");
    copy_text(abr.stimulus_text, "Click:0.1ms");
    abr.signal_atten = 12.345f;
    abr.masker_atten = 40.0f;
    abr.limit_counts = 1234;
}

// A record of floats: inside +-32767 with fractions when scale is small, far beyond it else.
inline void fill_wave(float* x, int size, double scale, double phase) {
    for (int i = 0; i < size; ++i)
        x[i] = static_cast<float>(scale * std::sin(0.05 * i + phase) + 0.3);
}

// Stores the whole result into an open file as a test does: layout, ten records, index, header.
inline int store_result(token_file& f) {
    token_set_type(f, "ABR");
    if (layout_abr(f, abr_records) != 0) return 1;
    int pairs = abr.header.pairs;
    store_record(f, 1, 1, abr.stimulus);
    store_record(f, 2, pairs, abr.A1);
    store_record(f, 3, pairs, abr.A2);
    store_record(f, 4, pairs, abr.B1);
    store_record(f, 5, pairs, abr.B2);
    static float history[3 * 16384];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < abr.size; ++i)
            history[i] = abr.history[k * abr.size + i];
        store_record(f, 6 + k, pairs, history);
    }
    store_record(f, 9, pairs, abr.A1);
    store_record(f, 10, pairs, abr.A2);
    store_index(f);
    store_header(f);
    return 0;
}

// Writes the whole result to a new file and closes it.
inline int write_result(const char* name) {
    token_file* f = tcreate(name);
    if (!f) return 1;
    int failed = store_result(*f);
    return tclose(f) != 0 || failed ? 1 : 0;
}
