// The waveform view: trace shifts and order, trace modes, polarity, the XOR cursor, and the
// keys with the cursor normalisation, read back from the view state and the surface.
#include <cmath>
#include <vector>

#include "plot_fixture.h"

namespace {

class view_test : public plot_screen {
  protected:
    static constexpr int N = 1000;
    std::vector<float> sums[4];

    void SetUp() override {
        plot_screen::SetUp();
        main_plot = {0, 100, 519, 479, WHITE, LIGHTGRAY};
        info_panel = {281, 14, 639, 98, LIGHTBLUE, LIGHTGRAY};
        side_text_panel = {520, 100, 639, 300, LIGHTCYAN, BLUE};
        box_draw(main_plot);
        box_draw(info_panel);
        plot_scale(1, 1, 1);
        for (auto& s : sums)
            s.assign(N, 0.0f);
        for (int t = 0; t < 4; ++t)
            view_data.sums[t] = sums[t].data();
        view_data.weight[0] = view_data.weight[1] = 1;
        view_data.points = N;
        view_data.rate = 32000;
        view.offset = 100;
        view.cursor = 10;
    }

    // The row of a flat trace at rest with the given shift.
    static int rest_row(double shift) {
        const int c = (main_plot.top + main_plot.bottom - line_height) / 2;
        return static_cast<int>(c * (1.0 - shift));
    }

