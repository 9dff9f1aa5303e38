// The settings written back as INI text, key by key from the one key table.
#include "base/settings_ini.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/ini_tokenizer.h"
#include "base/settings.h"

namespace {

struct section_header {
    ini_section id;
    const char* header;
};

constexpr section_header headers[] = {
    {ini_section::system, "[SYSTEM]"},
    {ini_section::printer, "[PRINTER]"},
    {ini_section::abr, "[ABR]"},
    {ini_section::tone, "[TONE]"},
};

// The characters the INI tokenizer ends a word at.
constexpr const char* separators = "\t\n\r =:";

bool is_field(const setting_key& k, const int& field) {
    int* const* i = std::get_if<int*>(&k.field);
    return i && *i == &field;
}

std::string number_text(double v, const char* format) {
    char out[64];
    std::snprintf(out, sizeof out, format, v);
    return out;
}

// Why a text value cannot be read back whole, or nullptr.
const char* text_problem(const setting_key& k, const char* text) {
    if (k.rest_of_line) {
        if (std::strpbrk(text, "\n\r")) return "holds a line break";
        if (text[0] && std::strchr(separators, text[0])) return "begins with a separator";
        if (std::strlen(text) + std::strlen(k.key) + 3 >= ini_line_size) return "is too long";
        return nullptr;
    }
    if (std::strpbrk(text, separators)) return "holds a space, tab, \"=\" or \":\"";
    if (std::strlen(text) >= ini_word_size) return "is longer than 79 characters";
    if (k.kind == setting_kind::nonempty_word && !text[0]) return "is empty";
    return nullptr;
}

// The value word of a key, or false when the reader has no word for the field's value.
bool value_word(const setting_key& k, std::string& word) {
    const double v = setting_number(k.field);
    const auto named = [&](double index, bool first_letter) {
        if (index < 0 || index >= static_cast<double>(k.names.size())) return false;
        const char* name = k.names[static_cast<std::size_t>(index)];
        word = first_letter ? std::string(name, 1) : std::string(name);
        return true;
    };
    switch (k.kind) {
        case setting_kind::ignored: return false;
        case setting_kind::integer:
        case setting_kind::flag: word = number_text(v, "%.0f"); return true;
        case setting_kind::real: word = number_text(v, "%.9g"); return true;
        case setting_kind::percent: word = number_text(v * 100.0, "%.17g"); return true;
        case setting_kind::word:
        case setting_kind::nonempty_word: word = std::get<text_ref>(k.field).text; return true;
        case setting_kind::list: return named(v, false);
        case setting_kind::letter: return named(v, true);
        case setting_kind::rule:
            if (!k.names.empty()) return named(v, false);
            // The two rules that read letters: the input's sign and the EP channels.
            if (is_field(k, settings.DSP)) {
                word.assign(1, v < 0 ? '2' : '1');
                return true;
            }
            if (is_field(k, settings.EP_channel)) {
                const int bits = static_cast<int>(v);
                word.clear();
                if (bits & 1) word += 'A';
                if (bits & 2) word += 'B';
                return !word.empty();
            }
            word = number_text(v, "%.9g");
            return true;
    }
    return false;
}

bool holds_default(const setting_key& k) {
    return setting_number(k.field) == k.default_number;
}

}  // namespace

bool settings_ini_text(std::string& text, std::string& why) {
    text.clear();
    why.clear();
    for (const section_header& h : headers) {
        text += h.header;
        text += "\n";
        for (const setting_key& k : setting_keys()) {
            if (k.section != h.id || k.kind == setting_kind::ignored) continue;
            std::string word;
            if (!value_word(k, word)) {
                if (!holds_default(k)) {
                    why = std::string(k.key) + ": its value has no INI name";
                    return false;
                }
                text += std::string("; ") + k.key + ": the default, which has no INI name\n";
                continue;
            }
            if (std::holds_alternative<text_ref>(k.field)) {
                if (const char* problem = text_problem(k, word.c_str())) {
                    why = std::string(k.key) + " \"" + word + "\" " + problem;
                    return false;
                }
            }
            text += std::string(k.key) + " = " + word + "\n";
        }
        text += "\n";
    }
    return true;
}
