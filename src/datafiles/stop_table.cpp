// The stop-threshold table's text form.
#include "datafiles/stop_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "base/text_field.h"

namespace {

// The words of a line, split at blanks (at most four).
struct words {
    // Views into the line being split, valid only while the parsed bytes are.
    std::string_view w[4];
    int n;
};
// Alternately skips blanks and takes a run of other characters. A carriage return counts as a
// blank, so lines ending in CR LF parse like plain ones. Four words are enough: the longest valid
// line has three, so a fourth already makes the line match no key.
words split(std::string_view line) {
    words out{};
    std::size_t i = 0;
    while (i < line.size() && out.n < 4) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        const std::size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Blanks at the end of the line leave an empty run here, which must not count as a word.
        if (i > from) out.w[out.n++] = line.substr(from, i - from);
    }
    return out;
}

// strtod needs terminated text, which a view does not give, hence the copy. The whole word must be
// consumed, so "2.5x" fails, and "inf", "nan" and overflowing numbers fail the finite test. out
// may have been changed even when the result is false.
bool number_of(std::string_view text, double& out) {
    if (text.empty() || text.size() > 40) return false;
    char buffer[48];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    char* end = nullptr;
    out = std::strtod(buffer, &end);
    return end == buffer + text.size() && std::isfinite(out);
}

// Reads through a double, so "1e3" is accepted as 1000 while "2.5" is refused. The range is
// checked before the cast, because converting a double that does not fit the integer type is
// undefined.
bool integer_of(std::string_view text, long long low, long long high, long long& out) {
    double v = 0;
    if (!number_of(text, v) || v != std::floor(v) || v < low || v > high) return false;
    out = static_cast<long long>(v);
    return true;
}

}  // namespace

int stop_table_parse(const char* bytes, std::size_t n, stop_table& out, char* error,
                     std::size_t error_size) {
    out = stop_table{};
    // 0 is already a valid spending (SPEND_EVEN), so -1 marks a line not yet seen; the checks
    // after the loop rely on it.
    out.measure = -1;
    out.spending = -1;
    // Every refusal goes through here, so a caller gets a cleared table and not a half-read one.
    // The result 1 is passed straight on by the return statements.
    auto fail = [&](int line, const char* what) {
        if (error_size > 0) std::snprintf(error, error_size, "line %d: %s", line, what);
        out = stop_table{};
        return 1;
    };
    if (error_size > 0) error[0] = 0;
    const std::string_view all(bytes ? bytes : "", bytes ? n : 0);
    std::size_t at = 0;
    int line_number = 0, looks_read = 0, next_look = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        // A last line without a newline ends with the text; at then lies past the end and stops
        // the loop.
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        at = end + 1;
        ++line_number;
        const words w = split(line);
        // The first word is never empty when there is one, so its first character may be read. A
        // '#' starts a comment only at the head of a line; after a key it is a word like any
        // other.
        if (w.n == 0 || w.w[0][0] == '#') continue;
        const std::string_view key = w.w[0];
        long long i = 0;
        double v = 0;
        if (key == "measure" && w.n == 2) {
            if (w.w[1] == "Fsp") {
                out.measure = QM_FSP;
            } else if (w.w[1] == "Fmp") {
                out.measure = QM_FMP;
            } else {
                return fail(line_number, "measure is not Fsp or Fmp");
            }
        } else if (key == "spending" && w.n == 2) {
            if (w.w[1] == "even") {
                out.spending = SPEND_EVEN;
            } else if (w.w[1] == "late") {
                out.spending = SPEND_LATE;
            } else if (w.w[1] == "end") {
                out.spending = SPEND_END;
            } else {
                return fail(line_number, "spending is not even, late or end");
            }
        } else if (key == "alpha" && w.n == 2) {
            if (!number_of(w.w[1], v) || !(v > 0 && v < 1))
                return fail(line_number, "alpha is not between 0 and 1");
            out.alpha = v;
        } else if (key == "min_sets" && w.n == 2) {
            if (!integer_of(w.w[1], 1, 32767, i)) return fail(line_number, "bad min_sets");
            out.min_sets = static_cast<int>(i);
        } else if (key == "sets" && w.n == 2) {
            if (!integer_of(w.w[1], 1, 32767, i)) return fail(line_number, "bad sets");
            out.sets = static_cast<int>(i);
        } else if (key == "sweeps" && w.n == 2) {
            if (!integer_of(w.w[1], 1, 32767, i)) return fail(line_number, "bad sweeps");
            out.sweeps = static_cast<int>(i);
        } else if (key == "window" && w.n == 3) {
            double a = 0, b = 0;
            if (!number_of(w.w[1], a) || !number_of(w.w[2], b) || !(a < b))
                return fail(line_number, "bad window");
            out.window[0] = a;
            out.window[1] = b;
        } else if (key == "filter" && w.n == 3) {
            double a = 0, b = 0;
            // An edge of 0 is valid, and the two edges are not compared with each other as the
            // window's are.
            if (!number_of(w.w[1], a) || !number_of(w.w[2], b) || a < 0 || b < 0)
                return fail(line_number, "bad filter");
            out.filter[0] = a;
            out.filter[1] = b;
        } else if (key == "weighting" && w.n == 2) {
            // Leaves room for the terminating zero: at most 7 characters fit the 8 bytes.
            if (w.w[1].size() >= sizeof out.weighting) return fail(line_number, "bad weighting");
            copy_text(out.weighting, w.w[1]);
        } else if (key == "null_tests" && w.n == 2) {
            if (!integer_of(w.w[1], 1, 100000000, i)) return fail(line_number, "bad null_tests");
            out.null_tests = static_cast<int>(i);
        } else if (key == "seed" && w.n == 2) {
            // 2^53 is the limit because the number passes through a double, which holds every
            // integer up to there exactly.
            if (!integer_of(w.w[1], 0, (1LL << 53), i)) return fail(line_number, "bad seed");
            out.seed = static_cast<uint64_t>(i);
        } else if (key == "look" && w.n == 3) {
            if (out.min_sets < 1 || out.sets < out.min_sets)
                return fail(line_number, "look before min_sets and sets");
            if (out.sets - out.min_sets + 1 > stop_table_max_looks)
                return fail(line_number, "too many looks");
            if (looks_read == 0) next_look = out.min_sets;
            if (!integer_of(w.w[1], 1, 32767, i) || i != next_look)
                return fail(line_number, "look out of order");
            // The lower limit keeps the threshold above 0 after narrowing to float; 0 is what
            // stop_table_threshold returns for a look outside the table.
            if (!number_of(w.w[2], v) || !(v >= 1e-6) || v > 1e6)
                return fail(line_number, "threshold is not a positive number");
            out.threshold[looks_read++] = static_cast<float>(v);
            ++next_look;
        } else {
            return fail(line_number, "unknown line");
        }
    }
    // These five have no usable default. Sweeps, window, filter, weighting, null_tests and seed
    // may be absent and then stay zero. The line reported is the last one read.
    if (out.measure < 0 || out.spending < 0 || !(out.alpha > 0) || out.min_sets < 1 ||
        out.sets < out.min_sets)
        return fail(line_number, "measure, spending, alpha, min_sets or sets missing");
    if (out.spending == SPEND_END && out.min_sets != out.sets)
        return fail(line_number, "an end table has one look");
    // Both ends count as looks: min_sets 4 and sets 10 need 7 thresholds.
    if (looks_read != out.sets - out.min_sets + 1)
        return fail(line_number, "not every look has a threshold");
    out.looks = looks_read;
    return 0;
}

