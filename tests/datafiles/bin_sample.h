// A BIN file written by the program's writer with a distinct value in every field; shared by
// the data-file suites and the BIN fuzz seeds.
#pragma once

#include <cstring>
#include <vector>

#include "base/text_field.h"
#include "datafiles/bin_file.h"
#include "platform/file_io.h"

inline bin_header sample_bin_header(int size, int rate) {
    bin_header h{};
    h.rate = rate;
    h.size = size;
    h.list_type = 1;
    h.list_items = 3;
    copy_text(h.list_name, "tones.lst");
    h.gain = 100000;
    copy_text(h.test_date, "22-Sep-26");
    h.run_time = 321;
    h.version = bin_version;
    h.sweeps = 16;
    copy_text(h.patient.last_name, "Doe");
    copy_text(h.patient.id, "ID-7");
    h.patient.ear = 'R';
    for (int i = 0; i < 6; ++i)
        h.sensitivities[i] = 0.5f + i;
    h.sensitivities[1] = 2.0e5f;  // AD counts per volt
    h.params.level = 60;
    h.params.W_A = 12;
    h.params.peak_marks[5] = 222;
    h.params.events[3].time_ms = 4567;
    return h;
}

// Record i of the sample: the item's values, marks and sums follow from i.
inline bin_record sample_bin_record(int i) {
    bin_record r{};
    r.signal_freq = 1000.0f * (i + 1);
    r.masker_freq = 500.0f + i;
    r.signal_level = 80.0f - 20 * i;
    r.masker_level = 40.5f;
    r.signal_duration = 2.5f;
    r.masker_duration = 8 + i;
    r.signal_start = 1.25f;
    r.sweeps = static_cast<int16_t>(2000 + i);
    r.item = static_cast<int16_t>(i + 1);
    r.W_A = 100.0f + i;
    for (int k = 0; k < bin_mark_count; ++k)
        r.marks[k] = static_cast<int16_t>(10 * i + k);
    return r;
}

inline float sample_bin_sum(int record, int sum, int k) {
    return static_cast<float>(record * 1000 + sum * 100) + 0.25f * static_cast<float>(k % 7);
}

// Writes count sample records; finish closes the file as a run's end does, otherwise it is left
// as a crash after the last record would leave it. 0 on success.
inline int write_sample_bin(const char* name, int size, int count, bool finish = true,
                            int rate = 32000) {
    bin_header h = sample_bin_header(size, rate);
    bin_writer w{};
    if (bin_create(w, name, h) != 0) return 1;
    std::vector<float> sums(4 * static_cast<std::size_t>(size));
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < size; ++k)
                sums[static_cast<std::size_t>(s) * size + k] = sample_bin_sum(i, s, k);
        if (bin_write_record(w, h, sample_bin_record(i), sums.data(), sums.data() + size,
                             sums.data() + 2 * size, sums.data() + 3 * size) != 0)
            return 1;
    }
    if (finish) return bin_finish(w, h);
    // As a crash leaves it: nothing more is written.
    file_close(w.handle);
    return 0;
}
