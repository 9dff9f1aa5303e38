// Every key of the settings' key table is found by the INI reader at its own place.
#include <gtest/gtest.h>

#include <string>

#include "app/ini_reader.h"
#include "base/settings.h"

namespace {

const char* header_of(ini_section s) {
    switch (s) {
        case ini_section::system: return "[SYSTEM]";
        case ini_section::printer: return "[PRINTER]";
        case ini_section::abr: return "[ABR]";
        case ini_section::tone: return "[TONE]";
        case ini_section::none: break;
    }
    return "";
}

// A key spelt twice in one section would be found at the first place only.
TEST(ini_keys, every_key_resolves_to_its_own_record) {
    int place[5] = {};
    for (const setting_key& k : setting_keys()) {
        if (k.section == ini_section::none) continue;
        int expected = ++place[static_cast<int>(k.section)];
        EXPECT_EQ(ini_key_index(header_of(k.section), k.key), expected) << k.key;
    }
    EXPECT_EQ(place[static_cast<int>(ini_section::abr)], 57);
}

}  // namespace
