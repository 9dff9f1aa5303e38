// The INI reader: section headers, key indices and the file walk; the keys themselves and their
// accept rules are the settings' key table.
#include "app/ini_reader.h"

#include <cstdio>

#include "base/ini_tokenizer.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/file_io.h"
#include "platform/find_on_path.h"

namespace {

struct section {
    const char* header;
    ini_section id;
};

const section sections[] = {
    {"[SYSTEM]", ini_section::system},
    {"[PRINTER]", ini_section::printer},
    {"[ABR]", ini_section::abr},
    {"[TONE]", ini_section::tone},
};

// A key's index is its 1-based place among its section's records in the key table.
int key_index(ini_section id, const char* word) {
    int index = 0;
    for (const setting_key& k : setting_keys()) {
        if (k.section != id) continue;
        ++index;
        if (same_text_nocase(k.key, word)) return index;
    }
    return 0;
}

const setting_key* key_at(ini_section id, int index) {
    if (index < 1) return nullptr;
    for (const setting_key& k : setting_keys())
        if (k.section == id && --index == 0) return &k;
    return nullptr;
}

}  // namespace

int ini_key_index(const char* header, const char* key) {
    for (const section& sec : sections)
        if (same_text_nocase(sec.header, header)) return key_index(sec.id, key);
    return 0;
}

// [SECTION] The file walk

void read_settings(const char* file_name) {
    char name[128];
    copy_text(name, file_name ? file_name : "");
    if (!find_on_path(name, sizeof name)) return;
    file_refusal refusal;
    std::FILE* file = text_open_regular(name, text_file_max_bytes, refusal);
    if (!file) {
        if (refusal != file_cannot_open)
            std::fprintf(stderr, "%s %s: its settings were not read\n", name,
                         file_refusal_text(refusal));
        return;
    }
    skip_byte_order_mark(file);

    static ini_tokenizer t;  // one line buffer for the whole program
    const section* current = nullptr;
    while (ini_read_line(t, file)) {
        const char* first = ini_first_word(t);
        const section* header = nullptr;
        for (const section& sec : sections)
            if (same_text_nocase(sec.header, first)) header = &sec;
        if (header) {
            current = header;
            continue;
        }
        if (!current) continue;  // nothing counts before the first section header
        const setting_key* key = key_at(current->id, key_index(current->id, first));
        if (!key) continue;
        const char* text = key->rest_of_line ? ini_rest_of_line(t) : ini_next_word(t);
        setting_take(*key, ini_number(text), text);
    }
    std::fclose(file);
}
