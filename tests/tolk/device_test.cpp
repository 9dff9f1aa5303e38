// The audio library's device model against the scripted backends: registration, opening, rate
// choice, formats, searching and messages.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "script_backend.h"
#include "tolk/card_db.h"
#include "tolk/tolk.h"

namespace {

// The script has to be in place before the first library call that registers devices, so the names
// are set here and a test may still change them before that call. io_reset drops the registration,
// so the next test starts from its own script.
struct device_test : ::testing::Test {
    void SetUp() override {
        script_reset();
        script[0].names = {"Realtek HD", "Layla3G 1-2"};
        script[1].names = {"Analog 1 (1) ASIO"};
    }
    void TearDown() override { io_reset(); }
};

TEST_F(device_test, numbers_devices_of_both_backends_in_order) {
    ASSERT_EQ(io_num_dev(), 3);
    char name[40];
    const char* expected[] = {"Realtek HD", "Layla3G 1-2", "Analog 1 (1) ASIO"};
    for (int dev = 0; dev < 3; ++dev) {
        EXPECT_EQ(io_dev_name(dev, name, sizeof name), 0);
        EXPECT_STREQ(name, expected[dev]);
    }
    // The first backend's two devices take numbers 0 and 1, so the second backend is told to start
    // at 2.
    EXPECT_EQ(script[0].first_device, 0);
    EXPECT_EQ(script[1].first_device, 2);
    EXPECT_EQ(io_dev_name(3, name, sizeof name), 1);
    EXPECT_EQ(io_dev_name(-1, name, sizeof name), 1);

    // The destination is bounded and always terminated.
    char small[6];
    // Six bytes leave room for five characters and the terminator. Cutting the name short is not
    // reported as an error.
    EXPECT_EQ(io_dev_name(0, small, sizeof small), 0);
    EXPECT_STREQ(small, "Realt");
}

TEST_F(device_test, absent_backend_registers_nothing) {
    script[0].names.clear();
    ASSERT_EQ(io_num_dev(), 1);
    EXPECT_EQ(script[1].first_device, 0);
    // With the first backend empty the ASIO-type device is number 0, so this 0 is a real match. A
    // search that matches nothing returns the same value.
    EXPECT_EQ(io_find_dev(io_kind_asio), 0);
    EXPECT_EQ(io_find_dev(io_kind_wave), 0);  // no wave devices: nothing matched
}

TEST_F(device_test, no_more_than_forty_devices) {
    script[0].names.assign(30, "wave");
    script[1].names.assign(20, "asio");
    // 30 + 20 devices are cut to 40, which leaves the second backend ten of its twenty, numbers 30
    // to 39.
    EXPECT_EQ(io_num_dev(), 40);
    char name[8];
    io_dev_name(39, name, sizeof name);
    EXPECT_STREQ(name, "asio");
}

TEST_F(device_test, only_the_listed_operations_initialise) {
    // Before any initialising call there are no devices.
    EXPECT_EQ(io_start(0), 1);
    EXPECT_EQ(io_near_rate(0, 48000), 0);
    char text[40];
    io_err_msg(0, text, sizeof text);
    EXPECT_STREQ(text, "no errors");
    EXPECT_STREQ(io_version(), "TOLK version 0.59, 16-Mar-20");
    // Still 1, which shows that none of the calls above registered the devices.
    EXPECT_EQ(io_start(0), 1);

    // io_num_dev does register them, so the same io_start call then fails for another reason.
    EXPECT_EQ(io_num_dev(), 3);
    EXPECT_EQ(io_start(0), 2);  // now a device, but not open
}

TEST_F(device_test, open_records_request_and_card_type) {
    // A rate of 1000 Hz or less is recorded as 44100 Hz.
    ASSERT_EQ(io_open(1, 1000, 2, 2, 2, 0), 0);
    io_device* d = io_device_of(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rate, 44100);
    // Two input channels from offset 2 give 0b11 shifted left by 2; the outputs start at offset 0.
    EXPECT_EQ(d->in_mask_req, 0b1100);
    EXPECT_EQ(d->out_mask_req, 0b11);
    EXPECT_EQ(d->in_count, 2);
    EXPECT_EQ(d->current_seg, -1);
    EXPECT_EQ(d->next_seg, -1);
    EXPECT_EQ(d->bits, 24);  // Layla3G
    EXPECT_DOUBLE_EQ(d->ad_fs[0], 4.292);
    EXPECT_DOUBLE_EQ(d->ad_fs[7], 4.292);  // filled: Layla3G has eight inputs
    EXPECT_DOUBLE_EQ(d->da_fs[3], 7.995);
    EXPECT_EQ(io_get_rate(1), 44100.0);  // the backend fixed the actual rate

    // 1001 is the first whole rate above the limit, so it is recorded unchanged.
    ASSERT_EQ(io_open(1, 1001, 1, 1, 0, 0), 0);  // reopening closes first
    EXPECT_EQ(io_device_of(1)->rate, 1001);
    EXPECT_EQ(script_take_calls(0), "open 1, close 1, open 1");
    EXPECT_EQ(io_open(3, 48000, 2, 2, 0, 0), 1);
}

// For the first backend, results 1, 4 and 7 become 100 plus the result, 32 becomes 108, -1 becomes
// 109, and 8 and 33 fall to the general 110. The second backend gives 120 for both results tried.
TEST_F(device_test, open_errors_are_mapped_by_backend_kind) {
    struct open_case {
        int backend;
        int device;
        int backend_result;
        int code;
    } cases[] = {
        {0, 0, 1, 101}, {0, 0, 4, 104},  {0, 0, 7, 107}, {0, 0, 32, 108}, {0, 0, -1, 109},
        {0, 0, 8, 110}, {0, 0, 33, 110}, {1, 2, 1, 120}, {1, 2, -5, 120},
    };
    for (const open_case& c : cases) {
        script[c.backend].open_result = c.backend_result;
        EXPECT_EQ(io_open(c.device, 48000, 2, 2, 0, 0), c.code) << c.backend_result;
        // After a failed open the other calls treat the device as not open: the rate is 0 and
        // io_set_xfer returns 2.
        EXPECT_EQ(io_device_of(c.device), nullptr);  // no record left behind
        EXPECT_EQ(io_get_rate(c.device), 0.0);
        EXPECT_EQ(io_set_xfer(c.device, nullptr, nullptr), 2);
    }
}

TEST_F(device_test, near_rate_prefers_44100_and_the_lower_of_equals) {
    // Turns a rate into the mask bit at its place in rate_table. A rate that is not listed gives
    // 0, which the cases below read as all rates, so only listed rates may be passed.
    auto bit = [](uint32_t hz) {
        for (int i = 0; i < io_rate_count; ++i) {
            if (rate_table[i] == hz) return uint32_t{1} << i;
        }
        return uint32_t{0};
    };
    // With several rates in the mask, 44100 competes even if the mask lacks it: from 8000 it is
    // nearer than 96000, from 80000 it is not. 4000 and 16000 tie by ratio, each a factor of 2
    // from 8000, and not by their difference in Hz. A requested rate of 0 gives 44100.
    struct rate_case {
        uint32_t mask;  // 0: all rates
        double rate;
        double nearest;
    } cases[] = {
        {bit(96000) | bit(192000), 8000, 44100},  // nothing supported is nearer than 44100
        {0, 44100, 44100},
        {0, 47000, 48000},
        {0, 8000, 8000},
        {0, 1e6, 200000},
        {bit(4000) | bit(16000), 8000, 4000},  // equally near: the lower index
        {bit(96000) | bit(192000), 80000, 96000},
        {0, 0, 44100},
        // A device that runs at one rate only: that rate, whatever is asked.
        {bit(48000), 8000, 48000},
        {bit(48000), 44100, 48000},
        {bit(96000), 200000, 96000},
    };
    ASSERT_EQ(io_num_dev(), 3);
    EXPECT_EQ(io_near_rate(0, 47000), 48000);  // not open: all rates
    for (const rate_case& c : cases) {
        script[0].rate_mask = c.mask;
        // A wave device's mask takes effect when it opens, so each case opens the device anew and
        // closes it afterwards.
        ASSERT_EQ(io_open(0, 48000, 2, 2, 0, 0), 0);
        EXPECT_EQ(io_near_rate(0, c.rate), c.nearest) << c.rate;
        // The open call asks for 48000, yet a device limited to 96000 runs at 96000.
        if (std::has_single_bit(c.mask)) {
            EXPECT_EQ(io_get_rate(0), c.nearest) << "opened at it";
        }
        io_close(0);
    }
    EXPECT_EQ(io_near_rate(3, 48000), 0);
    // Not open, an ASIO-type device's rates are known from its driver; a wave device's are not
    // probed until it opens.
    script[0].rate_mask = script[1].rate_mask = bit(96000);
    EXPECT_EQ(io_near_rate(2, 32000), 96000);
    EXPECT_EQ(io_near_rate(0, 32000), 32000);
    script[1].rate_mask = bit(44100) | bit(96000);
    EXPECT_EQ(io_near_rate(2, 80000), 96000);
}

TEST_F(device_test, set_fmt_checks_and_keeps_a_stored_format) {
    ASSERT_EQ(io_open(0, 48000, 2, 2, 0, 0), 0);
    int32_t buffers[2][2][16] = {};
    // The pointers go segment by segment, with the channels of a segment side by side.
    void* in[] = {buffers[0][0], buffers[0][1], buffers[1][0], buffers[1][1]};
    int sizes[] = {16, 16};
    // The first member selects the sample format. The second is the interleave flag, and 0 means
    // one buffer per channel.
    const io_fmt words = {4, 0};
    ASSERT_EQ(io_set_fmt(0, &words), 0);
    ASSERT_EQ(io_prepare(0, in, nullptr, sizes, 2, 0), 0);
    ASSERT_EQ(io_start(0), 0);
    // Taking the log also empties it, so the next check sees only the calls made from here on.
    script_take_calls(0);

    // The stored format again changes nothing, not even a running device.
    EXPECT_EQ(io_set_fmt(0, &words), 0);
    EXPECT_EQ(script_take_calls(0), "");
    // 0 means running with nothing finished yet, where -1 would mean stopped. The poll logs a
    // backend call of its own, so the log is emptied again below.
    EXPECT_EQ(io_cur_seg(0), 0);
    script_take_calls(0);

    // Every refusal stops the device.
    const io_fmt bad_code = {3, 0};
    EXPECT_EQ(io_set_fmt(0, &bad_code), 402);
    EXPECT_EQ(io_cur_seg(0), -1);
    EXPECT_EQ(script_take_calls(0), "stop 0");
    const io_fmt cases[] = {{0, 0}, {9, 0}, {-2, 0}, {10, 1}};
    for (const io_fmt& f : cases)
        EXPECT_EQ(io_set_fmt(0, &f), 402) << f.code;
    const io_fmt bad_interleave = {4, 2};
    // A known code with a bad interleave flag has its own error, and a null format (401) and an
    // unknown device (1) are told apart as well.
    EXPECT_EQ(io_set_fmt(0, &bad_interleave), 403);
    EXPECT_EQ(io_set_fmt(0, nullptr), 401);
    EXPECT_EQ(io_set_fmt(5, &words), 1);
}

TEST_F(device_test, set_fmt_on_a_prepared_device_sets_up_the_ring_again) {
    script[0].interleaved = 0;  // device buffers one per channel, like the ASIO-type backend
    ASSERT_EQ(io_open(0, 48000, 2, 0, 0, 0), 0);
    int32_t buffers[2][2][8] = {};
    void* in[] = {buffers[0][0], buffers[0][1], buffers[1][0], buffers[1][1]};
    int sizes[] = {8, 8};
    const io_fmt words = {4, 0};
    ASSERT_EQ(io_set_fmt(0, &words), 0);
    ASSERT_EQ(io_prepare(0, in, nullptr, sizes, 2, 0), 0);
    EXPECT_EQ(io_device_of(0)->in_buf, in);  // the caller's own buffers
    script_take_calls(0);

    const io_fmt floats = {6, 0};
    // A new format repeats the whole preparation: the device is stopped, prepared, and both
    // segments are handed over again. The log has no start, so the caller has to start the device
    // itself.
    ASSERT_EQ(io_set_fmt(0, &floats), 0);
    EXPECT_EQ(script_take_calls(0), "stop 0, prepare 0, xfer 0 0, xfer 0 1");
    io_device* d = io_device_of(0);
    EXPECT_EQ(d->prepared, 1);
    EXPECT_NE(d->in_buf, in);  // now converted

    // When the backend refuses the new preparation, io_set_fmt reports 404, not the 206 that
    // io_prepare gives for the same refusal.
    script[0].prepare_result = -1;
    EXPECT_EQ(io_set_fmt(0, &words), 404);
}

TEST_F(device_test, find_dev_wants_a_card_of_24_bits) {
    // Device 0 is passed over because its name matches no card type of 24 bits.
    EXPECT_EQ(io_find_dev(io_kind_any), 1);   // Layla3G
    EXPECT_EQ(io_find_dev(io_kind_asio), 2);  // Analog 1 (1) ASIO
    EXPECT_EQ(io_find_dev(io_kind_wave), 1);
    io_reset();

    // Only a 16-bit card type matches ("Default"): 0, not -1.
    script_reset();
    script[0].names = {"Realtek HD", "default speakers"};
    EXPECT_EQ(io_find_dev(io_kind_any), 0);
    io_reset();

    script_reset();
    // -1 stands for no devices here, while 0 may be either device 0 or a search without a match.
    EXPECT_EQ(io_find_dev(io_kind_any), -1);  // no devices at all
}

// The text may stand anywhere in the name: "hd" is found at the end of device 0's. Empty or null
// text matches the first device, provided there is one.
TEST_F(device_test, find_name_searches_case_insensitively) {
    EXPECT_EQ(io_find_name("layla"), 1);
    EXPECT_EQ(io_find_name("ASIO"), 2);
    EXPECT_EQ(io_find_name("hd"), 0);
    EXPECT_EQ(io_find_name("Gina"), -1);
    EXPECT_EQ(io_find_name(""), 0);
    EXPECT_EQ(io_find_name(nullptr), 0);
    io_reset();
    script_reset();
    EXPECT_EQ(io_find_name("layla"), -1);
    EXPECT_EQ(io_find_name(""), -1);
}

// An unknown code, even one in a gap such as 111, still returns 0 and gets a text, so the result
// does not tell a caller that the code was unknown.
TEST_F(device_test, error_messages) {
    struct message_case {
        int code;
        const char* text;
    } cases[] = {
        {-1, "unknown error code"},
        {0, "no errors"},
        {2, "device not open"},
        {104, "io_open - MMSYSERR = device already allocated"},
        {110, "io_open - WIND open error"},
        {160, "io_open - OS X open error"},
        {205, "io_prepare - too many sweeps"},
        {404, "io_set_fmt - unsupported format conversion"},
        {999, "unknown error code"},
        {111, "unknown error code"},
    };
    char text[64];
    for (const message_case& c : cases) {
        EXPECT_EQ(io_err_msg(c.code, text, sizeof text), 0);
        EXPECT_STREQ(text, c.text) << c.code;
    }
    char small[8];
    // Eight bytes hold seven characters, the last of them the space, and the terminator.
    io_err_msg(2, small, sizeof small);
    EXPECT_STREQ(small, "device ");
}

TEST_F(device_test, get_cal_gives_outputs_then_inputs) {
    // Both arrays have room for eight channels; the card of device 1 fills ad up to the last
    // entry. The device need not be open.
    double da[8];
    double ad[8];
    ASSERT_EQ(io_get_cal(1, da, ad), 0);
    EXPECT_DOUBLE_EQ(da[0], 7.995);
    EXPECT_DOUBLE_EQ(ad[0], 4.292);
    EXPECT_DOUBLE_EQ(ad[7], 4.292);
    ASSERT_EQ(io_get_cal(0, da, ad), 0);  // no card matches: the default type
    EXPECT_DOUBLE_EQ(da[1], 2.56);
    EXPECT_DOUBLE_EQ(ad[1], 2.66);
    // The call for device 1 left 4.292 here, so 0 shows that entries beyond the default type's two
    // inputs are overwritten.
    EXPECT_DOUBLE_EQ(ad[2], 0);
    EXPECT_EQ(io_get_cal(3, da, ad), 1);
}

TEST_F(device_test, start_needs_a_prepared_stopped_device) {
    // The device is known but not open, hence 2. Once it is open, io_start gives 301 until it has
    // been prepared.
    EXPECT_EQ(io_set_xfer(0, nullptr, nullptr), 2);
    ASSERT_EQ(io_open(0, 48000, 2, 2, 0, 0), 0);
    EXPECT_EQ(io_start(0), 301);
    const io_fmt words = {4, 0};
    io_set_fmt(0, &words);
    int sizes[] = {4, 4};
    // Preparing works without caller buffers and without callbacks.
    ASSERT_EQ(io_prepare(0, nullptr, nullptr, sizes, 2, 0), 0);
    EXPECT_EQ(io_start(0), 0);
    // A running device is refused with the same 301 as an unprepared one.
    EXPECT_EQ(io_start(0), 301);
    EXPECT_EQ(io_stop(0), 0);
    EXPECT_EQ(io_start(0), 301);  // stopping unprepares
    EXPECT_EQ(io_close(0), 0);
    EXPECT_EQ(io_start(0), 2);
    EXPECT_EQ(io_stop(7), 1);
    EXPECT_EQ(io_close(7), 1);
    // On a known device that is already closed, stop and close do nothing and return 0; an unknown
    // number gives 1.
    EXPECT_EQ(io_stop(0), 0);
    EXPECT_EQ(io_close(0), 0);
}

}  // namespace