// Builds the whole text in a string first, so the returned length is the full one even when out is
// too small. A caller can pass out_size 0 to learn the length, then call again with one byte more
// than that for the terminating zero.
std::size_t stop_table_format(const stop_table& t, char* out, std::size_t out_size) {
    std::string s;
    char line[160];
    // snprintf returns the length it wanted, not what it stored, so the count is limited to the
    // buffer; a negative result is an error and adds nothing.
    auto add = [&](int n) {
        if (n > 0)
            s.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
    };
    add(std::snprintf(line, sizeof line,
                      "# Look-corrected stop thresholds, chosen on simulated tests without a "
                      "response.\n"));
    // 17 significant digits bring a double back exactly when read again; the float thresholds
    // below need only 9.
    add(std::snprintf(line, sizeof line, "measure %s\nspending %s\nalpha %.17g\n",
                      t.measure == QM_FMP ? "Fmp" : "Fsp", stop_spending_name(t.spending),
                      t.alpha));
    add(std::snprintf(line, sizeof line, "min_sets %d\nsets %d\n", t.min_sets, t.sets));
    // What the table does not know (a hand-made one) is left out rather than written invalid.
    if (t.sweeps > 0) add(std::snprintf(line, sizeof line, "sweeps %d\n", t.sweeps));
    // A window left at 0 0 would be refused by the parser, which wants the first edge below the
    // second. The filter needs no such test, since it may be 0 0.
    if (t.window[0] < t.window[1])
        add(std::snprintf(line, sizeof line, "window %.17g %.17g\n", t.window[0], t.window[1]));
    add(std::snprintf(line, sizeof line, "filter %.17g %.17g\n", t.filter[0], t.filter[1]));
    if (t.weighting[0]) add(std::snprintf(line, sizeof line, "weighting %s\n", t.weighting));
    if (t.null_tests > 0) add(std::snprintf(line, sizeof line, "null_tests %d\n", t.null_tests));
    add(std::snprintf(line, sizeof line, "seed %llu\n", static_cast<unsigned long long>(t.seed)));
    for (int k = 0; k < t.looks && k < stop_table_max_looks; ++k)
        add(std::snprintf(line, sizeof line, "look %d %.9g\n", t.min_sets + k,
                          static_cast<double>(t.threshold[k])));
    if (out_size > 0) {
        const std::size_t n = std::min(s.size(), out_size - 1);
        std::memcpy(out, s.data(), n);
        out[n] = 0;
    }
    return s.size();
}

// With min_sets 4 and 7 looks, look 4 uses entry 0 and look 10 entry 6, while 3 and 11 give 0. A
// caller must take 0 as "no threshold here", not as one that any measure reaches.
float stop_table_threshold(const stop_table& t, int c) {
    const int k = c - t.min_sets;
    return k >= 0 && k < t.looks && k < stop_table_max_looks ? t.threshold[k] : 0.0f;
}

// The words match those the parser accepts; a value outside the enum reads as "even".
const char* stop_spending_name(int spending) {
    return spending == SPEND_END ? "end" : spending == SPEND_LATE ? "late" : "even";
}
