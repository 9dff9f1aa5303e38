// The INI reader: every accept rule, section switching, the tokenizer limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ini_reader.h"
#include "app/message_routes.h"
#include "base/ini_tokenizer.h"
#include "base/text_field.h"
#include "base/version.h"
#include "scratch_dir.h"

namespace {

// Checks read_settings, and the tokenizer below it, by writing small settings files and looking at
// the global settings and printer records. A line is split into a key and a value, the key is
// looked up in the current section, and the value is either stored or refused, in which case the
// field keeps what it had and a notice is added. One table covers the stored values and a second
// the exact notices; later tests cover the notice box, the kinds of file that are read, the
// tokenizer alone, the shipped example and the key positions. Expected defaults hold only from the
// records' start state.
struct ini_case {
    const char* name;
    // A std::string rather than a literal pointer, because some rows build long lines at run time.
    std::string text;
    // Runs after the file has been read and looks only at the global records, so each row can
    // assert just the fields it is about.
    std::function<void()> check;
};

// Rows about refusals expect the defaults, such as 20 sweeps, 1024 points and a rate of 32000;
// changing a default means changing these rows too.
const ini_case ini_cases[] = {
    {"no_section_header_changes_nothing", "sweeps = 50\nrate 44100\nPort lpt1\n",
     [] {
         // Without a section header there is no key table to look in, so even correctly spelt keys
         // are passed over.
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
         // 3.99 gives 3: the fraction is dropped, not rounded.
         EXPECT_EQ(settings.Min_Sets, 3);
         EXPECT_EQ(settings.FFTdB, 41);
     }},
    {"out_of_range_values_leave_fields",
     "[ABR]\nsweeps 0\nsets -5\nNmp 32\nRun_mode 3\nrate 99\nlimit 0\nchk_atten -1\n"
     "PQM_Stop 7\nsize 0.5\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_EQ(settings.sets, 100);
         EXPECT_EQ(settings.Nmp, 5);
         EXPECT_EQ(settings.Run_mode, 0);
         EXPECT_EQ(settings.rate, 32000);
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.chk_atten, 31.5f);
         EXPECT_EQ(settings.PQM_Stop, 0);
         // 0.5 is below the minimum of 1 both as written and after truncation to 0.
         EXPECT_EQ(settings.size, 1024);
     }},
    {"levels_a_clinic_could_play",
     "[ABR]\nMAX_level 999\nNHL_level 100\nchk_atten 130\ncal_atten 121\nTone_Level 200\n"
     "Target -50\n[TONE]\nlevel 141\n",
     [] {
         EXPECT_FLOAT_EQ(settings.MAX_level, 70.0f);
         EXPECT_FLOAT_EQ(settings.NHL_level, 35.0f);
         EXPECT_FLOAT_EQ(settings.chk_atten, 31.5f);
         // 121 is one above the end of the range; the next row shows that 120 itself is taken.
         EXPECT_FLOAT_EQ(settings.cal_atten, 11.5f);
         // Two lines aim at this field, Tone_Level 200 in [ABR] and level 141 in [TONE], and both
         // have to be refused for 65 to remain.
         EXPECT_FLOAT_EQ(settings.Tone_Level, 65.0f);
         EXPECT_FLOAT_EQ(settings.Target, 68.0f);
     }},
    {"levels_at_the_ends_of_their_ranges",
     "[ABR]\nMAX_level 140\nNHL_level 0\nchk_atten 120\ncal_atten 0\nTarget 140\n[TONE]\n"
     "level 140\n",
     [] {
         EXPECT_FLOAT_EQ(settings.MAX_level, 140.0f);
         EXPECT_FLOAT_EQ(settings.NHL_level, 0.0f);
         EXPECT_FLOAT_EQ(settings.chk_atten, 120.0f);
         EXPECT_FLOAT_EQ(settings.cal_atten, 0.0f);
         EXPECT_FLOAT_EQ(settings.Target, 140.0f);
         EXPECT_FLOAT_EQ(settings.Tone_Level, 140.0f);
     }},
    {"stop_modes_on_both_inputs", "[ABR]\nPQM_Stop 3\nPQM_Stop 6\nPQM_Stop -1\n",
     [] { EXPECT_EQ(settings.PQM_Stop, 6); }},
    {"residual_noise_target_non_negative", "[ABR]\nRN_target 40\n[ABR]\nRN_target -1\n",
     [] { EXPECT_FLOAT_EQ(settings.RN_target, 40.0f); }},
    {"buffer_limits_refuse_size_and_sweeps", "[ABR]\nsize 8193\nsweeps 129\nchk_size 16384\n",
     [] {
         // 8193 and 129 are each one more than the largest value accepted in the next row.
         EXPECT_EQ(settings.size, 1024);
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_EQ(settings.chk_size, 1024);
     }},
    {"buffer_limits_accept_the_largest",
     "[ABR]\nsize 8192\nsweeps 128\nsets 32767\nchk_size 8192\n",
     [] {
         EXPECT_EQ(settings.size, max_test_points);
         EXPECT_EQ(settings.sweeps, 128);
         EXPECT_EQ(settings.sets, 32767);
         EXPECT_EQ(settings.chk_size, max_test_points);
     }},
    {"values_beyond_the_field_type_are_refused",
     "[ABR]\nsets 40000\nrate 1e300\nlimit 1e39\nTarget -1e39\n",
     [] {
         // 40000 is above the limit of 32767, which is also the largest value of a 16-bit signed
         // integer.
         EXPECT_EQ(settings.sets, 100);
         EXPECT_EQ(settings.rate, 32000);
         // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so it has to be
         // refused before it is narrowed.
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.Target, 68.0f);
     }},
    {"numbers_are_decimal_only", "[ABR]\nsweeps 0x10\nlimit inf\nVR1 nan\nsets 12abc\n",
     [] {
         EXPECT_EQ(settings.sweeps, 20);  // "0x10" reads as 0
         // inf and nan contain no leading digits, so they count as words here, unlike in strtod.
         EXPECT_FLOAT_EQ(settings.limit, 1500.0f);
         EXPECT_FLOAT_EQ(settings.VR1, 2.0f);
         // Digits at the front are enough: 12abc is taken as 12.
         EXPECT_EQ(settings.sets, 12);
     }},
    {"repr_given_in_percent", "[ABR]\nrepr1 75\nrepr2 95\n",
     [] {
         // The file gives percent and the record holds a fraction, so 75 is stored as 0.75.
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
         // The stored number is the position of the word in the key's list, not the value itself:
         // 100 is stored as 4 and, below, 5000 as 7.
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
         // 7 is not one of the listed words and is not taken as a position either, so the field
         // keeps 1.
         EXPECT_EQ(settings.EPA_HPF, 1);
         // Fsp2 begins with a listed word but does not match it as a whole.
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
         // The same key goes to a different field in each section. The second [TONE] header shows
         // that a section can be entered again and that size then leaves the [ABR] value alone.
         EXPECT_EQ(settings.tone.rate, 44100);
         EXPECT_EQ(settings.rate, 48000);
         EXPECT_EQ(settings.tone.size, 2048);
         EXPECT_EQ(settings.size, 1024);
     }},
    {"keys_only_in_their_section", "[SYSTEM]\nsweeps 50\n[TONE]\nsweeps 60\nduration 2\n",
     [] {
         // sweeps is a key of [ABR] only; under the other two headers it must not reach the field.
         EXPECT_EQ(settings.sweeps, 20);
         EXPECT_FLOAT_EQ(settings.tone.duration, 2.0f);
     }},
    {"tone_frequency_and_level_share_fields",
     "[ABR]\nTone_Freq 2000\nTone_Level -5\n[TONE]\nlevel -3\nfrequency 500\n",
     [] {
         // Both sections write this one field, so the later 500 replaces 2000.
         EXPECT_FLOAT_EQ(settings.Tone_Freq, 500.0f);
         EXPECT_FLOAT_EQ(settings.Tone_Level, -5.0f);  // [TONE] level must be > 0
     }},
    {"label_keeps_inner_spaces", "[PRINTER]\nLabel = Clinic  Room 3\r\n",
     [] { EXPECT_STREQ(printer.Label, "Clinic  Room 3"); }},
    {"label_cut_to_79", "[PRINTER]\nLabel " + std::string(100, 'x') + "\n",
     [] { EXPECT_EQ(std::strlen(printer.Label), 79u); }},
    {"printer_words", "[PRINTER]\nPort lpt1:\nType pcl\nOrient landscape\n",
     [] {
         // The colon is a separator, so it ends the word and does not become part of the port
         // name.
         EXPECT_STREQ(printer.Port, "lpt1");
         EXPECT_EQ(printer.Type, 1);
         EXPECT_EQ(printer.Orient, 0);
     }},
    {"printer_refusals", "[PRINTER]\nPort\nType Color\nOrient Upright\n",
     [] {
         // A key with nothing behind it does not empty the field.
         EXPECT_STREQ(printer.Port, "screen.ps");
         EXPECT_EQ(printer.Type, 2);
         EXPECT_EQ(printer.Orient, 1);
     }},
    {"string_values_are_single_words",
     "[ABR]\nstimulus c:\\stim\\click.stm\nRecord_File my file.swp\nList lists.lst trailing\n",
     [] {
         // The value ends at the first separator: the colon cuts the path down to its drive
         // letter, as the blank cuts my file.swp to my.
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
         // 0.5 is truncated to 0 before it is used as a flag; in the same way 2.5 becomes 2 below,
         // which selects -1.
         EXPECT_EQ(settings.Make_Template, 0);
         EXPECT_EQ(settings.DSP, -1);
     }},
    {"any_value_keys", "[ABR]\nF1 -100\nEPA_FLAG -2\ncheck_signal 1\ncal_type 0\n",
     [] {
         // Keys without a range take negative numbers as they are.
         EXPECT_FLOAT_EQ(settings.F1, -100.0f);
         EXPECT_EQ(settings.EPA_FLAG, -2);
         EXPECT_EQ(settings.check_signal, 1);
     }},
    {"comments_and_unknown_keys_ignored",
     "; comment\n[ABR]\n; sweeps 99\n# sets 3\nbogus 1\n\nsweeps 40\n",
     [] {
         // The commented line sets 99 and must have no effect, so only the last line counts.
         EXPECT_EQ(settings.sweeps, 40);
         EXPECT_EQ(settings.sets, 100);
     }},
    {"long_line_is_taken_as_several",
     // 399 characters of the first line end in "x"; the rest "sweeps 64" starts a new line.
     "[ABR]\n; " + std::string(397, 'x') + "sweeps 64\n", [] { EXPECT_EQ(settings.sweeps, 64); }},
    {"later_lines_win", "[ABR]\nRun_mode 2\nRun_mode 1\nRecord_File a.swp\n",
     [] {
         // Run_mode is given twice, and the second value replaces the first.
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
    testing::internal::CaptureStderr();
    read_settings("absent.ini");
    // An empty name is treated like a missing file.
    read_settings("");
    // A missing file is silent at this level, on stderr and in the notices; the message about a
    // file named with -i comes from the program's start-up.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(settings_notices().empty());
    EXPECT_EQ(settings.sweeps, 20);
    EXPECT_STREQ(printer.Label, owner_line);
}

// Every line that changes nothing is said: where it is, what it says, why it was refused and
// what the setting keeps.
struct notice_case {
    const char* name;
    std::string text;
    // The complete list in file order; empty when each line of the file is accepted or may be
    // ignored without a word.
    std::vector<std::string> notices;
};

const notice_case notice_cases[] = {
    {"values_refused_by_their_keys",
     "[ABR]\nrate = banana\nsweeps = -5\nWt_Av = MAYBE\n",
     {"case.ini:2: rate = banana: not a number, 32000 kept",
      "case.ini:3: sweeps = -5: out of range (1 to 128), 20 kept",
      "case.ini:4: Wt_Av = MAYBE: unknown value, VAR kept"}},
    {"a_sweep_longer_than_a_test_holds",
     "[ABR]\nsize = 16384\n",
     {"case.ini:2: size = 16384: out of range (1 to 8192), 1024 kept"}},
    {"levels_out_of_range",
     "[ABR]\nMAX_level = 999\nNHL_level 61\nchk_atten 130\n",
     {"case.ini:2: MAX_level = 999: out of range (40 to 140), 70 kept",
      "case.ini:3: NHL_level = 61: out of range (0 to 60), 35 kept",
      "case.ini:4: chk_atten = 130: out of range (0 to 120), 31.5 kept"}},
    {"the_value_kept_is_the_one_before",
     "[ABR]\nsweeps 30\nsweeps: 0\nrepr1 75\nrepr1 -1\nWt_Av SPRMS\nWt_Av SP\n",
     {"case.ini:3: sweeps = 0: out of range (1 to 128), 30 kept",
      "case.ini:5: repr1 = -1: out of range (above 0), 75 kept",
      "case.ini:7: Wt_Av = SP: unknown value, SPRMS kept"}},
    {"ranges_in_words",
     "[SYSTEM]\nMP_sensitivity 0\nRefresh 600\n[ABR]\nrate 99\nlimit 1e39\nsets 1e9\n",
     {"case.ini:2: MP_sensitivity = 0: out of range (above 0), 5 kept",
      "case.ini:3: Refresh = 600: out of range (at least 0 and below 600), 0 kept",
      "case.ini:5: rate = 99: out of range (at least 100), 32000 kept",
      "case.ini:6: limit = 1e39: out of range (above 0), 1500 kept",
      "case.ini:7: sets = 1e9: out of range (1 to 32767), 100 kept"}},
    {"words_letters_and_empty_values",
     "[ABR]\nPQM Fsp2\nReject_Mode XRAW\nAQM\nsweeps\n[SYSTEM]\nMP_channel C\n[PRINTER]\nPort\n",
     {"case.ini:2: PQM = Fsp2: unknown value, Fmp kept",
      "case.ini:3: Reject_Mode = XRAW: unknown value, R kept",
      "case.ini:4: AQM: no value, Fsp kept", "case.ini:5: sweeps: no value, 20 kept",
      "case.ini:7: MP_channel = C: unknown value, A kept",
      "case.ini:9: Port: no value, screen.ps kept"}},
    {"lines_that_set_nothing",
     "sweeps 50\n[ABR]\n; comment\n# comment\n\nbogus 1\n[OTHER]\nsweep\n[SYSTEM]\nGREG 5\n",
     {"case.ini:1: sweeps = 50: before the first section, ignored",
      "case.ini:6: bogus = 1: unknown key, ignored",
      "case.ini:7: [OTHER]: unknown section, ignored", "case.ini:8: sweep: unknown key, ignored",
      "case.ini:10: GREG = 5: not used, ignored"}},
    {"a_long_line_keeps_one_number",
     "[ABR]\n; " + std::string(397, 'x') + "sweeps 0\r\nrate x\r\n",
     {"case.ini:2: sweeps = 0: out of range (1 to 128), 20 kept",
      "case.ini:3: rate = x: not a number, 32000 kept"}},
    {"values_taken_say_nothing",
     "[ABR]\nsweeps 12.9\nsets 12abc\nWt_Av 4\nMake_Template no\nstimulus\n[PRINTER]\n"
     "Label\n[SYSTEM]\nDSP W\nEP_channel X\nRefresh 0\n",
     {}},
};

void PrintTo(const notice_case& c, std::ostream* os) {
    *os << c.name;
}

class ini_notices : public app_test, public ::testing::WithParamInterface<notice_case> {};

TEST_P(ini_notices, say_each_line_that_changed_nothing) {
    scratch_dir::write("case.ini", GetParam().text);
    read_settings("case.ini");
    // The whole list is compared, so a missing notice, an extra one or a changed order fails as
    // well.
    EXPECT_EQ(settings_notices(), GetParam().notices);
}

INSTANTIATE_TEST_SUITE_P(cases, ini_notices, ::testing::ValuesIn(notice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that do not start with a number are refused even where 0 would be in range, and the
// refresh interval takes 0, the documented "on request".
TEST_F(app_test, words_are_no_numbers_and_refresh_takes_zero) {
    scratch_dir::write("case.ini",
                       "[SYSTEM]\nEP_start 1.5\nEP_start none\nRefresh 5\nRefresh 0\n"
                       "[ABR]\nF1 100\nF1 off\ncheck_signal yes\n");
    read_settings("case.ini");
    // If none were read as 0, the earlier 1.5 would be lost, since 0 is in range for this key.
    EXPECT_FLOAT_EQ(settings.EP_start, 1.5f);
    EXPECT_FLOAT_EQ(settings.Refresh, 0.0f);
    EXPECT_FLOAT_EQ(settings.F1, 100.0f);
    EXPECT_EQ(settings.check_signal, 0);
    // The three are EP_start none, F1 off and check_signal yes; Refresh 0 is accepted and adds
    // nothing.
    EXPECT_EQ(settings_notices().size(), 3u);
}

// Each reading reports its own file only.
TEST_F(app_test, notices_start_afresh_with_each_file) {
    scratch_dir::write("bad.ini", "[ABR]\nsweeps -5\n");
    scratch_dir::write("good.ini", "[ABR]\nsweeps 5\n");
    read_settings("bad.ini");
    EXPECT_EQ(settings_notices().size(), 1u);
    // The faulty file is read first, so an empty list afterwards shows that the old notices were
    // dropped.
    read_settings("good.ini");
    EXPECT_TRUE(settings_notices().empty());
}

// The window's box holds at most ten notices and counts the rest.
TEST_F(app_test, the_notice_box_shows_ten_and_counts_the_rest) {
    struct box_case {
        int notices;
        // One heading, up to ten notices, a count line if there are more, and the closing prompt:
        // 3 notices make 5 lines, 10 make 12, and 11 or 40 make 13. Without notices there is no
        // box at all.
        std::size_t lines;
        // The line above the prompt: the last notice while all of them fit, otherwise the count of
        // those left out, 40 - 10 = 30.
        const char* before_last;
    } cases[] = {{0, 0, nullptr},
                 {3, 5, "case.ini:4: sweeps = -3: out of range (1 to 128), 20 kept"},
                 {10, 12, "case.ini:11: sweeps = -10: out of range (1 to 128), 20 kept"},
                 {11, 13, "and 1 more"},
                 {40, 13, "and 30 more"}};
    for (const box_case& c : cases) {
        SCOPED_TRACE(c.notices);
        std::string text = "[ABR]\n";
        for (int i = 1; i <= c.notices; ++i)
            text += "sweeps -" + std::to_string(i) + "\n";
        scratch_dir::write("case.ini", text);
        read_settings("case.ini");
        const std::vector<std::string> box = settings_notice_box();
        // Has to stop the test on a wrong size, because the lines below index into the box.
        ASSERT_EQ(box.size(), c.lines);
        // An empty box has no front, no back and no second line to compare.
        if (box.empty()) continue;
        EXPECT_EQ(box.front(), "Settings ignored:");
        EXPECT_EQ(box[1], settings_notices()[0]);
        EXPECT_EQ(box[box.size() - 2], c.before_last);
        EXPECT_EQ(box.back(), "Press any key or mouse to continue");
    }
}

TEST_F(app_test, a_byte_order_mark_does_not_hide_the_first_section) {
    // If the mark stayed in front of the bracket, the header would not be recognized and sweeps
    // would stand before the first section. The literal needs no split here, as a bracket is not a
    // hexadecimal digit.
    scratch_dir::write("marked.ini", "\xEF\xBB\xBF[ABR]\nsweeps 50\n");
    read_settings("marked.ini");
    EXPECT_EQ(settings.sweeps, 50);
}

TEST_F(app_test, only_a_regular_file_is_read_for_settings) {
    // A FIFO would hold the reader for ever and a device would feed it without end.
    ASSERT_EQ(mkfifo("pipe.ini", 0600), 0);
    // Returning at all is half of the test: a reader that opened the FIFO or read the endless
    // device would hang here and not fail an expectation.
    for (const char* name : {"pipe.ini", "/dev/zero", "/dev/null", "/tmp"}) {
        read_settings(name);
        EXPECT_EQ(settings.sweeps, 20) << name;
    }
}

TEST(ini_tokenizer, a_byte_order_mark_is_skipped_and_nothing_else) {
    // Each pair holds the file's bytes and what must still be readable afterwards. A mark that is
    // only begun, with one or two of its three bytes, has to be handed back in full.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBF[ABR]\n", "[ABR]\n"},
        {"[ABR]\n", "[ABR]\n"},
        {"\xEF\xBBx\n", "\xEF\xBBx\n"},
        {"\xEF", "\xEF"},
        {"\xEF\xBB\xBF", ""},
        {"", ""},
    };
    for (const auto& [text, rest] : cases) {
        // fmemopen takes a pointer to non-const memory, while the table entry is const.
        std::string copy = text;
        std::FILE* f = fmemopen(copy.data(), copy.size(), "r");
        ASSERT_NE(f, nullptr);
        skip_byte_order_mark(f);
        std::string read;
        // c is an int, so that a byte of 0xFF could not be mistaken for EOF.
        for (int c; (c = std::getc(f)) != EOF;)
            read += static_cast<char>(c);
        std::fclose(f);
        EXPECT_EQ(read, rest);
        // The expected length follows from the pair: 9 bytes with 6 left means 3 were skipped, and
        // equal lengths mean 0.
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
    // The rest starts after the separator and keeps inner separators and double blanks, but loses
    // the line end. Asking for it does not move the reading position, since the next word is still
    // value.
    EXPECT_EQ(std::string(ini_rest_of_line(t)), "value:two  " + long_word + " tail");
    EXPECT_STREQ(ini_next_word(t), "value");
    EXPECT_STREQ(ini_next_word(t), "two");
    // The 100-letter word is cut to 79, and its other 21 letters are dropped rather than returned
    // as a word of their own.
    EXPECT_EQ(std::strlen(ini_next_word(t)), 79u);
    EXPECT_STREQ(ini_next_word(t), "tail");
    // The end of the line gives an empty string, not a null pointer, so it can be compared
    // directly.
    EXPECT_STREQ(ini_next_word(t), "");
    // Asking for the first word starts again at the beginning of the line.
    EXPECT_STREQ(ini_first_word(t), "key");
    EXPECT_FALSE(ini_read_line(t, f));
    std::fclose(f);
}

TEST(ini_tokenizer, numbers) {
    // The longest decimal number at the front counts: 7e gives 7 because no exponent follows, and
    // 0x1A gives 0 because reading stops at the x. A word without a number also gives 0, so the
    // result alone does not tell abc from 0.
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
// full-scale level and the stop rule on its EEG with its look-corrected thresholds, redraws the
// running averages every second, and otherwise spells out every default.
TEST_F(app_test, shipped_example_selects_the_simulator_and_holds_the_defaults) {
    const char* data = std::getenv("EVOKA_TEST_DATA");
    // Stops here when the variable is unset, before a string is built from a null pointer.
    ASSERT_NE(data, nullptr);
    std::string example = std::string(data) + "/../evoka.ini";
    ASSERT_TRUE(std::filesystem::exists(example));
    // Taken before the file is read, then changed in the few fields where the example departs from
    // the defaults; all the others must come out of the reading as they were.
    settings_record before = settings;
    copy_text(before.DSP_code, "Simulated");
    before.EP_channel = 2;
    before.PQM_Stop = 4;  // Fmp at VR2 on the EEG input B, replaced look by look by the table
    copy_text(before.Stop_Table, "stop-tables/stop-1pct-Fmp-even.txt");
    before.MAX_level = 82.1f;
    before.Refresh = 1;       // a real-time test shows its averages as they grow
    before.Stage_Pairs = 17;  // the sequential test's stages of 680 sweeps

    // The files it names are looked for beside it.
    copy_text(before.ini_read, example);
    printer_record printer_before = printer;
    read_settings(example.c_str());
    // The comparison below cannot replace this check: a refused line that was meant to set a
    // default leaves the same bytes as an accepted one.
    EXPECT_EQ(settings_notices(), std::vector<std::string>{}) << "every shipped line is taken";
    // Compares the whole record, so a setting added to it later is covered without a new line
    // here. Bytes behind the end of a text count too, not just the visible characters.
    EXPECT_EQ(std::memcmp(&before, &settings, sizeof settings), 0);
    // The example's printer lines must spell out the defaults and change nothing.
    EXPECT_EQ(std::memcmp(&printer_before, &printer, sizeof printer), 0);
}

}  // namespace

namespace {

// Positions count from 1 within each section and 0 means not found, so inserting a key ahead of
// one of these shifts its number.
TEST(ini_keys, indices_follow_the_section_tables) {
    EXPECT_EQ(ini_key_index("[ABR]", "rate"), 1);
    // Header and key are both matched without regard to case.
    EXPECT_EQ(ini_key_index("[abr]", "epa_flag"), 52);
    EXPECT_EQ(ini_key_index("[ABR]", "Wt_Av"), 20);
    EXPECT_EQ(ini_key_index("[TONE]", "rate"), 1);
    EXPECT_EQ(ini_key_index("[TONE]", "ramp"), 6);
    EXPECT_EQ(ini_key_index("[SYSTEM]", "EP_start"), 14);
    EXPECT_EQ(ini_key_index("[PRINTER]", "Label"), 4);
    // The key exists in [ABR] but is looked up only under the header given.
    EXPECT_EQ(ini_key_index("[SYSTEM]", "sweeps"), 0);
    // The beginning of a key is not enough for a match.
    EXPECT_EQ(ini_key_index("[ABR]", "rat"), 0);
    EXPECT_EQ(ini_key_index("[OTHER]", "rate"), 0);
}

}  // namespace
