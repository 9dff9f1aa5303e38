// The latency norms: the table's arithmetic and the reader of the norms file.
#include "review/latency_norms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "platform/file_io.h"
#include "platform/find_on_path.h"

norm_tables review_norms;

namespace {
int norms_tried;  // review_norms_in_force has read (or tried to read) the file
}  // namespace

namespace {

norm_band band_of(double mean, double sd) {
    return {1, mean, sd, mean - 2 * sd, mean + 2 * sd};
}

enum section { SEC_NONE = 0, SEC_CLICK, SEC_TONE, SEC_SEARCH };

struct reading {
    norm_tables t;
    int sec;
    int have_tone[5];  // a, b, c, d, band
    int have_search[4];
};

// Reads the next word as a finite number within [low, high]; false otherwise.
bool take_number(ini_tokenizer& tk, double low, double high, double& out) {
    const char* w = ini_next_word(tk);
    if (!*w) return false;
    char* end = nullptr;
    const double v = std::strtod(w, &end);
    if (end == w || *end || !std::isfinite(v) || v < low || v > high) return false;
    out = v;
    return true;
}

// Cuts a comment (";" or "#") and the line end off the line in place.
void cut_comment(char* line) {
    for (char* p = line; *p; ++p)
        if (*p == ';' || *p == '#' || *p == '\n' || *p == '\r') {
            *p = 0;
            return;
        }
}

bool nothing_after(ini_tokenizer& tk) {
    return !*ini_next_word(tk);
}

// One line of a section; a reason, or nullptr when the line was taken.
const char* take_line(reading& r, ini_tokenizer& tk, const char* key) {
    norm_tables& t = r.t;
    if (same_text_nocase(key, "source")) {
        if (r.sec != SEC_CLICK && r.sec != SEC_TONE) return "a source belongs to a table";
        copy_text(r.sec == SEC_CLICK ? t.click_source : t.tone_source, norm_source_bytes,
                  ini_rest_of_line(tk));
        return nullptr;
    }
    if (r.sec == SEC_CLICK) {
        if (!same_text_nocase(key, "row")) return "unknown key";
        click_norm_row row{};
        if (!take_number(tk, -20, 140, row.level_nhl) ||
            !take_number(tk, 0.5, 20, row.latency_ms) || !take_number(tk, 0.01, 5, row.sd_ms) ||
            !nothing_after(tk))
            return "a row is a level (-20 to 140 dB nHL), a latency (0.5 to 20 ms) and an SD "
                   "(0.01 to 5 ms)";
        if (t.click_rows == norm_rows_max) return "too many rows";
        if (t.click_rows > 0 && !(row.level_nhl > t.click[t.click_rows - 1].level_nhl))
            return "levels must rise from row to row";
        t.click[t.click_rows++] = row;
        return nullptr;
    }
    if (r.sec == SEC_TONE) {
        static const char* const keys[5] = {"a", "b", "c", "d", "band"};
        static const double low[5] = {0, 0, 1.0001, 0, 0.01};
        static const double high[5] = {20, 50, 100, 2, 5};
        double* const fields[5] = {&t.tone_a, &t.tone_b, &t.tone_c, &t.tone_d, &t.tone_band_ms};
        for (int k = 0; k < 5; ++k) {
            if (!same_text_nocase(key, keys[k])) continue;
            if (!take_number(tk, low[k], high[k], *fields[k]) || !nothing_after(tk))
                return "not a number in its range";
            r.have_tone[k] = 1;
            return nullptr;
        }
        return "unknown key";
    }
    if (r.sec == SEC_SEARCH) {
        if (same_text_nocase(key, "i_before_v") || same_text_nocase(key, "iii_before_v")) {
            const int i = same_text_nocase(key, "i_before_v");
            double* range = i ? t.i_before_v : t.iii_before_v;
            if (!take_number(tk, 0.1, 10, range[0]) || !take_number(tk, 0.1, 10, range[1]) ||
                !(range[0] < range[1]) || !nothing_after(tk))
                return "two rising numbers from 0.1 to 10 ms";
            r.have_search[i ? 0 : 1] = 1;
            return nullptr;
        }
        if (same_text_nocase(key, "trough_ms") || same_text_nocase(key, "agree_ms")) {
            const int trough = same_text_nocase(key, "trough_ms");
            if (!take_number(tk, 0.05, 5, trough ? t.trough_ms : t.agree_ms) || !nothing_after(tk))
                return "a number from 0.05 to 5 ms";
            r.have_search[trough ? 2 : 3] = 1;
            return nullptr;
        }
        return "unknown key";
    }
    return "a line before the first section";
}

// What a whole file must hold; a reason, or nullptr.
const char* missing_part(const reading& r) {
    if (r.t.click_rows == 0) return "no row of the click table";
    for (int k = 0; k < 5; ++k)
        if (!r.have_tone[k]) return "the tone-burst model lacks one of a, b, c, d, band";
    for (int k = 0; k < 4; ++k)
        if (!r.have_search[k])
            return "[search] lacks one of i_before_v, iii_before_v, trough_ms, agree_ms";
    return nullptr;
}

void say(char* message, std::size_t size, const char* format, int line, const char* reason) {
    if (message && size) std::snprintf(message, size, format, line, reason);
}

}  // namespace

