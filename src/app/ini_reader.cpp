// The INI reader: section headers, key indices and the file walk; the keys themselves and their
// accept rules are the settings' key table.
#include "app/ini_reader.h"

#include <cstdio>
#include <cstring>

#include "base/ini_tokenizer.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "platform/default_files.h"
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

// [SECTION] Notices

namespace {

std::vector<std::string> notices;

void add_notice(const char* file, int line, const char* key, const char* value,
                const char* reason) {
    std::string text = std::string(file) + ":" + std::to_string(line) + ": " + key;
    if (value[0]) text += std::string(" = ") + value;
    notices.push_back(text + ": " + reason);
}

// The settings file: the current directory and the shipped files' folders, then the program's
// directory and PATH.
bool find_settings_file(char* name, std::size_t capacity) {
    return find_default_file(name, capacity) || find_on_path(name, capacity);
}

}  // namespace

const std::vector<std::string>& settings_notices() {
    return notices;
}

void settings_notices_reset() {
    notices.clear();
}

bool settings_file_found(char* name, std::size_t capacity) {
    const std::string asked = name;
    if (find_settings_file(name, capacity)) return true;
    std::fprintf(stderr, "The settings file %s was not found.\n", asked.c_str());
    return false;
}

// [SECTION] The file walk

void read_settings(const char* file_name) {
    notices.clear();
    char name[128];
    copy_text(name, file_name ? file_name : "");
    settings.ini_read[0] = 0;
    if (!find_settings_file(name, sizeof name)) return;
    copy_text(settings.ini_read, name);  // the folder where the files it names are looked for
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
    int line = 1;  // a line longer than the buffer arrives in pieces that share its number
    while (ini_read_line(t, file)) {
        const int at = line;
        const std::size_t length = std::strlen(t.line);
        if (length > 0 && t.line[length - 1] == '\n') ++line;
        char word[ini_word_size];
        copy_text(word, ini_first_word(t));
        if (!word[0] || word[0] == ';' || word[0] == '#') continue;  // blank, or a comment
        const section* header = nullptr;
        for (const section& sec : sections)
            if (same_text_nocase(sec.header, word)) header = &sec;
        if (header) {
            current = header;
            continue;
        }
        if (word[0] == '[') {
            add_notice(name, at, word, "", "unknown section, ignored");
            continue;
        }
        const setting_key* key =
            current ? key_at(current->id, key_index(current->id, word)) : nullptr;
        if (!key) {
            add_notice(name, at, word, ini_next_word(t),
                       current ? "unknown key, ignored" : "before the first section, ignored");
            continue;
        }
        const char* text = key->rest_of_line ? ini_rest_of_line(t) : ini_next_word(t);
        const setting_outcome outcome = setting_take(*key, ini_number(text), text);
        if (outcome == setting_outcome::taken) continue;
        char reason[160];
        setting_refusal_text(*key, outcome, reason, sizeof reason);
        add_notice(name, at, word, text, reason);
    }
    std::fclose(file);
}
