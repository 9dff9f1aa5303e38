// A BIN file held whole for the series screens.
#include "review/bin_series.h"

#include <string>

#include "base/text_field.h"

const float* series_sum(const bin_series& s, int i, int which) {
    const std::size_t n = static_cast<std::size_t>(s.header.size);
    return s.sums.data() + (static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(which)) * n;
}

int bin_series_read(const char* name, bin_series& s, char* message, std::size_t message_size) {
    s.records.clear();
    s.sums.clear();
    s.header = bin_header{};
    copy_text(s.name, name ? name : "");
    bin_reader f{};
    int refusal = bin_open_read(f, s.name);
    if (refusal == BIN_OK) {
        const std::size_t n = static_cast<std::size_t>(f.header.size);
        s.header = f.header;
        s.records.resize(static_cast<std::size_t>(f.held));
        s.sums.resize(4 * n * static_cast<std::size_t>(f.held));
        for (int i = 0; i < f.held; ++i)
            if (bin_read_record(f, i, s.records[static_cast<std::size_t>(i)],
                                s.sums.data() + 4 * n * static_cast<std::size_t>(i)) != 0) {
                refusal = BIN_BAD_LAYOUT;
                break;
            }
        bin_close_read(f);
    }
    if (refusal != BIN_OK) {
        s.records.clear();
        s.sums.clear();
        s.header = bin_header{};
        if (message)
            copy_text(message, message_size, std::string(s.name) + " " + bin_refusal_text(refusal));
        return refusal;
    }
    if (message && message_size) message[0] = 0;
    return BIN_OK;
}
