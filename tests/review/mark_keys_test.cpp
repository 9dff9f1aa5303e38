// The mark keys through the view's common key handling: placing marks at the cursor, the go-to
// flag, the marked channel.
#include <gtest/gtest.h>

#include <vector>

#include "reset_all.h"
#include "review/mark_keys.h"
#include "review/review_text.h"
#include "ui/view.h"

namespace {

// Sets up a view 200 samples long that starts at sample 100 of 1000, with the cursor 10 samples
// in, so a mark placed at once lands on sample 110.
class mark_keys : public ::testing::Test {
  protected:
    // The view's sums point into these buffers, so they are members and live as long as the test
    // does.
    std::vector<float> sums[4];
    void SetUp() override {
        reset_all();
        for (auto& s : sums)
            s.assign(1000, 0.0f);
        for (int t = 0; t < 4; ++t)
            view_data.sums[t] = sums[t].data();
        view_data.points = 1000;
        view_data.rate = 32000;
        view.offset = 100;
        view.length = 200;
        view.cursor = 10;
    }
    void TearDown() override { reset_all(); }
};

TEST_F(mark_keys, a_mark_key_places_the_cursor_sample_on_the_marked_channel) {
    view_key_result r = view_key('5', 1);
    EXPECT_EQ(view_data.marks[mark_index(0, 5)], 110);
    EXPECT_TRUE(r.marks_changed && r.marks_redraw);
    EXPECT_EQ(review.marks_changed, 1);
    // The b key moves marking to channel 1: the next 6 goes there and channel 0 keeps its 0, which
    // means unset.
    view_key('b', 1);
    view.cursor = 20;
    view_key('6', 1);
    view_key('s', 1);
    view_key('0', 1);
    EXPECT_EQ(view_data.marks[mark_index(1, 6)], 120);
    EXPECT_EQ(view_data.marks[mark_s], 120);
    EXPECT_EQ(view_data.marks[mark_t0], 120);
    EXPECT_EQ(view_data.marks[mark_index(0, 6)], 0);
    EXPECT_EQ(view_data.marked_channel, 1);
}

TEST_F(mark_keys, go_to_moves_the_cursor_to_a_set_mark_and_never_to_an_unset_one) {
    view_key('g', 1);
    EXPECT_EQ(view.goto_flag, 1);
    // The unset mark still uses up the go-to flag, and the key must not fall back to placing a
    // mark.
    view_key_result r = view_key('5', 1);  // mark 5 unset
    EXPECT_EQ(view.cursor, 10);
    EXPECT_EQ(view.offset, 100);
    EXPECT_EQ(view.goto_flag, 0);
    EXPECT_FALSE(r.marks_changed);
    EXPECT_EQ(view_data.marks[mark_index(0, 5)], 0);

    // The window covers samples 100 to 299, so reaching 750 has to change the offset; the cursor
    // must still end up inside the window.
    view_data.marks[mark_index(0, 3)] = 750;  // outside the window: it scrolls
    view_key('g', 1);
    r = view_key('3', 1);
    EXPECT_EQ(view.offset + view.cursor, 750);
    EXPECT_GE(view.cursor, 0);
    EXPECT_LT(view.cursor, view.length);
    EXPECT_TRUE(r.redraw);
    EXPECT_FALSE(r.marks_changed);
    EXPECT_EQ(review.marks_changed, 0);
    // The flag is consumed: the next mark key places a mark again.
    view_key('3', 1);
    EXPECT_EQ(view_data.marks[mark_index(0, 3)], 750);
}

TEST_F(mark_keys, during_a_test_the_mark_keys_do_nothing) {
    // The second argument is 0 while a test runs; handled stays 0, so the caller can tell that the
    // key was not used.
    const view_key_result r = view_key('5', 0);
    EXPECT_EQ(r.handled, 0);
    EXPECT_EQ(view_data.marks[mark_index(0, 5)], 0);
}

}  // namespace