norm_band click_norm(const norm_tables& t, double level_nhl) {
    const int n = t.click_rows;
    if (n <= 0 || !std::isfinite(level_nhl)) return {};
    if (level_nhl <= t.click[0].level_nhl) return band_of(t.click[0].latency_ms, t.click[0].sd_ms);
    for (int i = 1; i < n; ++i) {
        const click_norm_row& a = t.click[i - 1];
        const click_norm_row& b = t.click[i];
        if (level_nhl > b.level_nhl) continue;
        const double f = (level_nhl - a.level_nhl) / (b.level_nhl - a.level_nhl);
        return band_of(a.latency_ms + f * (b.latency_ms - a.latency_ms),
                       a.sd_ms + f * (b.sd_ms - a.sd_ms));
    }
    return band_of(t.click[n - 1].latency_ms, t.click[n - 1].sd_ms);
}

int click_norm_covers(const norm_tables& t, double level_nhl) {
    return t.click_rows > 0 && level_nhl >= t.click[0].level_nhl &&
                   level_nhl <= t.click[t.click_rows - 1].level_nhl
               ? 1
               : 0;
}

norm_band tone_norm(const norm_tables& t, double hz, double level_spl) {
    if (!(t.tone_c > 1) || !(hz > 0) || !std::isfinite(level_spl)) return {};
    const double tau = t.tone_a + t.tone_b * std::pow(t.tone_c, -level_spl / 100.0) *
                                      std::pow(hz / 1000.0, -t.tone_d);
    return {1, tau, t.tone_band_ms / 2, tau - t.tone_band_ms, tau + t.tone_band_ms};
}

int norms_read(std::FILE* file, norm_tables& t, char* message, std::size_t message_size) {
    reading r{};
    ini_tokenizer tk{};
    skip_byte_order_mark(file);
    int line = 0;
    while (ini_read_line(tk, file)) {
        ++line;
        cut_comment(tk.line);
        const char* key = ini_first_word(tk);
        if (!*key) continue;
        if (key[0] == '[') {
            char name[ini_word_size];
            copy_text(name, key);
            r.sec = same_text_nocase(name, "[click_v]")  ? SEC_CLICK
                    : same_text_nocase(name, "[tone_v]") ? SEC_TONE
                    : same_text_nocase(name, "[search]") ? SEC_SEARCH
                                                         : SEC_NONE;
            if (r.sec == SEC_NONE || !nothing_after(tk)) {
                say(message, message_size, "line %d: %s", line, "unknown section");
                return 1;
            }
            continue;
        }
        char name[ini_word_size];
        copy_text(name, key);
        if (const char* why = take_line(r, tk, name)) {
            say(message, message_size, "line %d: %s", line, why);
            return 1;
        }
    }
    if (const char* why = missing_part(r)) {
        say(message, message_size, "line %d: %s", line, why);
        return 1;
    }
    t = r.t;
    if (message && message_size) message[0] = 0;
    return 0;
}

int norms_read_file(const char* name, norm_tables& t, char* message, std::size_t message_size) {
    char path[260];
    copy_text(path, name ? name : "");
    find_on_path(path, sizeof path);
    file_refusal refusal = file_opened;
    std::FILE* f = text_open_regular(path, text_file_max_bytes, refusal);
    if (!f) {
        if (message)
            copy_text(message, message_size, std::string(path) + " " + file_refusal_text(refusal));
        return 2;
    }
    char why[200];
    const int r = norms_read(f, t, why, sizeof why);
    std::fclose(f);
    if (r && message) copy_text(message, message_size, std::string(path) + ": " + why);
    return r;
}

int norms_load(const char* name) {
    char message[320];
    const int r =
        norms_read_file(name ? name : norms_file_name, review_norms, message, sizeof message);
    if (r) std::fprintf(stderr, "The latency norms were not read: %s.\n", message);
    return r;
}

const norm_tables& review_norms_in_force() {
    if (!norms_tried) {
        norms_tried = 1;
        norms_load(nullptr);
    }
    return review_norms;
}

void review_norms_reset() {
    review_norms = norm_tables{};
    norms_tried = 0;
}
