// The card database: the built-in table, the configuration-file loader and the card type of a
// device.
#include "tolk/card_db.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "platform/default_files.h"
#include "platform/file_io.h"
#include "platform/path.h"

namespace {

// [SECTION] Built-in table

// Channel 1 full-scale values only; io_card_type fills the other channels.
constexpr std::array<card_info, card_max_types> builtin_table = {{
    {"Default", 16, 0, 2, 2, 2, 0, {2.66}, {2.56}},
    {"M-Audio Delta", 24, 8, 4, 2, 2, 0, {1.826}, {1.767}},
    {"CardDeluxe Analog", 24, 8, 4, 2, 2, 0, {10.2}, {4.875}},
    {"Indigo io", 24, 8, 4, 2, 2, 0, {2.357}, {2.19}},
    {"Gina24", 24, 8, 4, 2, 8, 0, {10.37}, {10.25}},
    {"Gina3G", 24, 8, 4, 2, 6, 0, {-8.183}, {7.849}},  // the negative value is the card's own
    {"Layla3G", 24, 8, 4, 8, 8, 0, {4.292}, {7.995}},
    {"LynxTWO-B", 24, 8, 4, 2, 6, 0, {11.06}, {11.009}},
    {"MOTU UltraLite mk3", 24, 8, 4, 6, 8, 0, {10.0}, {10.0}},
    {"Analog 1 (1) ASIO", 24, 8, 4, 2, 2, 0, {12.734}, {4.454}},
    {"Babyface", 24, 8, 4, 2, 2, 0, {12.734}, {4.454}},
}};

constexpr int builtin_count() {
    int n = 0;
    while (n < card_max_types && builtin_table[n].Name[0])
        ++n;
    return n;
}

// [SECTION] Configuration text

constexpr int piece_chars = 79;  // longer lines are read in pieces of this many characters

bool is_blank(unsigned char c) {
    return c <= 32;
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text from the given 0-based position, or "" when the line is shorter.
const char* text_from(const char* line, std::size_t length, std::size_t position) {
    return length > position ? line + position : "";
}

// Hexadecimal digits after leading white space; any other character is skipped.
uint32_t parse_hex(const char* p) {
    while (is_space(*p))
        ++p;
    uint32_t value = 0;
    for (; *p; ++p) {
        char c = *p;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit >= 0) value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Up to eight millivolt integers; channels after the last one repeat it.
void parse_millivolts(const char* p, double* volts) {
    int last = 0;
    for (int c = 0; c < 8; ++c) {
        while (is_space(*p))
            ++p;
        if (*p) {
            last = leading_int(p);
            while (*p && !is_space(*p))
                ++p;
        }
        volts[c] = last * 0.001;
    }
}

// The state of one reading: the open section and its record.
struct card_reader {
    int index = -1;  // section index, -1 when no section is open
    card_info record{};
};

// One line (or piece of a long line) of the file.
void read_line(card_reader& r, char* line) {
    std::size_t n = std::strlen(line);
    while (n > 0 && is_blank(static_cast<unsigned char>(line[n - 1]))) {
        line[--n] = 0;
    }

    static constexpr const char* int_keys[] = {"bits", "left", "nbps", "ncad", "ncda"};
    int* int_fields[] = {&r.record.bits, &r.record.left, &r.record.nbps, &r.record.ncad,
                         &r.record.ncda};

    if (starts_with_nocase(line, "[CardType")) {
        r.index = leading_int(line + 9);
        r.record = card_info{};
        return;
    }
    if (starts_with_nocase(line, "Name")) {
        copy_text(r.record.Name, text_from(line, n, 5));
        return;
    }
    for (int i = 0; i < 5; ++i) {
        if (starts_with_nocase(line, int_keys[i])) {
            *int_fields[i] = leading_int(text_from(line, n, 5));
            return;
        }
    }
    if (starts_with_nocase(line, "gdsr")) {
        r.record.gdsr = parse_hex(text_from(line, n, 5));
        return;
    }
    if (starts_with_nocase(line, "ad_mv_fs")) {
        parse_millivolts(text_from(line, n, 9), r.record.ad_mv_fs);
        return;
    }
    if (starts_with_nocase(line, "da_mv_fs")) {
        parse_millivolts(text_from(line, n, 9), r.record.da_mv_fs);
        return;
    }
    // Anything else closes the section; only a closed section with a table index is stored.
    if (r.index >= 0 && r.index < card_max_types) card_table[r.index] = r.record;
    r.index = -1;
}

// Splits the text into lines and reads each. A line longer than piece_chars is read in pieces of
// that many characters; the newline ending a line is not part of it. next() gives the next
// character or EOF; back(c) puts c back.
template <class Next, class Back>
void read_pieces(Next next, Back back) {
    card_reader r;
    char piece[piece_chars + 1];
    for (;;) {
        std::size_t n = 0;
        int c = EOF;
        while (n < piece_chars && (c = next()) != EOF && c != '\n') {
            piece[n++] = static_cast<char>(c);
        }
        if (n == 0 && c == EOF) return;
        if (n == piece_chars) {
            // A full piece: the newline right after it still belongs to this line.
            int after = next();
            if (after != EOF && after != '\n') back(after);
        }
        piece[n] = 0;
        read_line(r, piece);
        if (c == EOF) return;
    }
}

}  // namespace

// [SECTION] Table

// The table holds the built-in cards from the start of the process (constant initialisation).
std::array<card_info, card_max_types> card_table = builtin_table;
int card_count = builtin_count();

void card_reset() {
    card_table = builtin_table;
    card_count = builtin_count();
}

void card_fill_channels() {
    int n = 0;
    for (; n < card_max_types && card_table[n].Name[0]; ++n) {
        card_info& c = card_table[n];
        for (int ch = 1; ch < std::min(c.ncad, 8); ++ch) {
            if (c.ad_mv_fs[0] != 0 && c.ad_mv_fs[ch] == 0) c.ad_mv_fs[ch] = c.ad_mv_fs[0];
        }
        for (int ch = 1; ch < std::min(c.ncda, 8); ++ch) {
            if (c.da_mv_fs[0] != 0 && c.da_mv_fs[ch] == 0) c.da_mv_fs[ch] = c.da_mv_fs[0];
        }
    }
    card_count = n;
}

int card_match(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < card_max_types && card_table[i].Name[0]; ++i) {
        if (starts_with_nocase(name, card_table[i].Name)) return i;
    }
    return 0;
}

// [SECTION] Loading

void card_load_text(const char* data, std::size_t size) {
    std::size_t at = static_cast<std::size_t>(byte_order_mark_length(data, size));
    read_pieces([&] { return at < size ? static_cast<unsigned char>(data[at++]) : EOF; },
                [&](int) { --at; });
}

int card_load_file(const char* path) {
    if (!path || !path[0]) return 1;
    if (std::strlen(path) > card_path_max) {
        std::fprintf(stderr, "The card file path is longer than %d characters: %s\n",
                     static_cast<int>(card_path_max), path);
        return 2;
    }
    file_refusal refusal;
    std::FILE* f = text_open_regular(path, text_file_max_bytes, refusal);
    if (!f) {
        if (refusal == file_cannot_open) return 1;
        std::fprintf(stderr, "The card file %s %s.\n", path, file_refusal_text(refusal));
        return 2;
    }
    skip_byte_order_mark(f);
    read_pieces([f] { return std::getc(f); }, [f](int c) { std::ungetc(c, f); });
    std::fclose(f);
    return 0;
}

void card_load() {
    if (const char* named = environment_value("TOLK.CFG")) {
        card_load_file(named);
        return;
    }
    std::string user;
    if (const char* config = environment_value("XDG_CONFIG_HOME"); config && config[0]) {
        user = std::string(config) + "/tolk/tolk.cfg";
    } else if (const char* home = environment_value("HOME"); home && home[0]) {
        user = std::string(home) + "/.config/tolk/tolk.cfg";
    }
    const char* places[] = {user.c_str(), "/etc/tolk/tolk.cfg",
                            "C:/Program Files/KORVA/TOLK/tolk.cfg"};
    for (const char* place : places) {
        if (card_load_file(place) == 0) return;
    }
    // Then the card list shipped with the program, where its settings file is looked for.
    char shipped[card_path_max + 1] = "tolk.cfg";
    if (find_default_file(shipped, sizeof shipped)) card_load_file(shipped);
}
