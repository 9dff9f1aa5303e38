// The INI reader: every accept rule, section switching, the tokenizer limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ini_reader.h"
#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "base/version.h"
#include "scratch_dir.h"

namespace {

struct ini_case {
    const char* name;
    std::string text;
    std::function<void()> check;
};

const ini_case ini_cases[] = {
    {"no_section_header_changes_nothing", "sweeps = 50\nrate 44100\nPort lpt1\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_EQ(settings.rate, 32000);
         EXPECT_STREQ(printer.Port, "screen.ps");
     }},
    {"separators_equals_colon_blanks", "[ABR]\nsweeps=50\nsets: 7\nsize\t512\n",
     [] {
         EXPECT_EQ(settings.sweeps, 50);
         EXPECT_EQ(settings.sets, 7);
         EXPECT_EQ(settings.size, 512);
     }},
    {"keys_and_headers_case_insensitive", "[abr]\nSWEEPS 30\n  tIME1 = 2.5\n",
     [] {
         EXPECT_EQ(settings.sweeps, 30);
         EXPECT_FLOAT_EQ(settings.Time1, 2.5f);
     }},
    {"integers_truncate_toward_zero", "[ABR]\nsweeps 12.9\nMin_Sets 3.99\nFFTdB 41.5\n",
     [] {
         EXPECT_EQ(settings.sweeps, 12);
         EXPECT_EQ(settings.Min_Sets, 3);
         EXPECT_EQ(settings.FFTdB, 41);
     }},
    {"out_of_range_values_leave_fields",
     "[ABR]\nsweeps 0\nsets -5\nNmp 32\nRun_mode 3\nrate 99\nlimit 0\nchk_atten -1\n"
     "PQM_Stop 3\nsize 0.5\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_EQ(settings.sets, 100);
         EXPECT_EQ(settings.Nmp, 5);
         EXPECT_EQ(settings.Run_mode, 0);
         EXPECT_EQ(settings.rate, 32000);
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.chk_atten, 31.5f);
         EXPECT_EQ(settings.PQM_Stop, 0);
         EXPECT_EQ(settings.size, 1024);
     }},
    {"residual_noise_target_non_negative", "[ABR]\nRN_target 40\n[ABR]\nRN_target -1\n",
     [] { EXPECT_FLOAT_EQ(settings.RN_target, 40.0f); }},
    {"buffer_limits_refuse_size_and_sweeps", "[ABR]\nsize 16385\nsweeps 129\n",
     [] {
         EXPECT_EQ(settings.size, 1024);
         EXPECT_EQ(settings.sweeps, 20);
     }},
    {"buffer_limits_accept_the_largest", "[ABR]\nsize 16384\nsweeps 128\nsets 32767\n",
     [] {
         EXPECT_EQ(settings.size, 16384);
         EXPECT_EQ(settings.sweeps, 128);
         EXPECT_EQ(settings.sets, 32767);
     }},
    {"values_beyond_the_field_type_are_refused",
     "[ABR]\nsets 40000\nrate 1e300\nlimit 1e39\nTarget -1e39\n",
     [] {
         EXPECT_EQ(settings.sets, 100);
         EXPECT_EQ(settings.rate, 32000);
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.Target, 68.0f);
     }},
    {"numbers_are_decimal_only", "[ABR]\nsweeps 0x10\nlimit inf\nVR1 nan\nsets 12abc\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);  // "0x10" reads as 0
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.VR1, 2.0f);
         EXPECT_EQ(settings.sets, 12);
     }},
    {"repr_given_in_percent", "[ABR]\nrepr1 75\nrepr2 95\n",
     [] {
         EXPECT_FLOAT_EQ(settings.repr1, 0.75f);
         EXPECT_FLOAT_EQ(settings.repr2, 0.95f);
     }},
    {"weighting_spvar", "[ABR]\nWt_Av SPVAR\n", [] { EXPECT_EQ(settings.Wt_Av, 3); }},
    {"weighting_sprms", "[ABR]\nWt_Av SPRMS\n", [] { EXPECT_EQ(settings.Wt_Av, 4); }},
    {"weighting_var", "[ABR]\nWt_Av NO\nWt_Av VAR\n", [] { EXPECT_EQ(settings.Wt_Av, 2); }},
    {"weighting_rms_and_digits", "[ABR]\nWt_Av 4\nWt_Av RMS\n",
     [] { EXPECT_EQ(settings.Wt_Av, 1); }},
    {"weighting_no_match_unchanged", "[ABR]\nWt_Av XYZ\nWt_Av SP\n",
     [] { EXPECT_EQ(settings.Wt_Av, 2); }},
    {"reject_mode_letters", "[ABR]\nReject_Mode MEAN\n",
     [] { EXPECT_EQ(settings.Reject_Mode, 1); }},
    {"reject_mode_other_letter_unchanged", "[ABR]\nReject_Mode XRAW\n",
     [] { EXPECT_EQ(settings.Reject_Mode, 2); }},
    {"list_keys_take_index_of_match",
     "[ABR]\nEPA_HPF 100\nEPA_LPF 5000\nEPA_AGN 30\nEPA_NTF in\nEPA_ACC dc\nPQM snr\nAQM Repr\n",
     [] {
         EXPECT_EQ(settings.EPA_HPF, 4);
         EXPECT_EQ(settings.EPA_LPF, 7);
         EXPECT_EQ(settings.EPA_AGN, 0);
         EXPECT_EQ(settings.EPA_NTF, 0);
         EXPECT_EQ(settings.EPA_ACC, 1);
         EXPECT_EQ(settings.PQM, 3);
         EXPECT_EQ(settings.AQM, 2);
     }},
    {"list_key_without_match_unchanged", "[ABR]\nEPA_HPF 7\nPQM Fsp2\n",
     [] {
         EXPECT_EQ(settings.EPA_HPF, 1);
         EXPECT_EQ(settings.PQM, 4);
     }},
    {"dsp_sign_p", "[SYSTEM]\nDSP P\n", [] { EXPECT_EQ(settings.DSP, -1); }},
    {"dsp_sign_number_2", "[SYSTEM]\nDSP 2\n", [] { EXPECT_EQ(settings.DSP, -1); }},
    {"dsp_sign_number_1", "[SYSTEM]\nDSP P\nDSP 1\n", [] { EXPECT_EQ(settings.DSP, 1); }},
    {"dsp_sign_letter_w", "[SYSTEM]\nDSP 2\nDSP WAVE\n", [] { EXPECT_EQ(settings.DSP, 1); }},
    {"ep_channel_b", "[SYSTEM]\nEP_channel B\n", [] { EXPECT_EQ(settings.EP_channel, 2); }},
    {"ep_channel_x_is_both", "[SYSTEM]\nEP_channel B\nEP_channel X\n",
     [] { EXPECT_EQ(settings.EP_channel, 3); }},
    {"ep_channel_a", "[SYSTEM]\nEP_channel A\n", [] { EXPECT_EQ(settings.EP_channel, 1); }},
    {"mp_channel_any_case", "[SYSTEM]\nMP_channel b\n", [] { EXPECT_EQ(settings.MP_channel, 1); }},
    {"mp_channel_other_letter_unchanged", "[SYSTEM]\nMP_channel B\nMP_channel C\n",
     [] { EXPECT_EQ(settings.MP_channel, 1); }},
    {"refresh_bounds", "[SYSTEM]\nRefresh 600\n", [] { EXPECT_FLOAT_EQ(settings.Refresh, 0.0f); }},
    {"system_values",
     "[SYSTEM]\nAD_sensitivity 8000\nMP_sensitivity 0\nDSP_code Simulated\nGREG 5\nEP_start 1.5\n"
     "Refresh 2\n",
     [] {
         EXPECT_FLOAT_EQ(settings.AD_sensitivity, 8000.0f);
         EXPECT_FLOAT_EQ(settings.MP_sensitivity, 5.0f);
         EXPECT_STREQ(settings.DSP_code, "Simulated");
         EXPECT_FLOAT_EQ(settings.EP_start, 1.5f);
         EXPECT_FLOAT_EQ(settings.Refresh, 2.0f);
     }},
    {"rate_by_section", "[TONE]\nrate 44100\n[ABR]\nrate 48000\n[TONE]\nsize 2048\n",
     [] {
         EXPECT_EQ(settings.tone.rate, 44100);
         EXPECT_EQ(settings.rate, 48000);
         EXPECT_EQ(settings.tone.size, 2048);
         EXPECT_EQ(settings.size, 1024);
     }},
    {"keys_only_in_their_section", "[SYSTEM]\nsweeps 50\n[TONE]\nsweeps 60\nduration 2\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_FLOAT_EQ(settings.tone.duration, 2.0f);
     }},
    {"tone_frequency_and_level_share_fields",
     "[ABR]\nTone_Freq 2000\nTone_Level -5\n[TONE]\nlevel -3\nfrequency 500\n",
     [] {
         EXPECT_FLOAT_EQ(settings.Tone_Freq, 500.0f);
         EXPECT_FLOAT_EQ(settings.Tone_Level, -5.0f);  // [TONE] level must be > 0
     }},
    {"label_keeps_inner_spaces", "[PRINTER]\nLabel = Clinic  Room 3\r\n",
     [] { EXPECT_STREQ(printer.Label, "Clinic  Room 3"); }},
    {"label_cut_to_79", "[PRINTER]\nLabel " + std::string(100, 'x') + "\n",
     [] { EXPECT_EQ(std::strlen(printer.Label), 79u); }},
    {"printer_words", "[PRINTER]\nPort lpt1:\nType pcl\nOrient landscape\n",
     [] {
         EXPECT_STREQ(printer.Port, "lpt1");
         EXPECT_EQ(printer.Type, 1);
         EXPECT_EQ(printer.Orient, 0);
     }},
    {"printer_refusals", "[PRINTER]\nPort\nType Color\nOrient Upright\n",
     [] {
         EXPECT_STREQ(printer.Port, "screen.ps");
         EXPECT_EQ(printer.Type, 2);
         EXPECT_EQ(printer.Orient, 1);
     }},
    {"string_values_are_single_words",
     "[ABR]\nstimulus c:\\stim\\click.stm\nRecord_File my file.swp\nList lists.lst trailing\n",
     [] {
         EXPECT_STREQ(settings.stimulus, "c");
         EXPECT_STREQ(settings.Record_File, "my");
         EXPECT_STREQ(settings.List, "lists.lst");
     }},
    {"string_values_are_cut_to_their_fields", "[ABR]\nstimulus " + std::string(70, 's') + "\n",
     [] { EXPECT_EQ(std::strlen(settings.stimulus), 41u); }},
    {"letter_keys", "[ABR]\nFilter Zero\npolarity Reversed\nMake_Template 0\n",
     [] {
         EXPECT_EQ(settings.Filter, 1);
         EXPECT_EQ(settings.polarity, 1);
         EXPECT_EQ(settings.Make_Template, 0);
     }},
    {"flag_and_sign_take_truncated_numbers", "[ABR]\nMake_Template 0.5\n[SYSTEM]\nDSP 2.5\n",
     [] {
         EXPECT_EQ(settings.Make_Template, 0);
         EXPECT_EQ(settings.DSP, -1);
     }},
    {"any_value_keys", "[ABR]\nF1 -100\nEPA_FLAG -2\ncheck_signal 1\ncal_type 0\n",
     [] {
         EXPECT_FLOAT_EQ(settings.F1, -100.0f);
         EXPECT_EQ(settings.EPA_FLAG, -2);
         EXPECT_EQ(settings.check_signal, 1);
     }},
    {"comments_and_unknown_keys_ignored",
     "; comment\n[ABR]\n; sweeps 99\n# sets 3\nbogus 1\n\nsweeps 40\n",
     [] {
         EXPECT_EQ(settings.sweeps, 40);
         EXPECT_EQ(settings.sets, 100);
     }},
    {"long_line_is_taken_as_several",
     // 399 characters of the first line end in "x"; the rest "sweeps 64" starts a new line.
     "[ABR]\n; " + std::string(397, 'x') + "sweeps 64\n", [] { EXPECT_EQ(settings.sweeps, 64); }},
    {"later_lines_win", "[ABR]\nRun_mode 2\nRun_mode 1\nRecord_File a.swp\n",
     [] {
         EXPECT_EQ(settings.Run_mode, 1);
         EXPECT_STREQ(settings.Record_File, "a.swp");
     }},
};

