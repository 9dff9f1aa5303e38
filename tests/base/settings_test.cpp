// The settings' key table: its records agree with their fields, cover both records, and the reset
// walks them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/settings.h"

namespace {

std::string name_of(const setting_key& k, std::size_t place) {
    return k.key ? k.key : "dialog field " + std::to_string(place);
}

bool is_text(setting_kind kind) {
    return kind == setting_kind::word || kind == setting_kind::nonempty_word;
}

template <class T>
bool range_fits(const setting_range& r) {
    return r.lo >= std::numeric_limits<T>::lowest() && r.hi <= std::numeric_limits<T>::max();
}

TEST(settings_keys, every_record_agrees_with_its_field_and_holds_its_default) {
    const auto keys = setting_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const setting_key& k = keys[i];
        SCOPED_TRACE(name_of(k, i));
        EXPECT_EQ(k.section == ini_section::none, k.key == nullptr);
        EXPECT_EQ(k.kind == setting_kind::rule, k.rule != nullptr);
        EXPECT_TRUE(!k.rest_of_line || is_text(k.kind));
        const auto& f = k.field;
        switch (k.kind) {
            case setting_kind::ignored:
                EXPECT_TRUE(std::holds_alternative<std::monostate>(f));
                break;
            case setting_kind::integer:
                // The range alone keeps a value within the field's type.
                if (std::holds_alternative<int16_t*>(f)) {
                    EXPECT_TRUE(range_fits<int16_t>(k.range));
                } else {
                    EXPECT_TRUE(std::holds_alternative<int*>(f) && range_fits<int>(k.range));
                }
                break;
            case setting_kind::real:
            case setting_kind::percent:
                EXPECT_TRUE(std::holds_alternative<float*>(f) && range_fits<float>(k.range));
                break;
            case setting_kind::flag: EXPECT_TRUE(std::holds_alternative<int*>(f)); break;
            case setting_kind::word:
            case setting_kind::nonempty_word: {
                ASSERT_TRUE(std::holds_alternative<text_ref>(f));
                ASSERT_NE(k.default_text, nullptr);
                EXPECT_LT(std::strlen(k.default_text), std::get<text_ref>(f).size);
                break;
            }
            case setting_kind::list:
            case setting_kind::letter:
                EXPECT_TRUE(std::holds_alternative<int*>(f));
                ASSERT_FALSE(k.names.empty());
                EXPECT_GE(k.range.lo, 0.0);
                EXPECT_LE(static_cast<double>(k.names.size()) - 1.0, k.range.hi);
                break;
            case setting_kind::rule:
                EXPECT_TRUE(std::holds_alternative<int*>(f) || std::holds_alternative<float*>(f));
                break;
        }
        if (k.kind == setting_kind::letter) {  // the first letter selects one entry only
            for (std::size_t a = 0; a < k.names.size(); ++a)
                for (std::size_t b = a + 1; b < k.names.size(); ++b)
                    for (const char* c = k.names[a]; *c; ++c)
                        EXPECT_EQ(std::strchr(k.names[b], *c), nullptr) << *c;
        }
        if (k.kind != setting_kind::ignored && !is_text(k.kind)) {
            EXPECT_TRUE(setting_in_range(k.range, k.default_number)) << k.default_number;
        }
    }
}

// Where a field lies in its record, in bytes.
struct field_bytes {
    std::ptrdiff_t offset;
    std::size_t size;
    std::size_t align;
};

template <class R, class T>
field_bytes bytes_in(const R& record, const T* field, std::size_t size) {
    const char* base = static_cast<const char*>(static_cast<const void*>(&record));
    const char* at = static_cast<const char*>(static_cast<const void*>(field));
    return {at - base, size, alignof(T)};
}

template <class R>
std::vector<field_bytes> fields_in(const R& record) {
    std::vector<field_bytes> out;
    for (const setting_key& k : setting_keys()) {
        field_bytes b{-1, 0, 1};
        if (auto* i = std::get_if<int*>(&k.field)) b = bytes_in(record, *i, sizeof(int));
        if (auto* h = std::get_if<int16_t*>(&k.field)) b = bytes_in(record, *h, sizeof(int16_t));
        if (auto* f = std::get_if<float*>(&k.field)) b = bytes_in(record, *f, sizeof(float));
        if (auto* t = std::get_if<text_ref>(&k.field)) b = bytes_in(record, t->text, t->size);
        if (b.offset >= 0 && b.offset < static_cast<std::ptrdiff_t>(sizeof(R))) out.push_back(b);
    }
    return out;
}

// Every byte of the record is one record's field, or padding the compiler had to put before the
// next field: a field added to the record without a key record shows as a gap.
template <class R>
void expect_covered(const R& record, std::vector<field_bytes> fields) {
    std::sort(fields.begin(), fields.end(),
              [](const field_bytes& a, const field_bytes& b) { return a.offset < b.offset; });
    auto align_up = [](std::size_t at, std::size_t a) { return (at + a - 1) / a * a; };
    std::size_t end = 0;
    const field_bytes* last = nullptr;
    for (const field_bytes& f : fields) {
        if (last && f.offset == last->offset && f.size == last->size) continue;  // shared
        auto at = static_cast<std::size_t>(f.offset);
        EXPECT_EQ(at, align_up(end, f.align)) << "gap or overlap before byte " << at;
        end = at + f.size;
        last = &f;
    }
    EXPECT_EQ(sizeof record, align_up(end, alignof(R))) << "gap after byte " << end;
}

TEST(settings_keys, every_field_of_both_records_has_a_key_record) {
    std::vector<field_bytes> in_settings = fields_in(settings);
    in_settings.push_back(bytes_in(settings, &settings.work, sizeof settings.work));  // derived
    expect_covered(settings, in_settings);
    expect_covered(printer, fields_in(printer));
    // And no record points anywhere else.
    const auto keys = setting_keys();
    auto without_field = std::count_if(keys.begin(), keys.end(), [](const setting_key& k) {
        return std::holds_alternative<std::monostate>(k.field);
    });
    EXPECT_EQ(fields_in(settings).size() + fields_in(printer).size() + without_field, keys.size());
}

TEST(settings_keys, reset_restores_every_field_after_any_change) {
    std::memset(&settings, 0x5a, sizeof settings);
    std::memset(&printer, 0xa5, sizeof printer);
    settings_reset();
    const auto keys = setting_keys();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const setting_key& k = keys[i];
        SCOPED_TRACE(name_of(k, i));
        double d = k.default_number;
        if (auto* p = std::get_if<int*>(&k.field)) {
            EXPECT_EQ(**p, static_cast<int>(d));
        } else if (auto* h = std::get_if<int16_t*>(&k.field)) {
            EXPECT_EQ(**h, static_cast<int16_t>(d));
        } else if (auto* f = std::get_if<float*>(&k.field)) {
            EXPECT_EQ(**f, static_cast<float>(d));
        } else if (auto* t = std::get_if<text_ref>(&k.field)) {
            EXPECT_STREQ(t->text, k.default_text);
        }
    }
    const working_copies& w = settings.work;
    EXPECT_EQ(w.size, settings.size);
    EXPECT_EQ(w.sweeps, settings.sweeps);
    EXPECT_EQ(w.sets, settings.sets);
    EXPECT_EQ(w.rate, settings.rate);
    EXPECT_EQ(w.Wt_Av, settings.Wt_Av);
    EXPECT_EQ(w.AQM, settings.AQM);
    EXPECT_EQ(w.PQM, settings.PQM);
}

}  // namespace