    struct key_result {
        int handled, leave, redraw, cursor_moved, goto_flag, marks_redraw, marks_changed,
            history_redraw;
    };
    key_result key(int code, int review = 1, int goto_flag = 0) {
        view.goto_flag = goto_flag;
        const view_key_result v = view_key(code, review);
        return {v.handled,      v.leave,        v.redraw,        v.cursor_moved,
                view.goto_flag, v.marks_redraw, v.marks_changed, v.history_redraw};
    }
};

TEST_F(view_test, ShiftTableAndTraceOrderPlaceTheFourTraces) {
    struct expected_row {
        double shift;
        int colour;
    };
    struct shift_case {
        int spacing, show_a, show_b;
        std::vector<expected_row> rows;
    } cases[] = {
        {0, 1, 0, {{0.2, LIGHTRED}, {-0.2, WHITE}}},
        {1, 1, 0, {{0.0, LIGHTRED}}},
        {2, 1, 0, {{0.1, LIGHTRED}, {-0.1, WHITE}}},
        {0, 0, 1, {{0.2, LIGHTBLUE}, {-0.2, YELLOW}}},
        {0, 1, 1, {{0.0, LIGHTRED}}},  // A first is drawn last
        {1, 1, 1, {{0.2, LIGHTRED}, {-0.2, LIGHTBLUE}}},
        {2, 1, 1, {{0.3, LIGHTRED}, {0.1, WHITE}, {-0.1, LIGHTBLUE}, {-0.3, YELLOW}}},
    };
    for (const shift_case& c : cases) {
        view.spacing_mode = c.spacing;
        view.show_a = c.show_a;
        view.show_b = c.show_b;
        view_draw();
        for (const expected_row& r : c.rows)
            EXPECT_EQ(pixel_colour(300, rest_row(r.shift)), r.colour)
                << "spacing " << c.spacing << " A " << c.show_a << " B " << c.show_b << " shift "
                << r.shift;
        EXPECT_EQ(plot.panel, &main_plot);
    }
    // Offsets add to the table: the common one to every trace, its own to one.
    view.spacing_mode = 2;
    view.common_offset = 0.05;
    view.trace_offset[3] = -0.05;
    view_draw();
    EXPECT_EQ(pixel_colour(300, rest_row(0.35)), LIGHTRED);
    EXPECT_EQ(pixel_colour(300, rest_row(-0.3)), YELLOW);
}

TEST_F(view_test, HalfSumModeDrawsOnlyTheFirstTracesAndHiddenOrEmptyChannelsStayOff) {
    view.spacing_mode = 2;
    view.trace_mode = 2;
    for (auto& s : sums)
        s.assign(N, 0.0f);
    view_draw();
    EXPECT_EQ(pixel_colour(300, rest_row(0.3)), LIGHTRED);
    EXPECT_EQ(pixel_colour(300, rest_row(-0.1)), LIGHTBLUE);
    EXPECT_EQ(pixel_colour(300, rest_row(0.1)), LIGHTGRAY);
    EXPECT_EQ(pixel_colour(300, rest_row(-0.3)), LIGHTGRAY);

    view.trace_mode = 0;
    view_data.weight[1] = 1e-30;  // channel B has no weight
    view_draw();
    EXPECT_EQ(pixels_of(main_plot, LIGHTBLUE).size(), 0u);
    EXPECT_EQ(pixels_of(main_plot, YELLOW).size(), 0u);
    EXPECT_GT(pixels_of(main_plot, LIGHTRED).size(), 400u);
}

TEST_F(view_test, SumAndDifferenceModeLeavesTheSumsAsTheyWere) {
    for (int i = 0; i < N; ++i) {
        sums[0][i] = static_cast<float>(i % 7);
        sums[1][i] = static_cast<float>(i % 5);
    }
    const std::vector<float> a1 = sums[0], a2 = sums[1];
    view.trace_mode = 1;
    view_draw();
    EXPECT_EQ(sums[0], a1);
    EXPECT_EQ(sums[1], a2);
}

TEST_F(view_test, ADifferentDisplayPolarityMirrorsTheTraces) {
    view.show_b = 0;
    for (int i = 0; i < N; ++i)
        sums[0][i] = static_cast<float>(i - 132) / 64;  // a ramp
    view.spacing_mode = 1;                              // shift 0
    const int c = rest_row(0);
    const int column = 20 + 1 + 50;  // early in the window, where the ramp is low
    settings.polarity = 0;
    view_data.electrode_polarity = 0;
    view_draw();
    EXPECT_GT(top_in_column(main_plot, column, LIGHTRED), c);
    view_data.electrode_polarity = 1;
    view_draw();
    EXPECT_LT(top_in_column(main_plot, column, LIGHTRED), c);
}

TEST_F(view_test, TheCursorIsAnExclusiveOrLineThatASecondDrawingRemoves) {
    view_draw();
    const auto before = snapshot();
    view_cursor();
    // Cursor 10 of 64 samples over the 499 pixels right of the margin.
    const int x = 21 + 10 * 499 / 64;
    EXPECT_NE(raw(x, 300), before[300 * width + x]);
    EXPECT_EQ(raw(x - 1, 300), before[300 * width + x - 1]);
    EXPECT_EQ(raw(x + 1, 300), before[300 * width + x + 1]);
    view_cursor();
    EXPECT_EQ(snapshot(), before);
}

TEST_F(view_test, NormalisingScrollsTheWindowToTheCursor) {
    struct normalise_case {
        int offset, cursor;
        int new_offset, new_cursor, moved;
    } cases[] = {
        {100, 10, 100, 10, 0},  // inside: nothing
        {100, -1, 67, 32, 1},   // sample 99 to the middle
        {100, 64, 132, 32, 1},  // sample 164 to the middle
        {10, -20, 0, 0, 1},     // before the start
        {5, -2, 0, 3, 1},       // near the start: sample 3 stays
        {900, 80, 936, 44, 1},  // near the end: the last window
        {936, 70, 936, 63, 0},  // past the last sample: kept on it
    };
    for (const normalise_case& c : cases) {
        view.offset = c.offset;
        view.cursor = c.cursor;
        EXPECT_EQ(view_normalise_cursor(), c.moved) << c.offset << " " << c.cursor;
        EXPECT_EQ(view.offset, c.new_offset) << c.offset << " " << c.cursor;
        EXPECT_EQ(view.cursor, c.new_cursor) << c.offset << " " << c.cursor;
    }
}

TEST_F(view_test, CursorAndWindowKeys) {
    settings.Xrange = 10;
    struct key_case {
        int code;
        int offset, cursor, length;  // before
        int new_offset, new_cursor, new_length, redraw;
    } cases[] = {
        {'\t', 100, 10, 64, 132, 0, 64, 1},  // sample 110 leaves the window
        {'\t', 100, 40, 64, 132, 8, 64, 1},  // sample 140 kept
        {'\t', 930, 10, 64, 936, 4, 64, 1},  // not past the end
        {KEY_SHIFT_TAB, 100, 10, 64, 68, 42, 64, 1},
        {KEY_SHIFT_TAB, 10, 10, 64, 0, 20, 64, 1},  // not past the start
        {'+', 100, 10, 64, 94, 16, 32, 1},          // sample 110 near the middle
        {'+', 100, 10, 32, 100, 10, 32, 1},         // not below one millisecond
        {'+', 100, 10, 40, 94, 16, 32, 1},          // down to one millisecond
        {'-', 100, 10, 64, 62, 48, 96, 1},
        {'-', 0, 10, 990, 0, 10, 1000, 1},   // not beyond the sweep
        {'r', 100, 10, 64, 0, 110, 321, 1},  // 10 ms at 32 kHz, the cursor's sample
        {KEY_HOME, 100, 10, 64, 100, 0, 64, 0},
        {KEY_END, 100, 10, 64, 100, 63, 64, 0},
        {KEY_CTRL_HOME, 100, 10, 64, 0, 0, 64, 1},
        {KEY_CTRL_END, 100, 10, 64, 936, 63, 64, 1},
        {KEY_LEFT, 100, 0, 64, 67, 32, 64, 1},
        {KEY_RIGHT, 100, 62, 64, 100, 63, 64, 0},
        {KEY_RIGHT, 100, 63, 64, 132, 32, 64, 1},
        {KEY_CTRL_LEFT, 100, 5, 64, 63, 32, 64, 1},
        {KEY_CTRL_RIGHT, 100, 20, 64, 100, 30, 64, 0},
    };
    for (const key_case& c : cases) {
        view.offset = c.offset;
        view.cursor = c.cursor;
        view.length = c.length;
        const key_result r = key(c.code);
        EXPECT_EQ(r.handled, 1) << c.code;
        EXPECT_EQ(view.offset, c.new_offset) << c.code << " from " << c.offset;
        EXPECT_EQ(view.cursor, c.new_cursor) << c.code << " from " << c.offset;
        EXPECT_EQ(view.length, c.new_length) << c.code << " from " << c.offset;
        EXPECT_EQ(r.redraw, c.redraw) << c.code << " from " << c.offset;
    }
    EXPECT_EQ(key(KEY_LEFT).cursor_moved, 1);
    EXPECT_EQ(key('\t').cursor_moved, 0);
    // An "Xrange" longer than the sweep (the INI bounds it only below) shows the whole sweep.
    for (const float xrange : {100.0f, 1e9f}) {
        settings.Xrange = xrange;
        key('r');
        EXPECT_EQ(view.length, N) << xrange;
    }
}

TEST_F(view_test, DisplayKeysChangeTheViewState) {
    settings.Points_Displayed = 3;
    EXPECT_EQ(key('#').redraw, 1);
    EXPECT_EQ(settings.Points_Displayed, 0);
    EXPECT_TRUE(shows_text(490, line_height, "ALL ", LIGHTCYAN, BLUE));
    key('A');
    EXPECT_EQ(view.show_a, 0);
    key('B');
    EXPECT_EQ(view.show_b, 0);
    key('m');
    EXPECT_EQ(view.mark_labels, 0);
    EXPECT_EQ(key('u').redraw, 0) << "only the labels change";
    EXPECT_EQ(view.adjust_mode, 1);
    key('n');
    EXPECT_EQ(view.adjusted_trace, 1);
    key(KEY_F1 + 1);
    EXPECT_EQ(view.spacing_mode, 2);
    EXPECT_EQ(key(KEY_F1 + 1).history_redraw, 0);
    EXPECT_EQ(view.spacing_mode, 0);
    settings.First_Track = 3;
    const key_result track = key(KEY_F1 + 2);
    EXPECT_EQ(settings.First_Track, 0);
    EXPECT_EQ(track.history_redraw, 1);
    EXPECT_EQ(track.redraw, 0) << "the averages do not show the track";
    key(KEY_F1 + 6);
    key(KEY_F1 + 6);
    EXPECT_EQ(view.trace_mode, 2);
    EXPECT_EQ(view.adjusted_trace, 0) << "mode 2 adjusts the first trace";
    key('n');
    EXPECT_EQ(view.adjusted_trace, 0);
    key(KEY_F1 + 6);
    EXPECT_EQ(view.trace_mode, 0);
    EXPECT_EQ(key('r').redraw, 1);

    // Up and Down: one trace of the marked channel in adjust mode, all otherwise.
    view_data.marked_channel = 1;
    view.adjusted_trace = 1;
    key(KEY_UP);
    EXPECT_DOUBLE_EQ(view.trace_offset[3], 0.005);
    view.adjust_mode = 0;
    key(KEY_DOWN);
    key(KEY_DOWN);
    EXPECT_DOUBLE_EQ(view.common_offset, -0.02);
    EXPECT_EQ(key(KEY_DEL).redraw, 1);
    EXPECT_EQ(view.common_offset, 0);
    EXPECT_EQ(view.trace_offset[3], 0);

    // Page Up and Down change the range factor by the square root of 2, within limits.
    key(KEY_PGUP);
    EXPECT_DOUBLE_EQ(view.range_factor, 1 / std::sqrt(2.0));
    view.range_factor = 1.9;
    key(KEY_PGDN);
    EXPECT_DOUBLE_EQ(view.range_factor, 1.9 * std::sqrt(2.0));
    key(KEY_PGDN);
    EXPECT_DOUBLE_EQ(view.range_factor, 1.9 * std::sqrt(2.0)) << "not grown past 2";
    view.range_factor = 1e-9;
    key(KEY_PGUP);
    EXPECT_DOUBLE_EQ(view.range_factor, 1e-9);

    view.adjust_mode = 1;
    const key_result esc = key(27);
    EXPECT_EQ(esc.leave, 1);
    EXPECT_EQ(view.adjust_mode, 0);
    EXPECT_EQ(key(' ').redraw, 1);
    EXPECT_EQ(key('z').handled, 0);
}

TEST_F(view_test, ClicksPlaceTheCursorRedrawOrLeave) {
    const auto click = [&](int x, int y) {
        click_at(x, y);
        EXPECT_EQ(event_wait(), EV_CLICK);
        return key(EV_CLICK);
    };
    key_result r = click(270, 300);  // (270 - 20) x 64 / 499 = 32.06
    EXPECT_EQ(view.cursor, 32);
    EXPECT_EQ(r.cursor_moved, 1);
    r = click(530, 105);
    EXPECT_EQ(r.redraw, 1);
    EXPECT_EQ(r.cursor_moved, 0);
    r = click(300, 5);
    EXPECT_EQ(r.leave, 1);
}

int goto_moves = 0;
view_mark_result test_mark_key(int code) {
    view_mark_result r{};
    if (code == 'g') {
        view.goto_flag = 1;
    } else if (code == '5') {
        if (view.goto_flag) {
            view.cursor = 500 - view.offset;  // mark 5 sits at sample 500
            ++goto_moves;
        } else {
            r.marks_redraw = r.marks_changed = 1;
        }
        view.goto_flag = 0;
    }
    return r;
}

TEST_F(view_test, MarkKeysAndTheGoToPrompt) {
    view_set_hooks({test_mark_key});
    const int x = info_panel.left + 4, y = info_panel.top + 4 * line_height;
    key_result r = key('g');
    EXPECT_EQ(r.goto_flag, 1);
    EXPECT_TRUE(shows_text(x, y, "Go To:", LIGHTRED, LIGHTGRAY));
    r = key('a', 1, 1);
    EXPECT_EQ(r.goto_flag, 1) << "a and b keep the flag";
    r = key('5', 1, 1);
    EXPECT_EQ(goto_moves, 1);
    EXPECT_EQ(r.cursor_moved, 1);
    EXPECT_EQ(view.offset + view.cursor, 500);
    EXPECT_EQ(view.offset, 468) << "the window scrolled to the mark";
    EXPECT_TRUE(shows_text(x, y, "      ", LIGHTRED, LIGHTGRAY));
    r = key('5');
    EXPECT_EQ(r.marks_changed, 1);
    EXPECT_EQ(r.marks_redraw, 1);
    r = key(KEY_HOME, 1, 1);
    EXPECT_EQ(r.goto_flag, 0) << "every other key clears the flag";
    // During a test the mark keys are not the view's.
    r = key('5', 0);
    EXPECT_EQ(r.handled, 0);
    EXPECT_EQ(r.marks_changed, 0);
}

}  // namespace