void PrintTo(const ini_case& c, std::ostream* os) {
    *os << c.name;
}

class ini_reader : public app_test, public ::testing::WithParamInterface<ini_case> {};

TEST_P(ini_reader, applies_the_accept_rules) {
    scratch_dir::write("case.ini", GetParam().text);
    read_settings("case.ini");
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(cases, ini_reader, ::testing::ValuesIn(ini_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(app_test, missing_file_keeps_defaults) {
    read_settings("absent.ini");
    read_settings("");
    EXPECT_EQ(settings.sweeps, 20);
    EXPECT_STREQ(printer.Label, owner_line);
}

TEST_F(app_test, a_byte_order_mark_does_not_hide_the_first_section) {
    scratch_dir::write("marked.ini", "\xEF\xBB\xBF[ABR]\nsweeps 50\n");
    read_settings("marked.ini");
    EXPECT_EQ(settings.sweeps, 50);
}

TEST_F(app_test, only_a_regular_file_is_read_for_settings) {
    // A FIFO would hold the reader for ever and a device would feed it without end.
    ASSERT_EQ(mkfifo("pipe.ini", 0600), 0);
    for (const char* name : {"pipe.ini", "/dev/zero", "/dev/null", "/tmp"}) {
        read_settings(name);
        EXPECT_EQ(settings.sweeps, 20) << name;
    }
}

TEST(ini_tokenizer, a_byte_order_mark_is_skipped_and_nothing_else) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF[ABR]\n", "[ABR]\n"},
        {"[ABR]\n", "[ABR]\n"},
        {"\xEF\xBBx\n", "\xEF\xBBx\n"},
        {"\xEF", "\xEF"},
        {"\xEF\xBB\xBF", ""},
        {"", ""},
    };
    for (const auto& [text, rest] : cases) {
        std::string copy = text;
        std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
        ASSERT_NE(f, nullptr);
        skip_byte_order_mark(f);
        std::string read;
        for (int c; (c = std::getc(f)) != EOF;)
            read += static_cast<char>(c);
        std::fclose(f);
        EXPECT_EQ(read, rest);
        EXPECT_EQ(byte_order_mark_length(text.data(), text.size()),
                  text.size() - rest.size() == 3 ? 3 : 0);
    }
}

TEST(ini_tokenizer, words_rest_and_limits) {
    ini_tokenizer t{};
    std::string long_word(100, 'w');
    std::string text = "  key = value:two  " + long_word + " tail\r\n";
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    ASSERT_TRUE(ini_read_line(t, f));
    EXPECT_STREQ(ini_first_word(t), "key");
    EXPECT_EQ(std::string(ini_rest_of_line(t)), "value:two  " + long_word + " tail");
    EXPECT_STREQ(ini_next_word(t), "value");
    EXPECT_STREQ(ini_next_word(t), "two");
    EXPECT_EQ(std::strlen(ini_next_word(t)), 79u);
    EXPECT_STREQ(ini_next_word(t), "tail");
    EXPECT_STREQ(ini_next_word(t), "");
    EXPECT_STREQ(ini_first_word(t), "key");
    EXPECT_FALSE(ini_read_line(t, f));
    std::fclose(f);
}

TEST(ini_tokenizer, numbers) {
    const std::pair<const char*, double> cases[] = {
        {"12", 12},    {"-3.5", -3.5}, {"+.5", 0.5}, {"5.", 5},  {"1e3", 1000},
        {"2E-1", 0.2}, {"7e", 7},      {"abc", 0},   {"", 0},    {".", 0},
        {"-", 0},      {"0x1A", 0},    {"inf", 0},   {"nan", 0}, {"75%", 75},
    };
    for (const auto& [word, value] : cases)
        EXPECT_DOUBLE_EQ(ini_number(word), value) << word;
}

}  // namespace

