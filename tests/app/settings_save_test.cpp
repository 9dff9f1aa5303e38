// The settings written as INI text read back to the same record, key by key.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ini_reader.h"
#include "base/settings.h"
#include "base/settings_ini.h"
#include "base/text_field.h"
#include "scratch_dir.h"

namespace {

bool fits(const setting_key& k, double v) {
    return setting_in_range(k.range, static_cast<float>(v));
}

// A value other than the key's default that the key accepts.
void set_other_value(const setting_key& k) {
    const double d = k.default_number;
    const std::string key = k.key;
    const auto first_fitting = [&](std::initializer_list<double> candidates) {
        for (double v : candidates)
            if (fits(k, v)) return v;
        return static_cast<double>(NAN);
    };
    const auto next_name = [&] { return std::fmod(d + 1, static_cast<double>(k.names.size())); };
    switch (k.kind) {
        case setting_kind::integer: setting_store(k.field, first_fitting({d + 1, d - 1})); break;
        case setting_kind::real:
            setting_store(k.field, first_fitting({d * 1.37 + 0.113, d - 0.37}));
            break;
        case setting_kind::percent: setting_store(k.field, d * 0.5 + 0.0011); break;
        case setting_kind::flag: setting_store(k.field, 1 - d); break;
        case setting_kind::list:
        case setting_kind::letter: setting_store(k.field, next_name()); break;
        case setting_kind::word:
        case setting_kind::nonempty_word: {
            const text_ref& t = std::get<text_ref>(k.field);
            copy_text(t.text, t.size, k.rest_of_line ? "Clinic A, room 2" : "v_" + key);
            break;
        }
        case setting_kind::rule:
            if (!k.names.empty())
                setting_store(k.field, next_name());
            else if (key == "DSP")
                setting_store(k.field, -1);
            else if (key == "EP_channel")
                setting_store(k.field, 1);
            else
                setting_store(k.field, first_fitting({d + 2.5, d - 2.5}));
            break;
        case setting_kind::ignored: break;
    }
}

struct held {
    const setting_key* key;
    double number;
    std::string text;
};

std::vector<held> snapshot() {
    std::vector<held> out;
    for (const setting_key& k : setting_keys()) {
        if (k.section == ini_section::none || k.kind == setting_kind::ignored) continue;
        const text_ref* t = std::get_if<text_ref>(&k.field);
        out.push_back({&k, t ? 0 : setting_number(k.field), t ? t->text : ""});
    }
    return out;
}

void expect_held(const std::vector<held>& want) {
    for (const held& h : want) {
        if (std::holds_alternative<text_ref>(h.key->field))
            EXPECT_EQ(std::get<text_ref>(h.key->field).text, h.text) << h.key->key;
        else
            EXPECT_EQ(setting_number(h.key->field), h.number) << h.key->key;
    }
}

class settings_save : public app_test {};

TEST_F(settings_save, EveryKeyReadsBackAsWritten) {
    scratch_dir dir;
    for (const setting_key& k : setting_keys())
        if (k.section != ini_section::none) set_other_value(k);
    const std::vector<held> want = snapshot();
    for (const held& h : want) {  // each key really holds something other than its default
        if (std::holds_alternative<text_ref>(h.key->field))
            EXPECT_STRNE(h.text.c_str(), h.key->default_text) << h.key->key;
        else
            EXPECT_NE(h.number, h.key->default_number) << h.key->key;
    }
    std::string text, why;
    ASSERT_TRUE(settings_ini_text(text, why)) << why;
    dir.write("saved.ini", text);
    settings_reset();
    read_settings("saved.ini");
    EXPECT_TRUE(settings_notices().empty()) << settings_notices().front();
    expect_held(want);
}

TEST_F(settings_save, TheDefaultsReadBackAndAValueWithoutAnIniWordIsACommentWhenItIsTheDefault) {
    scratch_dir dir;
    const std::vector<held> want = snapshot();
    std::string text, why;
    ASSERT_TRUE(settings_ini_text(text, why)) << why;
    EXPECT_NE(text.find("; Type: the default, which has no INI name\n"), std::string::npos);
    dir.write("saved.ini", text);
    printer.Type = PRINT_PCL;
    read_settings("saved.ini");
    EXPECT_TRUE(settings_notices().empty()) << settings_notices().front();
    EXPECT_EQ(printer.Type, PRINT_PCL);  // left alone: the file names no type
    printer.Type = PRINT_COLOR_POSTSCRIPT;
    expect_held(want);
}

TEST_F(settings_save, TextsTheReaderCannotTakeBackAreRefusedByKey) {
    struct refusal {
        char* field;
        std::size_t size;
        const char* value;
        const char* why;
    };
    const std::string long_port(90, 'p');
    const refusal cases[] = {
        {settings.Record_File, sizeof settings.Record_File, "my record.swp",
         "Record_File \"my record.swp\" holds a space"},
        {settings.stimulus, sizeof settings.stimulus, "a=b", "stimulus \"a=b\" holds a space"},
        {printer.Port, sizeof printer.Port, long_port.c_str(), "is longer than 79"},
        {printer.Label, sizeof printer.Label, "=label", "Label \"=label\" begins with a separator"},
    };
    for (const refusal& c : cases) {
        settings_reset();
        copy_text(c.field, c.size, c.value);
        std::string text, why;
        EXPECT_FALSE(settings_ini_text(text, why)) << c.value;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

}  // namespace
