// Seeds for the data-file fuzz targets, all written by the program's own writers.
#pragma once

#include <string>

#include "../datafiles/abr_result.h"
#include "datafiles/token_file.h"
#include "reset_all.h"

// Writes a handful of small token and ABR files into dir. 0, or 1 when one could not be made.
inline int write_data_seeds(const std::string& dir) {
    reset_all();
    int failed = 0;
    struct result_t {
        const char* name;
        int size, rate, pairs;
    };
    for (result_t r : {result_t{"result.abr", 256, 32000, 12},
                       {"odd-size.abr", 257, 44100, 3},
                       {"no-pairs.abr", 256, 22050, 0}}) {
        fill_result(r.size, r.rate);
        abr.header.pairs = static_cast<int16_t>(r.pairs);
        fill_wave(abr.stimulus, r.size, 20000.0, 0.0);
        fill_wave(abr.A1, r.size, 1234.5, 0.1);
        fill_wave(abr.A2, r.size, 3.0e6, 0.2);
        fill_wave(abr.B1, r.size, -45.5, 0.3);
        fill_wave(abr.B2, r.size, -7.5e5, 0.4);
        for (int i = 0; i < 3 * r.size; ++i)
            abr.history[i] = static_cast<int16_t>(i % 640 - 320);
        failed |= write_result((dir + "/" + r.name).c_str());
    }
    // A calibration-like file: two records only.
    fill_result(256, 48000);
    token_file* cal = tcreate((dir + "/two.cal").c_str());
    if (!cal) return 1;
    token_set_type(*cal, "ABR");
    failed |= layout_abr(*cal, 2);
    store_record(*cal, 1, 2, abr.A1);
    store_record(*cal, 2, 2, abr.A2);
    store_header(*cal);
    tclose(cal);
    // A container of another type.
    token_file* plain = tcreate((dir + "/plain.tok").c_str());
    if (!plain) return 1;
    token_set_type(*plain, "NOTES");
    token_set_layout(*plain, 2, 100);
    tinit(*plain);
    int16_t words[256] = {1, -2, 3};
    twrite_record(words, 256, 2, *plain);
    tclose(plain);
    return failed;
}