namespace {

// The example file shipped with the program selects the simulated subject's card, montage and
// full-scale level and otherwise spells out every default.
TEST_F(app_test, shipped_example_selects_the_simulator_and_holds_the_defaults) {
    const char* data = std::getenv("EVOKA_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::string example = std::string(data) + "/../evoka.ini";
    ASSERT_TRUE(std::filesystem::exists(example));
    settings_record before = settings;
    copy_text(before.DSP_code, "Simulated");
    before.EP_channel = 2;
    before.MAX_level = 82.1f;
    printer_record printer_before = printer;
    read_settings(example.c_str());
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    EXPECT_EQ(std::memcmp(&printer_before, &printer, sizeof printer), 0);
}

}  // namespace

namespace {

TEST(ini_keys, indices_follow_the_section_tables) {
    EXPECT_EQ(ini_key_index("[ABR]", "rate"), 1);
    EXPECT_EQ(ini_key_index("[abr]", "epa_flag"), 52);
    EXPECT_EQ(ini_key_index("[ABR]", "Wt_Av"), 20);
    EXPECT_EQ(ini_key_index("[TONE]", "rate"), 1);
    EXPECT_EQ(ini_key_index("[TONE]", "ramp"), 6);
    EXPECT_EQ(ini_key_index("[SYSTEM]", "EP_start"), 14);
    EXPECT_EQ(ini_key_index("[PRINTER]", "Label"), 4);
    EXPECT_EQ(ini_key_index("[SYSTEM]", "sweeps"), 0);
    EXPECT_EQ(ini_key_index("[ABR]", "rat"), 0);
    EXPECT_EQ(ini_key_index("[OTHER]", "rate"), 0);
}

}  // namespace
