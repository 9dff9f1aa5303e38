// The Edit and Edit BIN screens on the headless screen: marks placed with the keys, the latency
// lines, the save question on leaving (never for a result that was not saved), the write-back
// into ABR and BIN files read back by the inspection report, a failed write-back that leaves the
// file as it was, and the list-item chooser's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/abr_run.h"
#include "acquisition/run_result.h"
#include "app/scratch_dir.h"
#include "app/start_up.h"
#include "base/settings.h"
#include "base/text_field.h"
#include "datafiles/abr_result.h"
#include "datafiles/bin_sample.h"
#include "datafiles/file_report.h"
#include "file_size_limit.h"
#include "reset_all.h"
#include "review/loaded_result.h"
#include "review/result_trace.h"
#include "review/review_screens.h"
#include "review/review_text.h"
#include "review/screen_suggestion.h"
#include "review/series_view.h"
#include "series_fixture.h"
#include "ui/display_layout.h"
#include "ui/events.h"
#include "ui/menu_fixture.h"
#include "ui/view.h"

namespace {

std::deque<int> replies;
std::vector<std::string> asked;
int answer(int n, const char* const* lines) {
    asked.emplace_back(n > 0 ? lines[0] : "");
    if (replies.empty()) return 0;
    const int r = replies.front();
    replies.pop_front();
    return r;
}

std::string bytes_of(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the inspection tool shows of a file.
std::string shown(const char* name, int bin) {
    std::FILE* out = std::tmpfile();
    bin ? report_bin_show(name, out) : report_show(name, out);
    std::rewind(out);
    std::string text;
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(out);
    // Without white space: the arrays read as "[1,2,3]".
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

constexpr int scan_right = 0x4D, scan_down = 0x50;
constexpr const char* save_question = "Do you want to save changes to the file?";

class review_screens : public menu_screen {
  protected:
    std::unique_ptr<scratch_dir> dir;
    void SetUp() override {
        menu_screen::SetUp();
        dir = std::make_unique<scratch_dir>();
        ASSERT_EQ(program_start({.screen = true}), start_status::ready);
        replies.clear();
        asked.clear();
        test_set_question(answer);
    }
    void TearDown() override {
        menu_screen::TearDown();
        reset_all();
        dir.reset();
    }
    // A result file with marks t0 1, A 4 7 10 13 16, S 19, B 22 25 28 31 34.
    static void abr_file(const char* name) {
        fill_result(256, 32000);
        for (int i = 0; i < abr.size; ++i)
            abr.A1[i] = abr.A2[i] = abr.B1[i] = abr.B2[i] = 100.0f * i;
        ASSERT_EQ(write_result(name), 0);
    }
    static void keys_right(int n) {
        for (int i = 0; i < n; ++i)
            key(scan_right);
    }
};

TEST_F(review_screens, marks_placed_on_the_edit_screen_are_saved_into_the_abr_file) {
    abr_file("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    keys_right(40);
    type("b5");  // wave V of channel B at sample 40
    press(27);
    replies = {1};
    edit_abr();
    ASSERT_EQ(asked, std::vector<std::string>{save_question});
    const std::string report = shown("26L17A00.ABR", 0);
    EXPECT_NE(report.find("\"peak_marks\":[1,4,7,10,13,16,19,22,25,28,31,40]"), std::string::npos)
        << report;
    EXPECT_FALSE(std::filesystem::exists("26L17A00.ABR.tmp"));
}

TEST_F(review_screens, the_latency_lines_follow_the_marks) {
    abr_file("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    keys_right(225);
    type("b5");  // V at 225, t0 at 1: 7.00 ms at 32 kHz
    edit_abr();  // the input runs out: the window closes and the screen ends without asking
    EXPECT_TRUE(asked.empty());
    const std::string b_line = "   B     0.66   0.75   0.84   0.94   7.00 ";
    EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + 4 * line_height + 2,
                           (" >" + b_line.substr(2)).c_str(), info_panel.foreground,
                           info_panel.background));
}

TEST_F(review_screens, no_question_without_a_change_or_when_the_answer_is_no) {
    abr_file("26L17A00.ABR");
    const std::string before = bytes_of("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    press(27);
    edit_abr();
    EXPECT_TRUE(asked.empty());
    keys_right(3);
    type("5");
    press(27);
    replies = {0};
    edit_abr();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(bytes_of("26L17A00.ABR"), before);
}

TEST_F(review_screens, a_result_not_saved_is_edited_in_the_work_file_and_never_saved) {
    abr_file(abr_work_file);
    const std::string before = bytes_of(abr_work_file);
    loaded_result_set(LOADED_ABR, not_saved_name);
    keys_right(9);
    type("5");
    press(27);
    replies = {1};
    edit_abr();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(bytes_of(abr_work_file), before);
    EXPECT_EQ(view_data.marks[mark_index(0, 5)], 9);  // the mark was placed
}

TEST_F(review_screens, a_failed_write_back_leaves_the_file_as_it_was) {
    abr_file("26L17A00.ABR");
    const std::string before = bytes_of("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    keys_right(5);
    type("5");
    press(27);
    press(' ');  // closes the message that the marks were not saved
    replies = {1};
    {
        const file_size_limit limit(4096);
        edit_abr();
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(bytes_of("26L17A00.ABR"), before);
    EXPECT_FALSE(std::filesystem::exists("26L17A00.ABR.tmp"));
}

TEST_F(review_screens, an_unreadable_file_shows_open_error) {
    loaded_result_set(LOADED_ABR, "missing.ABR");
    press(' ');
    edit_abr();
    loaded_result_set(LOADED_BIN, "missing.BIN");
    press(' ');
    edit_bin();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(headless_queued(), 0);  // each waited for its key
}

TEST_F(review_screens, bin_marks_are_saved_per_item_with_the_dat_file) {
    ASSERT_EQ(write_sample_bin("26I22B00.BIN", 64, 3), 0);
    loaded_result_set(LOADED_BIN, "26I22B00.BIN");
    keys_right(30);
    type("b5P");  // V of item 1, then the chooser: saved first
    key(scan_down);
    press(13);  // item 2
    keys_right(3);
    type("6");  // V' of item 2 at the cursor
    press(27);
    replies = {1, 1};
    edit_bin();
    EXPECT_EQ(asked, (std::vector<std::string>{save_question, save_question}));
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, "26I22B00.BIN"), BIN_OK);
    bin_record r0{}, r1{}, r2{};
    ASSERT_EQ(bin_read_record(f, 0, r0, nullptr), 0);
    ASSERT_EQ(bin_read_record(f, 1, r1, nullptr), 0);
    ASSERT_EQ(bin_read_record(f, 2, r2, nullptr), 0);
    bin_close_read(f);
    EXPECT_EQ(r0.marks[mark_index(1, 5)], 30);
    EXPECT_EQ(r1.marks[mark_index(1, 6)], 33);
    EXPECT_EQ(r1.marks[mark_index(1, 5)], 10 + 12);  // as it was written
    EXPECT_EQ(r2.marks[mark_index(1, 5)], 20 + 12);
    const std::string report = shown("26I22B00.BIN", 1);
    EXPECT_NE(report.find("\"peak_marks\":[0,1,2,3,4,5,6,7,8,9,10,11,30,13]"), std::string::npos)
        << report;
    EXPECT_TRUE(std::filesystem::exists("26I22B00.dat"));
}

TEST_F(review_screens, the_other_ear_of_the_same_patient_gives_the_interaural_wave_v_difference) {
    abr_file("26L17A00.ABR");  // left ear; its B wave V at 34 (1.03 ms from t0 at 1)
    fill_result(256, 32000);
    abr.patient.ear = 'R';
    abr.params.peak_marks[11] = 66;  // 2.03 ms
    ASSERT_EQ(write_result("26L17A01.ABR"), 0);
    const int y = side_text_panel.top + 8 * line_height + 2;
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    press(27);
    edit_abr();
    EXPECT_FALSE(shows_text(side_text_panel.left + 4, y, "IA V", side_text_panel.foreground,
                            side_text_panel.background));
    loaded_result_set(LOADED_ABR, "26L17A01.ABR");
    press(27);
    edit_abr();
    EXPECT_TRUE(shows_text(side_text_panel.left + 4, y, "IA V R-L  1.00",
                           side_text_panel.foreground, side_text_panel.background));
    // Another patient: no difference.
    abr.patient.ear = 'L';
    copy_text(abr.patient.id, "P-00043");
    ASSERT_EQ(write_result("26L17A02.ABR"), 0);
    loaded_result_set(LOADED_ABR, "26L17A02.ABR");
    press(27);
    edit_abr();
    EXPECT_FALSE(shows_text(side_text_panel.left + 4, y, "IA V", side_text_panel.foreground,
                            side_text_panel.background));
}

TEST_F(review_screens, the_latency_page_draws_a_file_without_waiting) {
    abr_file("26L17A00.ABR");
    latency_page("26L17A00.ABR");
    EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + line_height + 2, abr_heading_first,
                           info_panel.foreground, info_panel.background));
    EXPECT_TRUE(shows_text(info_panel.left + 4, info_panel.top + 3 * line_height + 2,
                           " > A     0.09   0.19   0.28   0.38   0.47 ", info_panel.foreground,
                           info_panel.background));
    EXPECT_EQ(headless_queued(), 0);
}

// Whether row `row` of a panel shows the text from its start.
struct screen_probe : menu_screen {
    static bool shows(int x, int y, const char* text, int fg, int bg) {
        return shows_text(x, y, text, fg, bg);
    }
};
bool row_shows(const screen_box& p, int row, int column, const char* text) {
    return screen_probe::shows(p.left + 4 + column * char_width,
                               p.top + (row + 1) * line_height + 2, text, p.foreground,
                               p.background);
}

TEST_F(review_screens, f6_shows_the_template_with_its_acceptance_time_and_label) {
    abr_file("26L17A00.ABR");  // template from channel B, event slot 10 at 10.017 s
    std::vector<float> finals(abr.B1, abr.B1 + abr.size);
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    key(0x40);  // F6
    press(27);
    edit_abr();
    // (The acceptance row of the lower panel lies below a 640 x 480 screen's panel.)
    EXPECT_TRUE(row_shows(side_text_panel, 5, 0, " 10 sec"));
    EXPECT_TRUE(row_shows(side_text_panel, 6, 0, "B Fsp Pass"));
    // Leaving puts the final sums back.
    EXPECT_EQ(std::vector<float>(abr.B1, abr.B1 + abr.size), finals);
}

// The termination lines as F5 shows them, looked at when the key that ends them arrives.
bool termination_seen = false;
void look_at_termination(int code) {
    if (code != 'k') return;
    termination_seen = row_shows(info_panel, 5, 0, "Terminated because max. sweeps reached.") &&
                       row_shows(info_panel, 6, 0, "- No oper. O.K.") &&
                       row_shows(info_panel, 7, 0, "+ Max. sweeps at 1 s") &&
                       row_shows(info_panel, 1, 0, "ID: P-00042  Ear: Left");
}

TEST_F(review_screens, f5_shows_the_patient_and_the_termination_until_a_key) {
    abr_file("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");
    set_event_hook(look_at_termination);
    key(0x3F);  // F5
    press('k');
    press(27);
    edit_abr();
    set_event_hook(nullptr);
    EXPECT_TRUE(termination_seen);
    EXPECT_TRUE(row_shows(info_panel, 0, 0, abr_heading_first));  // the table is back
}

TEST_F(review_screens, the_bin_screen_shows_the_result_box_and_the_chooser_takes_clicks) {
    ASSERT_EQ(write_sample_bin("26I22B00.BIN", 64, 3), 0);
    loaded_result_set(LOADED_BIN, "26I22B00.BIN");
    press(27);
    edit_bin();
    EXPECT_TRUE(row_shows(info_panel, 0, 0, bin_heading_first));
    EXPECT_TRUE(row_shows(info_panel, 1, 0, "Stim Type: Sig = Ramp Tone, Mask = Cont Tone"));
    EXPECT_TRUE(row_shows(info_panel, 2, 0, "t0 =    0.000"));
    EXPECT_TRUE(row_shows(info_panel, 5, 0, "Lat  (ms)    0.00    0.38    0.41   -0.03"));
    EXPECT_TRUE(row_shows(side_plot_panel, 0, 0, "LevSig= 80 dB"));

    // The chooser: a click on the third row highlights it, a second one chooses it.
    const int x = main_plot.left + 20 + 40;
    const int y = main_plot.top + 10 + 4 * line_height + 2 - font_ascent / 2;
    type("P");
    click_at(x, y);
    click_at(x, y);
    press(27);
    edit_bin();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(view_data.marks[mark_index(1, 5)], 20 + 12);
    EXPECT_TRUE(row_shows(side_plot_panel, 0, 0, "LevSig= 40 dB"));
}

// A result whose channel B holds the fixture's wave V at 40 dB nHL (6.59 ms) and no marks but
// t0, written under the name; the whole sweep is shown.
void suggestion_file(const char* name, const char* id = "P-00042") {
    fill_result(fixture_size, fixture_rate);
    const bin_series s = fixture_series({{40, 6.59, 300, 0}}, 10, 21);
    std::copy_n(series_sum(s, 0, 2), fixture_size, abr.B1);
    std::copy_n(series_sum(s, 0, 3), fixture_size, abr.B2);
    std::fill_n(abr.A1, fixture_size, 0.0f);
    std::fill_n(abr.A2, fixture_size, 0.0f);
    std::fill(std::begin(abr.params.peak_marks), std::end(abr.params.peak_marks), int16_t{0});
    abr.params.peak_marks[0] = fixture_t0;
    abr.params.level = static_cast<int16_t>(40 + settings.NHL_level);
    copy_text(abr.patient.id, id);
    ASSERT_EQ(write_result(name), 0);
    view.offset = 0;
    view.length = fixture_size;
}

// The screen as it is when the key arrives.
int looked_for = 0;
bool looked = false;
std::function<bool()> look;
void look_when(int code) {
    if (code == looked_for) looked = look();
}
struct screen_look : menu_screen {
    static bool shows(int x, int y, const char* text, int fg, int bg) {
        return shows_text(x, y, text, fg, bg);
    }
    static int count(int x1, int y1, int x2, int y2, int colour) {
        return count_colour(x1, y1, x2, y2, colour);
    }
};

TEST_F(review_screens, the_suggested_waves_are_drawn_and_become_marks_only_when_accepted) {
    settings.EP_channel = 2;  // EEG on B
    review_norms = shipped_norms();
    ASSERT_GT(review_norms.click_rows, 0);
    suggestion_file("26L17A00.ABR");
    const std::string before = bytes_of("26L17A00.ABR");
    loaded_result_set(LOADED_ABR, "26L17A00.ABR");

    // Shown dashed at V, and left alone: no question, the file as it was.
    int v_x = -1;
    looked_for = 27;
    look = [&v_x] {
        v_x = view_sample_x(fixture_sample(6.59));
        const int top = main_plot.top + 1, bottom = main_plot.bottom - line_height - 1;
        // Dashes: the suggestion's colour on about half of the column near V.
        int best = 0;
        for (int dx = -3; dx <= 3; ++dx)
            best = std::max(best,
                            screen_look::count(v_x + dx, top, v_x + dx, bottom, suggestion_colour));
        return best > (bottom - top) / 3 && best < bottom - top;
    };
    set_event_hook(look_when);
    press(27);
    edit_abr();
    set_event_hook(nullptr);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(bytes_of("26L17A00.ABR"), before);

    // Accepted: B's marks 1, 3 and 5 are the suggestion's, a change offered for saving.
    const peak_suggestion g = suggest_for_result(abr, 1, 40, 0, review_norms);
    ASSERT_EQ(g.found, 1);
    EXPECT_NEAR(g.wave_v, fixture_sample(6.59), 2);
    type("v");
    press(27);
    replies = {1};
    edit_abr();
    ASSERT_EQ(asked, std::vector<std::string>{save_question});
    const std::string want = "\"peak_marks\":[" + std::to_string(fixture_t0) + ",0,0,0,0,0,0," +
                             std::to_string(g.wave_i) + ",0," + std::to_string(g.wave_iii) + ",0," +
                             std::to_string(g.wave_v) + "]";
    const std::string report = shown("26L17A00.ABR", 0);
    EXPECT_NE(report.find(want), std::string::npos) << report;
    // A marked V: nothing more is suggested, so the key changes nothing.
    asked.clear();
    type("v");
    press(27);
    edit_abr();
    EXPECT_TRUE(asked.empty());
}

TEST_F(review_screens, a_list_item_takes_the_suggestion_with_v_prime_at_its_trough) {
    settings.EP_channel = 2;
    settings.NHL_level = fixture_nhl_reference;
    review_norms = shipped_norms();
    const bin_series s = fixture_series({{40, 6.59, 300, 0}}, 10, 21);
    ASSERT_EQ(write_fixture_bin(s, "26I22B00.BIN"), 0);
    const peak_suggestion g =
        suggest_for_sums(series_sum(s, 0, 2), series_sum(s, 0, 3), fixture_size, 1, fixture_rate,
                         fixture_t0, 40, 0, review_norms);
    ASSERT_EQ(g.found, 1);
    loaded_result_set(LOADED_BIN, "26I22B00.BIN");
    type("v");
    press(27);
    replies = {1};
    edit_bin();
    ASSERT_EQ(asked, std::vector<std::string>{save_question});
    bin_reader f{};
    ASSERT_EQ(bin_open_read(f, "26I22B00.BIN"), BIN_OK);
    bin_record r{};
    ASSERT_EQ(bin_read_record(f, 0, r, nullptr), 0);
    bin_close_read(f);
    EXPECT_EQ(r.marks[mark_index(1, 1)], g.wave_i);
    EXPECT_EQ(r.marks[mark_index(1, 3)], g.wave_iii);
    EXPECT_EQ(r.marks[mark_index(1, 5)], g.wave_v);
    EXPECT_EQ(r.marks[mark_index(1, 6)], g.trough_v);
    EXPECT_EQ(r.marks[mark_index(0, 5)], 0);
}

TEST_F(review_screens, the_series_keys_show_the_bin_series_and_return_to_edit_bin) {
    ASSERT_EQ(write_sample_bin("26I22B00.BIN", 64, 3), 0);
    loaded_result_set(LOADED_BIN, "26I22B00.BIN");
    press(27);
    edit_bin();
    const std::vector<uint32_t> edit_bin_screen = snapshot();
    // A text each screen draws where Edit BIN draws none.
    const struct {
        int key;
        int y;
        const char* heading;
    } cases[] = {{review_key_series, amplitude_top - 4, "nV V-V'"},
                 {review_key_stacked, 17, "Series  26I22B00.BIN"}};
    for (const auto& c : cases) {
        const char* heading = c.heading;
        const int y = c.y;
        look = [heading, y] { return screen_look::shows(8, y, heading, WHITE, BLUE); };
        looked = false;
        looked_for = '5';
        set_event_hook(look_when);
        asked.clear();
        press(c.key);
        press('5');  // ends the series screen: no mark is placed
        press(27);
        edit_bin();
        set_event_hook(nullptr);
        EXPECT_TRUE(looked) << heading;
        EXPECT_TRUE(asked.empty()) << heading;
        EXPECT_EQ(headless_queued(), 0);
        // Edit BIN is back as it was.
        EXPECT_EQ(snapshot(), edit_bin_screen) << heading;
    }
}

TEST_F(review_screens, the_overlay_key_draws_the_result_reviewed_before_of_the_same_patient) {
    suggestion_file("26L17A00.ABR");
    suggestion_file("26L17A01.ABR");
    suggestion_file("26L17A02.ABR", "P-00043");
    // Its correlation line.
    look = [] { return screen_look::shows(8, 31, "r = ", YELLOW, BLUE); };
    looked_for = 'k';
    set_event_hook(look_when);
    // Nothing reviewed before: a message; then the first result overlaid on the second; the third
    // is another patient's.
    const struct {
        const char* name;
        bool overlaid;
    } steps[] = {{"26L17A00.ABR", false}, {"26L17A01.ABR", true}, {"26L17A02.ABR", false}};
    for (const auto& step : steps) {
        looked = false;
        loaded_result_set(LOADED_ABR, step.name);
        press(review_key_overlay);
        press('k');  // closes the overlay or the message
        press(27);
        edit_abr();
        EXPECT_EQ(looked, step.overlaid) << step.name;
        EXPECT_EQ(headless_queued(), 0) << step.name;
    }
    set_event_hook(nullptr);
    EXPECT_STREQ(last_reviewed.before, "26L17A01.ABR");
}

TEST(chooser_keys, moves_scrolls_and_chooses) {
    struct step {
        int code, row, current, first, chosen;
    };
    // 25 items, starting at the first.
    const step steps[] = {
        {KEY_DOWN, -1, 1, 0, -1},      {KEY_END, -1, 9, 0, -1},  {KEY_DOWN, -1, 10, 1, -1},
        {KEY_HOME, -1, 1, 1, -1},      {KEY_UP, -1, 0, 0, -1},   {KEY_PGDN, -1, 19, 10, -1},
        {KEY_PGDN, -1, 24, 15, -1},    {KEY_PGUP, -1, 5, 5, -1}, {KEY_CTRL_END, -1, 24, 15, -1},
        {KEY_CTRL_HOME, -1, 0, 0, -1}, {EV_CLICK, 3, 3, 0, -1},  {EV_CLICK, 3, 3, 0, 3},
        {'x', -1, 3, 0, -1},           {13, -1, 3, 0, 3},        {EV_CLICK, -1, 3, 0, -2},
    };
    int current = 0, first = 0;
    for (const step& s : steps) {
        const int chosen = chooser_step(s.code, s.row, 25, current, first);
        EXPECT_EQ(chosen, s.chosen) << s.code;
        EXPECT_EQ(current, s.current) << s.code;
        EXPECT_EQ(first, s.first) << s.code;
    }
}

}  // namespace
